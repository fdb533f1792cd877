// SPDX-License-Identifier: MIT
// The entries found line by line from the kept offsets, in any order of
// asking, for logs around the spacing of the kept offsets.
#include "LogState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace tallyvane {
namespace {

std::vector<std::string> MakeLines(std::size_t count) {
    std::vector<std::string> lines;
    for (std::size_t k = 0; k < count; ++k)
        lines.push_back(k % 7 == 3 ? std::string()
                                   : "entry " + std::string(k % 5, '\t') + std::to_string(k));
    return lines;
}

// The lines after a head, each ended by CR LF, as the reader leaves them.
LogEntries Counted(const std::vector<std::string>& lines) {
    std::string text = "12\r\nsettings\r\n";
    const std::size_t begin = text.size();
    for (const std::string& line : lines)
        text += line + "\r\n";
    return LogEntries(ByteBuffer(text), begin, text.size(), lines.size());
}

LogEntries WithStarts(const std::vector<std::string>& lines) {
    std::string text;
    std::vector<std::size_t> starts;
    for (const std::string& line : lines) {
        starts.push_back(text.size());
        text += line + "\r\n";
    }
    starts.push_back(text.size());
    return LogEntries(ByteBuffer(text), std::move(starts));
}

TEST(LogEntries, EveryLineInEveryOrderOfAsking) {
    std::mt19937 random(16);
    for (const std::size_t count : {1U, 2U, 63U, 64U, 65U, 127U, 128U, 129U, 1000U}) {
        const std::vector<std::string> lines = MakeLines(count);
        std::vector<std::size_t> forward(count);
        for (std::size_t k = 0; k < count; ++k)
            forward[k] = k;
        std::vector<std::size_t> backward(forward.rbegin(), forward.rend());
        std::vector<std::size_t> shuffled = forward;
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        for (const auto& make : {Counted, WithStarts}) {
            for (const auto* order : {&forward, &backward, &shuffled}) {
                const LogEntries entries = make(lines);
                ASSERT_EQ(entries.Size(), count);
                for (const std::size_t k : *order)
                    ASSERT_EQ(entries[k], lines[k]) << count << " lines, line " << k;
            }
        }
        // The last line first, then the first: the kept offsets serve both.
        const LogEntries entries = Counted(lines);
        EXPECT_EQ(entries[count - 1], lines[count - 1]);
        EXPECT_EQ(entries[0], lines[0]);
    }
}

TEST(LogEntries, BytesAreTheBlockWhateverWasAsked) {
    const std::vector<std::string> lines = MakeLines(130);
    const LogEntries entries = Counted(lines);
    static_cast<void>(entries[129]);
    std::string expected;
    for (const std::string& line : lines)
        expected += line + "\r\n";
    EXPECT_EQ(entries.Bytes(), expected);
}

} // namespace
} // namespace tallyvane
