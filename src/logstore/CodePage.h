// SPDX-License-Identifier: MIT
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tallyvane {

// The log's texts are bytes in a Windows ANSI code page. Linux has none, so
// the code page is the one Windows would pick for the locale's language.

// 1250 for "pl_PL.UTF-8", 1252 for "C", "POSIX", "" and unknown languages.
int CodePageForLocaleName(std::string_view localeName);

// The iconv name of a code page ("CP1252").
std::string CodePageCharset(int codePage);

// Text in `fromCharset` converted to the code page; a character the code page
// cannot hold becomes "?", as Windows does.
std::string ConvertToCodePage(std::string_view text, const char* fromCharset, int codePage);

// Code-page bytes as UTF-8. A byte the code page leaves undefined becomes the
// character of the same number (U+0081 for 0x81), so every byte round-trips.
std::string DecodeCodePage(std::string_view bytes, int codePage);

// UTF-8 text as code-page bytes, the inverse of DecodeCodePage; nothing when
// a character cannot be held.
std::optional<std::string> EncodeCodePage(std::string_view utf8, int codePage);

} // namespace tallyvane
