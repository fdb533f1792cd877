// SPDX-License-Identifier: MIT
#pragma once

#include "CodePage.h"

#include <QString>
#include <algorithm>
#include <string_view>

namespace tallyvane {

// Code-page bytes as the window, the boxes and the printout show them.
// Every code page agrees with ASCII, so ASCII text needs no converter.
inline QString ShownText(std::string_view bytes, int codePage) {
    const bool ascii = std::all_of(bytes.begin(), bytes.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii)
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return QString::fromStdString(DecodeCodePage(bytes, codePage));
}

} // namespace tallyvane
