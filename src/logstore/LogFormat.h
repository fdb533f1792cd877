// SPDX-License-Identifier: MIT
#pragma once

#include "LogState.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tallyvane {

// The log file, as bytes. Rules of the reader:
//
//  1. A line ends at CR LF, or at a CR that no LF follows; a lone LF is part
//     of the line's text.
//  2. A byte 0x1A that nothing but 0x1A, CR and LF bytes follow ends the
//     file: neither it nor anything behind it is read. Any other 0x1A is an
//     ordinary byte of its line (one pasted into a message must not drop
//     every later entry at the next write).
//  3. The end of the file ends the last line, with or without a line end.
//  4. A final line end with nothing behind it yields no further, empty line.
//  5. The count line or the settings line, asked for at the end of the file,
//     reads as empty text.
//  6. Line 1 is the count line, converted by StrToInt; NumLoads is that value
//     plus one (32-bit, wrapping) in plain decimal.
//  7. Line 2 is the settings line: fields 1 to 4 split at FieldSep are
//     StrFmt, Mess1, Mess2 and Mess3; a missing field is empty, fields after
//     the fourth are dropped.
//  8. Every further line is an entry, of any length, kept byte for byte.
//
// Rules of the writer:
//
//  9. The file is the count line (NumLoads), the settings line (the four texts
//     joined by FieldSep, nothing escaped), every entry read, and the new
//     entry; each line is followed by CR LF, the last one too.

inline constexpr char FieldSep = '\x87';

// Rule 2's end mark, and the bytes it may have behind it.
inline constexpr char CtrlZ = '\x1A';
constexpr bool IsEndMarkByte(char c) noexcept {
    return c == CtrlZ || c == '\r' || c == '\n';
}

// What a missing log file is created with: count 0, the default settings.
inline constexpr std::string_view DefaultLogContent = "0\r\nDtT\x87Part1\x87Part2\x87Part3\r\n";

// Whether `text` reads back as itself from a field of the settings line: it
// holds no CR (a line end, rule 1), no 0x1A (which may end the file, rule 2)
// and no FieldSep (rule 7). A lone LF and a NUL are text.
bool ReadsBackAsSettingsField(std::string_view text) noexcept;

// The count line's text as a signed 32-bit integer:
//  - blanks (0x20) at the start are skipped, nothing else is;
//  - an optional "+" or "-", then decimal digits to the end, in range;
//  - or "$" and hexadecimal digits to the end, at most 8 significant, whose
//    32 bits are taken as signed ("$FFFFFFFF" is -1);
//  - anything else raises EConvertError "'<text>' is not a valid integer value",
//    the text cut at 256 bytes with "..." behind it.
std::int32_t StrToInt(std::string_view text);

// Refuses, by the count rules, a count line that the first bytes of a file
// already rule out, so that a huge file that is no log fails before it is
// read. `head` is the start of a file that goes on behind it; a head that
// cannot decide passes.
void CheckCountLine(std::string_view head);

// How many bytes of a file are readable by rule 2.
std::size_t ReadableSize(std::string_view bytes);

// Field `fieldNumber` (counted from 1, up to 99) of `line` split at `separator`.
std::string GetField(std::string_view line, char separator, std::uint8_t fieldNumber);

// Fills `state` from the bytes of a log file. Entries are emptied first; a
// count line that is no integer raises EConvertError and leaves the texts of
// `state` as they were. Entry lines with other line ends than CR LF are
// rewritten in `bytes` itself, which grows by one byte per lone CR.
void ReadLog(ByteBuffer bytes, LogState& state);

// A log file ready to write, in three pieces so that the entry block is
// handed to the file as it was read, never copied.
struct LogImage {
    std::string Head;            // count line and settings line
    std::string_view EntryLines; // the entries read, each with CR LF
    std::string Tail;            // the new entry and its CR LF

    std::size_t Size() const noexcept { return Head.size() + EntryLines.size() + Tail.size(); }
    std::string ToString() const;
};

// The file that takes the count and entries of `counted`, the settings of
// `settings`, and `newEntry` as its last line. The two are the same state but
// when another run wrote the log while a window was open.
LogImage ComposeLogImage(const LogState& counted, const LogState& settings,
                         std::string_view newEntry);

} // namespace tallyvane
