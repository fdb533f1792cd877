// SPDX-License-Identifier: MIT
#include "Composer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tallyvane {
namespace {

// 2004-07-03 21:05:07 was a Saturday.
constexpr LocalDateTime Saturday{2004, 7, 3, 21, 5, 7};

// Checks how a format string becomes one log entry, and how the date and time texts inside it are
// built. The entry tests go through Compose, which supplies four fixed texts, default regional
// formats and a clock stuck at one moment, so each expected string is exact. The DateText and
// TimeText tests skip the format codes and vary one RegionalFormats object against a table of
// patterns or settings. Both texts have a limit of 256 bytes.
Clock FixedClock(LocalDateTime at) {
    return [at] { return at; };
}

RegionalFormats TwentyFourHour() {
    RegionalFormats formats;
    formats.ShortDatePattern = "dd/MM/yyyy";
    formats.TwentyFourHourClock = true;
    formats.HourLeadingZero = true;
    return formats;
}

// The fourth text, "7", stands where the load count goes, so the code N yields "7" and "NN" yields
// "77".
std::string Compose(std::string_view format, const RegionalFormats& formats = RegionalFormats(),
                    LocalDateTime at = Saturday) {
    return ComposeEntry(format, {"Part1", "Part2", "Part3", "7"}, formats, FixedClock(at));
}

TEST(ComposeEntry, EachCodeInsertsItsTextAndNothingElseInsertsAnything) {
    struct Case {
        std::string Format;
        std::string Entry;
    };
    // Codes are case-sensitive and a byte that is no code inserts nothing. "Hello" gives "SatSat"
    // because only its two l's count, while "dns" gives an empty entry although D, N and S are
    // codes.
    const std::vector<Case> cases = {
        {"", ""},
        {"DtT", "7/3/04\t9:05:07 pm"},
        {"1S2S3", "Part1 Part2 Part3"},
        {"1 2 3", "Part1Part2Part3"},
        {"Hello", "SatSat"},
        {"dns", ""},
        {"lL", "SatSaturday"},
        {"tT", "\t9:05:07 pm"},
        {"NN", "77"},
        {"0456789!?\x80\xFF\x87", ""},
        {"S", " "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Compose(c.Format), c.Entry) << "format " << c.Format;
}

TEST(ComposeEntry, InsertsMessagesUnexpanded) {
    // The message "DT" consists of two valid codes, so a second expansion of inserted text would
    // show up as a date and a time.
    EXPECT_EQ(ComposeEntry("1", {"DT", "", "", "1"}, RegionalFormats(), FixedClock(Saturday)),
              "DT");
}

TEST(ComposeEntry, ReadsTheClockAnewForEveryCode) {
    int reads = 0;
    const Clock ticking = [&reads] {
        // The first read is one second before midnight and later reads fall on the next day. "lSl"
        // therefore gives "Sat Sun", and the S between them takes no reading, which leaves the
        // total at two.
        LocalDateTime t{2004, 7, 3, 23, 59, 59};
        if (reads++ > 0)
            t = {2004, 7, 4, 0, 0, 0};
        return t;
    };
    EXPECT_EQ(ComposeEntry("lSl", {}, RegionalFormats(), ticking), "Sat Sun");
    EXPECT_EQ(reads, 2);
}

TEST(ComposeEntry, DayNamesFollowTheWeekFromSunday) {
    EXPECT_EQ(Compose("l", RegionalFormats(), {2004, 7, 4, 0, 0, 0}), "Sun");
    EXPECT_EQ(Compose("L", RegionalFormats(), {2004, 7, 3, 0, 0, 0}), "Saturday");
    // Days count from Sunday as 1 to Saturday as 7. The other dates guard the leap rule: 2024 has
    // a February 29, while 1900 has none, so its March 1 directly follows February 28.
    EXPECT_EQ(DayNumber(2000, 1, 1), 7);
    EXPECT_EQ(DayNumber(2024, 2, 29), 5);
    EXPECT_EQ(DayNumber(1900, 3, 1), 5);
}

TEST(DateText, WritesEachElementOfThePattern) {
    RegionalFormats formats;
    // Separators unlike the pattern characters prove the substitution: "/" becomes "." and ":"
    // becomes "-".
    formats.DateSeparator = '.';
    formats.TimeSeparator = '-';
    struct Case {
        std::string Pattern;
        std::string Text;
    };
    // An element is a run of one identical character, in either case. "Mm" is thus two runs of one
    // and gives "77", while runs longer than four act like four. Quoted text is copied without its
    // quotes, and an unclosed quote reaches to the end of the pattern.
    const std::vector<Case> cases = {
        {"m/d/yy", "7.3.04"},
        {"d", "3"},
        {"dd", "03"},
        {"ddd", "Sat"},
        {"dddd", "Saturday"},
        {"M", "7"},
        {"MM", "07"},
        {"MMM", "Jul"},
        {"MMMM", "July"},
        {"mmmmmm", "July"},
        {"y", "04"},
        {"yy", "04"},
        {"yyy", "2004"},
        {"YYYY", "2004"},
        {"Mm", "77"},
        {"dd:MM", "03-07"},
        {"'dd' \"mm\" dd", "dd mm 03"},
        {"d 'open", "3 open"},
        {"x#!", "x#!"},
    };
    for (const Case& c : cases) {
        formats.ShortDatePattern = c.Pattern;
        EXPECT_EQ(DateText(formats, 2004, 7, 3), c.Text) << "pattern " << c.Pattern;
    }
}

TEST(DateText, WritesTwoDigitYearsAndFourDigitYearsOfAnyCentury) {
    RegionalFormats formats;
    formats.ShortDatePattern = "yy yyyy";
    EXPECT_EQ(DateText(formats, 2000, 1, 1), "00 2000");
    EXPECT_EQ(DateText(formats, 987, 1, 1), "87 0987");
}

TEST(DateText, IsCutTo256Bytes) {
    RegionalFormats formats;
    formats.ShortDatePattern = std::string(300, '#');
    EXPECT_EQ(DateText(formats, 2004, 7, 3), std::string(256, '#'));
    formats.ShortDatePattern.clear();
    // The pattern has only 200 bytes but would expand to 40 times "Saturday ", 360 bytes, so the
    // limit must apply to the result and not just to the pattern.
    for (int i = 0; i < 40; ++i)
        formats.ShortDatePattern += "dddd ";
    EXPECT_EQ(DateText(formats, 2004, 7, 3).size(), 256U);
}

TEST(TimeText, FollowsTheClockSettings) {
    struct Case {
        bool TwentyFourHour;
        bool LeadingZero;
        bool DesignatorFirst;
        int Hour, Minute, Second;
        std::string Text;
    };
    // On the twelve-hour clock hour 0 is 12 am and hour 12 is 12 pm, so a plain remainder by 12
    // would wrongly print 0 for both.
    const std::vector<Case> cases = {
        {true, true, false, 21, 5, 7, "21:05:07"},      {true, true, false, 0, 0, 30, "00:00:30"},
        {true, false, false, 21, 5, 7, "21:05:07"},      {true, false, false, 0, 0, 30, "0:00:30"},
        {false, false, false, 21, 5, 7, "9:05:07 pm"},    {false, false, false, 0, 0, 30, "12:00:30 am"},
        {false, true, true, 21, 5, 7, "pm 09:05:07"},   {false, true, true, 0, 0, 30, "am 12:00:30"},
        {false, false, false, 12, 0, 0, "12:00:00 pm"},   {false, false, false, 13, 0, 0, "1:00:00 pm"},
        {false, false, false, 11, 59, 59, "11:59:59 am"}, {true, false, false, 9, 5, 7, "9:05:07"},
    };
    for (const Case& c : cases) {
        RegionalFormats formats;
        formats.TwentyFourHourClock = c.TwentyFourHour;
        formats.HourLeadingZero = c.LeadingZero;
        formats.DesignatorFirst = c.DesignatorFirst;
        EXPECT_EQ(TimeText(formats, c.Hour, c.Minute, c.Second), c.Text)
            << c.Hour << ":" << c.Minute << ":" << c.Second;
    }
}

TEST(TimeText, UsesTheTimeSeparatorAndIsCutTo256Bytes) {
    RegionalFormats formats = TwentyFourHour();
    formats.TimeSeparator = '.';
    EXPECT_EQ(TimeText(formats, 7, 8, 9), "07.08.09");
    formats.TwentyFourHourClock = false;
    formats.PmDesignator = std::string(300, 'P');
    // "01.00.00 " takes 9 bytes, which leaves 247 of the 256 for the designator.
    EXPECT_EQ(TimeText(formats, 13, 0, 0), "01.00.00 " + std::string(247, 'P'));
}

} // namespace
} // namespace tallyvane
