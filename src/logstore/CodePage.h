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

// Code-page bytes for `edited`, a text that `original` was decoded to and
// then edited: every character before and after the edit keeps the bytes it
// was read as, so that a character whose decoding is not one to one (CP932's
// 0xED 0xEE, which encodes back as 0xFB 0x4D) is not rewritten because
// another was typed. Nothing when an edited character cannot be held.
std::optional<std::string> EncodeEditedText(std::string_view original, std::string_view edited,
                                            int codePage);

// The charset of a locale's LC_CTYPE ("UTF-8", "ANSI_X3.4-1968" for "C");
// that of "C" when the locale cannot be had.
std::string LocaleCharset(const std::string& localeName);

// Code-page bytes in `toCharset`; a character it cannot hold becomes "?".
std::string ConvertFromCodePage(std::string_view bytes, int codePage, const char* toCharset);

} // namespace tallyvane
