// SPDX-License-Identifier: MIT
#pragma once

#include "CodePage.h"

#include <QString>
#include <string_view>

namespace tallyvane {

// Code-page bytes as the window, the boxes and the printout show them.
inline QString ShownText(std::string_view bytes, int codePage) {
    return QString::fromStdString(DecodeCodePage(bytes, codePage));
}

} // namespace tallyvane
