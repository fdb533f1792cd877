// SPDX-License-Identifier: MIT
#include "LineEndScan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace tallyvane {
namespace {

LineEnds CountByteByByte(const std::string& bytes, std::size_t length, bool nextByteReadable) {
    LineEnds ends;
    for (std::size_t pos = 0; pos < length; ++pos) {
        if (bytes[pos] != '\r')
            continue;
        ++ends.Crs;
        if ((pos + 1 < length || nextByteReadable) && bytes[pos + 1] == '\n')
            ++ends.CrLfs;
    }
    return ends;
}

// Every length across the edges of the sixteen-byte steps, and a run long
// enough to fill the byte counters many times over (every byte a CR, or
// every pair a CR LF), each with and without the byte behind the end.
TEST(CountLineEnds, AgreesWithACountByteByByte) {
    std::mt19937 random(16);
    std::string mixed(9000, 'x');
    for (char& c : mixed) {
        const unsigned pick = random() % 4;
        c = pick == 0 ? '\r' : pick == 1 ? '\n' : static_cast<char>(random());
    }
    std::string crLfs;
    for (int i = 0; i < 4500; ++i)
        crLfs += "\r\n";
    const std::string crs(9000, '\r');
    const std::string* const cases[] = {&mixed, &crLfs, &crs};
    for (const std::string* bytes : cases)
        for (std::size_t length = 0; length + 1 < bytes->size();
             length += length < 80 ? 1 : 997)
            for (const bool readable : {false, true}) {
                const LineEnds got = CountLineEnds(bytes->data(), length, readable);
                const LineEnds want = CountByteByByte(*bytes, length, readable);
                EXPECT_EQ(got.Crs, want.Crs) << length << readable;
                EXPECT_EQ(got.CrLfs, want.CrLfs) << length << readable;
            }
}

// A CR in the last place is ended by an LF only when the byte behind the
// end may be read.
TEST(CountLineEnds, LooksBehindTheEndOnlyWhenAllowed) {
    const std::string bytes = std::string(31, 'a') + "\r\n";
    EXPECT_EQ(CountLineEnds(bytes.data(), 32, false).CrLfs, 0U);
    EXPECT_EQ(CountLineEnds(bytes.data(), 32, true).CrLfs, 1U);
    EXPECT_EQ(CountLineEnds(bytes.data(), 32, true).Crs, 1U);
}

} // namespace
} // namespace tallyvane
