// SPDX-License-Identifier: MIT
#include "LogFormat.h"

#include "Errors.h"

#include <gtest/gtest.h>

#include <functional>

#include <string>
#include <vector>

namespace tallyvane {
namespace {

// Checks the text format of the log in both directions. Read turns bytes into a LogState, with the
// count on the first line already raised by one, the settings split into four fields and the
// remaining lines as entries; ComposeLogImage turns states back into bytes. Tables of rows cover
// line ends, Ctrl-Z and count syntax, and further tests cover refused counts, field splitting and
// what the writer takes from which state.
LogState Read(std::string_view bytes) {
    LogState state;
    ReadLog(ByteBuffer(bytes), state);
    return state;
}

std::vector<std::string> EntriesOf(const LogState& state) {
    std::vector<std::string> entries;
    for (std::size_t i = 0; i < state.Entries.Size(); ++i)
        entries.emplace_back(state.Entries[i]);
    return entries;
}

// One row per rule of the reader in LogFormat.h.
struct ReaderCase {
    // The leading digits refer to the numbered rules in LogFormat.h.
    const char* Rule;
    std::string Bytes;
    std::string StrFmt;
    std::vector<std::string> Entries;
};

// GoogleTest finds this by argument-dependent lookup and prints the rule; without it a failing row
// would be shown as raw bytes.
void PrintTo(const ReaderCase& c, std::ostream* out) {
    *out << c.Rule;
}

class ReaderRules : public testing::TestWithParam<ReaderCase> {};

TEST_P(ReaderRules, ReadsLinesAsTheFormatSays) {
    const ReaderCase& c = GetParam();
    const LogState state = Read(c.Bytes);
    EXPECT_EQ(state.StrFmt, c.StrFmt);
    EXPECT_EQ(EntriesOf(state), c.Entries);
    EXPECT_EQ(state.LineCount, static_cast<std::int32_t>(c.Entries.size()));
}

// CR LF and a lone CR end a line, but a lone LF is an ordinary byte, hence the entry "C\nD". In
// "0\rF\r\r\r\r" the first CR after F ends the settings, and the other three each give an empty
// entry. The literals are split after \x1A because a following B or C would be read as part of the
// hex escape.
INSTANTIATE_TEST_SUITE_P(
    Format, ReaderRules,
    testing::Values(
        ReaderCase{
            "1: CR LF, lone CR and lone LF", "0\r\nF\rA\r\nB\rC\nD\r\n", "F", {"A", "B", "C\nD"}},
        ReaderCase{"2: Ctrl-Z with text behind it is a byte of its line",
                   std::string("0\r\nF\r\nA\x1A"
                               "B\r\nC\r\n"),
                   "F",
                   {"A\x1A"
                    "B",
                    "C"}},
        ReaderCase{"2: Ctrl-Z with only end marks behind it ends the file",
                   "0\r\nF\r\nA\r\nB\x1A\r\n\x1A\n\x1A\x1A", "F", {"A", "B"}},
        ReaderCase{"2: a padding of Ctrl-Z after the last line end",
                   "0\r\nF\r\nA\r\n\x1A\x1A\x1A\x1A", "F", {"A"}},
        ReaderCase{"2: Ctrl-Z in the settings line, text behind it",
                   "0\r\nF\x1A\x87M\r\nA\r\n", "F\x1A", {"A"}},
        ReaderCase{"2: Ctrl-Z in the settings line, end marks behind it",
                   "0\r\nF\x1A\r\n", "F", {}},
        ReaderCase{
            "3: the end of the file ends the last line", "0\r\nF\r\nA\r\nB", "F", {"A", "B"}},
        ReaderCase{"4: no empty line after a final line end", "0\r\nF\r\nA\r\n", "F", {"A"}},
        ReaderCase{"4: two line ends at the end give one empty entry",
                   "0\r\nF\r\nA\r\n\r\n",
                   "F",
                   {"A", ""}},
        ReaderCase{"1, 3: mixed line ends all become CR LF",
                   "0\rF\rA\r\rB\nC\r\n\r\rD",
                   "F",
                   {"A", "", "B\nC", "", "", "D"}},
        ReaderCase{"1: lone CRs only", "0\rF\r\r\r\r", "F", {"", "", ""}},
        ReaderCase{"5: count line only", "0\r\n", "", {}},
        ReaderCase{"5: count line without line end", "0", "", {}},
        ReaderCase{"7: no separator, the whole line is the format",
                   "0\r\nwhole line\r\n",
                   "whole line",
                   {}},
        ReaderCase{"8: lines of any length are kept whole",
                   "0\r\nF\r\n" + std::string(70000, 'x'),
                   "F",
                   {std::string(70000, 'x')}}),
    [](const testing::TestParamInfo<ReaderCase>& row) {
        // Test names may hold only letters and digits, so the row index is used instead of the
        // rule text.
        return "Rule" + std::to_string(row.index);
    });

// The count rules, one row each.
struct CountCase {
    const char* Line;
    const char* NumLoads; // nullptr: not an integer
};

void PrintTo(const CountCase& c, std::ostream* out) {
    *out << '"' << c.Line << '"';
}

class CountRules : public testing::TestWithParam<CountCase> {};

// A valid line must give the count plus one. A refused line must raise EConvertError quoting it,
// and must leave the count and the format in the caller's state as they were.
TEST_P(CountRules, RaiseTheCountOrRefuseTheLine) {
    const CountCase& c = GetParam();
    const std::string bytes = std::string(c.Line) + "\r\nDtT\r\n";
    if (c.NumLoads != nullptr) {
        EXPECT_EQ(Read(bytes).NumLoads, c.NumLoads);
        return;
    }
    LogState state;
    // Marker values, so that any assignment made before the refusal shows up below.
    state.NumLoads = "kept";
    state.StrFmt = "kept";
    try {
        ReadLog(ByteBuffer(bytes), state);
        FAIL() << "accepted " << c.Line;
    } catch (const EConvertError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "'" + std::string(c.Line) + "' is not a valid integer value");
    }
    EXPECT_EQ(state.NumLoads, "kept");
    EXPECT_EQ(state.StrFmt, "kept");
}

// The count is a signed 32-bit number, and raising it wraps: 2147483647 becomes -2147483648. "$"
// marks hexadecimal, where $FFFFFFFF is -1 and so gives 0, and leading zeros do not count towards
// its length. Leading spaces are accepted, but tabs, trailing blanks, a sign before "$", a byte
// order mark and "0x" are not.
INSTANTIATE_TEST_SUITE_P(
    Format, CountRules,
    testing::Values(CountCase{"0", "1"}, CountCase{"  41", "42"}, CountCase{"+7", "8"},
                    CountCase{"-3", "-2"}, CountCase{"007", "8"}, CountCase{"$1F", "32"},
                    CountCase{"$1f", "32"}, CountCase{"-1", "0"}, CountCase{"$FFFFFFFF", "0"},
                    CountCase{"$000000001", "2"}, CountCase{"2147483647", "-2147483648"},
                    CountCase{"-2147483648", "-2147483647"}, CountCase{"2147483648", nullptr},
                    CountCase{"-2147483649", nullptr}, CountCase{"12 ", nullptr},
                    CountCase{"12\t", nullptr}, CountCase{"\t12", nullptr},
                    CountCase{"abc", nullptr}, CountCase{"-$1", nullptr}, CountCase{"$", nullptr},
                    CountCase{"+", nullptr}, CountCase{"", nullptr}, CountCase{"   ", nullptr},
                    CountCase{"$100000000", nullptr},
                    CountCase{"\xEF\xBB\xBF"
                              "5",
                              nullptr},
                    CountCase{"0x10", nullptr}),
    [](const testing::TestParamInfo<CountCase>& row) {
        return "Line" + std::to_string(row.index);
    });

TEST(Reader, ACtrlZEndsTheCountLineOnlyWithEndMarksBehindIt) {
    EXPECT_EQ(Read("5\x1A").NumLoads, "6");
    EXPECT_EQ(Read("5\x1A\r\n\x1A\x1A\n").NumLoads, "6");
    // Text follows the Ctrl-Z here, so it is a byte of the count line and makes it invalid.
    EXPECT_THROW(Read("5\x1A\r\nF\r\n"), EConvertError);
}

std::string ConvertMessage(const std::function<void()>& action) {
    try {
        action();
    } catch (const EConvertError& e) {
        // The full string is needed because a message may quote NUL bytes, at which a C string
        // would end.
        return e.Message();
    }
    // The parentheses keep this marker apart from the real messages, which begin with a quote.
    return "(accepted)";
}

TEST(Reader, QuotesAtMost256BytesOfARefusedCountLine) {
    const std::string exact(256, 'x');
    const std::string longer(100000, 'x');
    const std::string tail = "' is not a valid integer value";
    // Exactly 256 bytes are quoted whole; the dots appear only when something was cut off.
    EXPECT_EQ(ConvertMessage([&] { Read(exact + "\r\n"); }), "'" + exact + tail);
    EXPECT_EQ(ConvertMessage([&] { Read(longer + "\r\n"); }), "'" + exact + "..." + tail);
    // An LF-only log is one count line as long as the file.
    std::string lfOnly = "3\nDtT\x87Part1\x87Part2\x87Part3\n";
    for (int i = 0; i < 1000; ++i)
        lfOnly += "07/03/04\t21:05:07\n";
    // Without a CR the settings and entries all belong to the count line, so the quote runs on
    // into them.
    EXPECT_EQ(ConvertMessage([&] { Read(lfOnly); }), "'" + lfOnly.substr(0, 256) + "..." + tail);
}

// The start of a file that goes on: refused only when the start rules it out.
TEST(CheckCountLine, RefusesWhatTheStartOfTheFileRulesOut) {
    const std::string tail = "' is not a valid integer value";
    // A head passes while some continuation could still make it valid. "12 \r\n" fails because its
    // line is complete and ends in a blank, and "$123456789" because nine significant hex digits
    // exceed 32 bits whatever follows.
    const struct {
        std::string Head;
        std::string Message; // empty: passes
    } cases[] = {
        {std::string(65536, '\0'), "'" + std::string(256, '\0') + "..." + tail},
        {"5\r\nDtT", ""},
        {"  -12\r", ""},
        {std::string(65536, ' '), ""},       // blanks may still come before digits
        {std::string(65536, '0'), ""},       // as may leading zeros
        {"$" + std::string(65535, '0'), ""}, // in either base
        {"12 \r\n", "'12 " + tail},
        {"\r\nDtT", "'" + tail},
        {"9999999999", "'9999999999" + tail}, // too large however it goes on
        {"$123456789", "'$123456789" + tail},
        {"5\x1A", ""},         // may be the end of the file
        {"5\x1A\n\x1A\r\nF", ""}, // so may this: the rest of the file decides
        {"5\x1Ax", "'5\x1Ax" + tail},
    };
    for (const auto& c : cases) {
        // Some heads have 65536 bytes, so only the first twelve go into the trace.
        SCOPED_TRACE(c.Head.substr(0, 12));
        const std::string message = ConvertMessage([&] { CheckCountLine(c.Head); });
        EXPECT_EQ(message, c.Message.empty() ? "(accepted)" : c.Message);
    }
}

TEST(Reader, EmptiesTheEntriesBeforeAFailingCount) {
    LogState state = Read("0\r\nF\r\nA\r\n");
    ASSERT_EQ(state.LineCount, 1);
    EXPECT_THROW(ReadLog(ByteBuffer(std::string_view("x\r\n")), state), EConvertError);
    // The old entries are dropped before the count is parsed, so after a failure the state has
    // none, although its count and format are untouched.
    EXPECT_EQ(state.LineCount, 0);
    EXPECT_TRUE(state.Entries.Empty());
}

TEST(Reader, SplitsTheSettingsLineIntoFourFields) {
    // Two separators in a row give an empty field, and whatever follows the fourth field is
    // dropped.
    const LogState state = Read("0\r\nF\x87M1\x87\x87M3\x87lost\r\n");
    EXPECT_EQ(state.StrFmt, "F");
    EXPECT_EQ(state.Mess1, "M1");
    EXPECT_EQ(state.Mess2, "");
    EXPECT_EQ(state.Mess3, "M3");
}

struct FieldCase {
    std::string Line;
    // Counted from 1; 0 and numbers past the last field give an empty text.
    std::uint8_t Number;
    std::string Field;
};

// The hex escapes are split from the following letters, since b and c would otherwise be taken as
// further hex digits.
TEST(GetField, CutsAtEverySeparatorByte) {
    const std::vector<FieldCase> cases = {
        {"a\x87"
         "b\x87"
         "c",
         1, "a"},
        {"a\x87"
         "b\x87"
         "c",
         3, "c"},
        {"a\x87"
         "b\x87"
         "c",
         4, ""},
        {"\x87"
         "b",
         1, ""},
        {"a\x87", 2, ""},
        {"abc", 1, "abc"},
        {"a\x87\x87"
         "c",
         2, ""},
        {"", 1, ""},
        {"a\x87"
         "b",
         0, ""},
    };
    // The cast makes the number print as digits, because a std::uint8_t is streamed as a
    // character.
    for (const FieldCase& c : cases)
        EXPECT_EQ(GetField(c.Line, FieldSep, c.Number), c.Field) << c.Line << " #" << int{c.Number};

    std::string many;
    for (int i = 1; i <= 200; ++i)
        many += std::to_string(i) + FieldSep;
    EXPECT_EQ(GetField(many, FieldSep, 99), "99");
    // 255 is the largest number the parameter can hold, and it lies past the 200 fields.
    EXPECT_EQ(GetField(many, FieldSep, 255), "");
}

TEST(Writer, WritesCountSettingsEntriesAndTheNewEntryEachWithCrLf) {
    // The input uses lone CRs to show that the writer puts CR LF after every line, while the LF
    // inside an entry is kept.
    const LogState state = Read("5\rF\x87"
                                "a\x87"
                                "b\x87"
                                "c\rone\rtwo\nmore");
    const std::string file = ComposeLogImage(state, state, "new").ToString();
    EXPECT_EQ(file, "6\r\nF\x87"
                    "a\x87"
                    "b\x87"
                    "c\r\none\r\ntwo\nmore\r\nnew\r\n");
}

TEST(Writer, CountLineOnlyGivesThreeSeparatorsAndAnEmptyNewEntry) {
    const LogState state = Read("0");
    // Missing settings are written as four empty fields, and even an empty new entry gets its own
    // line.
    EXPECT_EQ(ComposeLogImage(state, state, "").ToString(), "1\r\n\x87\x87\x87\r\n\r\n");
}

TEST(Writer, TakesCountAndEntriesFromOneStateAndSettingsFromAnother) {
    const LogState file = Read("9\r\nold\r\nA\r\nB\r\n");
    LogState window = Read("3\r\nF\x87"
                           "1\x87"
                           "2\x87"
                           "3\r\n");
    // The file's 9 was raised to 10 on reading and is written as it stands; the window's own count
    // of 4 and the file's "old" format are both ignored.
    EXPECT_EQ(ComposeLogImage(file, window, "E").ToString(), "10\r\nF\x87"
                                                             "1\x87"
                                                             "2\x87"
                                                             "3\r\nA\r\nB\r\nE\r\n");
}

TEST(Writer, ReadingTheDefaultContentAndWritingItBackAddsOneLoadAndOneEntry) {
    const LogState state = Read(DefaultLogContent);
    // 3 bytes for the count line, 21 for the settings and 2 for their line end.
    EXPECT_EQ(DefaultLogContent.size(), 26U);
    EXPECT_EQ(state.NumLoads, "1");
    EXPECT_EQ(state.StrFmt, "DtT");
    EXPECT_EQ(state.Mess1, "Part1");
    EXPECT_EQ(state.Mess2, "Part2");
    EXPECT_EQ(state.Mess3, "Part3");
    EXPECT_EQ(state.LineCount, 0);
    // Reading the composed bytes again shows that the writer's output is valid input, and that
    // this reading raises the count once more, to 2.
    const LogState again = Read(ComposeLogImage(state, state, "entry").ToString());
    EXPECT_EQ(again.NumLoads, "2");
    EXPECT_EQ(EntriesOf(again), std::vector<std::string>{"entry"});
}

TEST(Writer, HandsTheEntryBlockOverWithoutCopyingIt) {
    const std::string bytes = "0\r\nF\r\nA\r\nB\r\n";
    LogState state;
    ReadLog(ByteBuffer(bytes), state);
    const LogImage image = ComposeLogImage(state, state, "N");
    EXPECT_EQ(image.EntryLines, "A\r\nB\r\n");
    // Equal pointers prove that the image refers to the state's own bytes; comparing the text
    // alone would also pass with a copy.
    EXPECT_EQ(image.EntryLines.data(), state.Entries.Bytes().data());
}

} // namespace
} // namespace tallyvane
