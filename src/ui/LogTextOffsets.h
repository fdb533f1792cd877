// SPDX-License-Identifier: MIT
#pragma once

#include "LogState.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace tallyvane {

// Character offsets into the log view's text as assistive technology sees it:
// the entries decoded, each followed by one "\n", counted in UTF-16 units.
// In a code page where every byte is one character (most of them) an offset
// follows from the line's byte offset, so nothing is decoded to find a line.
// Other code pages (double-byte ones, and those whose converter joins a letter
// and its accent) measure every line once, at the first question.
class LogTextOffsets {
public:
    void Reset(const LogEntries* entries, int codePage);

    std::size_t LineCount() const noexcept { return Entries_ ? Entries_->Size() : 0; }
    // The offset where `line` begins; LineStart(LineCount()) is the length.
    std::int64_t LineStart(std::size_t line) const;
    std::int64_t Length() const { return LineStart(LineCount()); }
    // The line that holds `offset`: LineCount() from the length on.
    std::size_t LineAt(std::int64_t offset) const;

    // True when each byte of the code page decodes to one UTF-16 unit, alone
    // and beside any other byte.
    static bool OneUnitPerByte(int codePage);

private:
    void MeasureLines() const;
    // Found at the first question: it runs the code page's converter.
    bool EachByteOneUnit() const;

    const LogEntries* Entries_ = nullptr;
    int CodePage_ = 1252;
    mutable std::optional<bool> OneUnitPerByte_;
    mutable std::vector<std::int64_t> Starts_; // only for the other code pages
};

} // namespace tallyvane
