// SPDX-License-Identifier: MIT
#include "LogTextOffsets.h"

#include "ShownText.h"

#include <algorithm>
#include <map>
#include <string>

namespace tallyvane {

namespace {

// Converts between line numbers and offsets in the decoded text, counted in UTF-16 units with one
// more per line for its line end. Where each byte decodes to one unit, a line's start follows from
// its place in the byte block; otherwise a table of starts is built on first need. The search for
// a line by offset works through the same start lookup. Both the code page's answer and the table
// are cached by const methods until a reset drops them.
bool Ascii(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

} // namespace

bool LogTextOffsets::OneUnitPerByte(int codePage) {
    static std::map<int, bool> known;
    if (const auto found = known.find(codePage); found != known.end())
        return found->second;
    // Every pair of bytes, so a lead byte meets each trail byte and a letter
    // each accent that could join it.
    std::string pairs;
    pairs.reserve(std::size_t{2} * 256 * 256);
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            pairs += static_cast<char>(first);
            pairs += static_cast<char>(second);
        }
    }
    // Equal totals could still hide one byte giving two units and another none, so each byte is
    // also decoded alone.
    bool oneUnit = ShownText(pairs, codePage).size() == static_cast<qsizetype>(pairs.size());
    for (int byte = 0; oneUnit && byte < 256; ++byte) {
        const char single = static_cast<char>(byte);
        oneUnit = ShownText(std::string_view(&single, 1), codePage).size() == 1;
    }
    known.emplace(codePage, oneUnit);
    return oneUnit;
}

void LogTextOffsets::Reset(const LogEntries* entries, int codePage) {
    Entries_ = entries;
    CodePage_ = codePage;
    OneUnitPerByte_.reset();
    Starts_.clear();
}

bool LogTextOffsets::EachByteOneUnit() const {
    if (!OneUnitPerByte_)
        OneUnitPerByte_ = OneUnitPerByte(CodePage_);
    return *OneUnitPerByte_;
}

void LogTextOffsets::MeasureLines() const {
    if (!Starts_.empty())
        return;
    const std::size_t count = LineCount();
    // One more than the lines: the last element is the offset after the final line end. Lines "ab"
    // and "c" give 0, 3, 5.
    Starts_.reserve(count + 1);
    std::int64_t offset = 0;
    for (std::size_t line = 0; line < count; ++line) {
        Starts_.push_back(offset);
        const std::string_view bytes = (*Entries_)[line];
        const auto units = Ascii(bytes) ? bytes.size()
                                        : static_cast<std::size_t>(ShownText(bytes, CodePage_).size());
        offset += static_cast<std::int64_t>(units) + 1;
    }
    Starts_.push_back(offset);
}

std::int64_t LogTextOffsets::LineStart(std::size_t line) const {
    const std::size_t count = LineCount();
    line = std::min(line, count);
    if (count == 0)
        return 0;
    if (!EachByteOneUnit()) {
        MeasureLines();
        return Starts_[line];
    }
    // Each line ends with CR LF in the block and with one "\n" in the text.
    const std::string_view block = Entries_->Bytes();
    const std::size_t byteOffset =
        line == count ? block.size()
                      : static_cast<std::size_t>((*Entries_)[line].data() - block.data());
    return static_cast<std::int64_t>(byteOffset) - static_cast<std::int64_t>(line);
}

std::size_t LogTextOffsets::LineAt(std::int64_t offset) const {
    // The last line whose start is at or before the offset.
    std::size_t low = 0;
    std::size_t high = LineCount();
    while (low < high) {
        // Rounded up, since with low 0 and high 1 a middle of 0 would never advance. An offset at
        // or past the end gives the line count.
        const std::size_t middle = low + (high - low + 1) / 2;
        if (LineStart(middle) <= offset)
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

} // namespace tallyvane
