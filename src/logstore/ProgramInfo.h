// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

namespace tallyvane {

inline constexpr std::string_view ProgName = "Tallyvane";
inline constexpr std::string_view ProgVersion = "1.1";

// "Tallyvane v1.1": the window's caption and the printout's title.
inline std::string ProgCaption() {
    std::string caption(ProgName);
    caption.append(" v").append(ProgVersion);
    return caption;
}

} // namespace tallyvane
