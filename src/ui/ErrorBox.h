// SPDX-License-Identifier: MIT
#pragma once

#include <string_view>

class QWidget;

namespace tallyvane {

// The error box: title "Tallyvane", the message with the "." rule, the error
// icon and one "OK". Modal; returns when it is closed.
void ShowErrorBox(QWidget* parent, std::string_view message, int codePage);

} // namespace tallyvane
