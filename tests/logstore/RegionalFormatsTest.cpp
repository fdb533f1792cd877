// SPDX-License-Identifier: MIT
#include "RegionalFormats.h"

#include "CodePage.h"
#include "Composer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tallyvane {
namespace {

TEST(ShortDatePattern, MapsEachConversionOfTheDateFormat) {
    struct Case {
        std::string DateFormat;
        std::string Pattern;
    };
    const std::vector<Case> cases = {
        {"%m/%d/%y", "MM/dd/yy"},
        {"%d.%m.%Y", "dd.MM.yyyy"},
        {"%e/%-m/%y", "d/M/yy"},
        {"%-d.%b %B", "d.MMM MMMM"},
        {"%h", "MMM"},
        {"%a %A", "ddd dddd"},
        {"%D", "MM/dd/yy"},
        {"%F", "yyyy-MM-dd"},
        {"%Ey %Od %%", "yy dd %"},
        {"%j %U %Y", "  yyyy"},
        {"%Y\xB3\xE2 de %m", "yyyy'\xB3''\xE2' 'd''e' MM"},
        {"'%d\"", "\"'\"dd'\"'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShortDatePatternFromPosix(c.DateFormat), c.Pattern) << c.DateFormat;
}

TEST(ShortDatePattern, QuotedLettersAreCopiedByTheDateText) {
    RegionalFormats formats;
    formats.ShortDatePattern = ShortDatePatternFromPosix("%Y year %d day");
    EXPECT_EQ(DateText(formats, 2004, 7, 3), "2004 year 03 day");
}

TEST(TimeSettings, ComeFromTheHourConversion) {
    struct Case {
        std::string TimeFormat;
        std::string AmPmFormat;
        int Clock, LeadingZero, DesignatorFirst;
        char TimeSeparator;
    };
    const std::vector<Case> cases = {
        {"%H:%M:%S", "", 1, 1, 0, ':'}, {"%T", "", 1, 1, 0, ':'},
        {"%R", "", 1, 1, 0, ':'},       {"%k.%M", "", 1, 0, 0, '.'},
        {"%-H:%M", "", 1, 0, 0, ':'},   {"%r", "%I:%M:%S %p", 0, 1, 0, ':'},
        {"%r", "", 0, 1, 0, ':'},       {"%l:%M %p", "", 0, 0, 0, ':'},
        {"%_I:%M", "", 0, 0, 0, ':'},   {"%p %I\xBD\xC3 %M", "", 0, 1, 1, ':'},
        {"%H h %M", "", 1, 1, 0, ':'},
    };
    for (const Case& c : cases) {
        PosixTimeItems items;
        items.TimeFormat = c.TimeFormat;
        items.TimeFormatAmPm = c.AmPmFormat;
        const RegionalFormats formats = RegionalFormatsFromItems(items);
        EXPECT_EQ(formats.Clock, c.Clock) << c.TimeFormat;
        EXPECT_EQ(formats.HourLeadingZero, c.LeadingZero) << c.TimeFormat;
        EXPECT_EQ(formats.DesignatorFirst, c.DesignatorFirst) << c.TimeFormat;
        EXPECT_EQ(formats.TimeSeparator, c.TimeSeparator) << c.TimeFormat;
    }
}

TEST(DateSeparator, IsTheFirstLiteralAfterTheFirstConversion) {
    struct Case {
        std::string DateFormat;
        char Separator;
    };
    const std::vector<Case> cases = {
        {"%d.%m.%Y", '.'},      {"%Y-%m-%d", '-'}, {"%D", '/'}, {"%F", '-'},
        {"%Y\xB3\xE2 %m", '/'}, {"%x", '/'},       {"", '/'},
    };
    for (const Case& c : cases) {
        PosixTimeItems items;
        items.DateFormat = c.DateFormat;
        EXPECT_EQ(RegionalFormatsFromItems(items).DateSeparator, c.Separator) << c.DateFormat;
    }
}

TEST(Names, EmptyOnesTakeTheEnglishName) {
    PosixTimeItems items;
    items.Days[0] = "Dimanche";
    items.AbbrMonths[11] = "Déc";
    const RegionalFormats formats = RegionalFormatsFromItems(items);
    EXPECT_EQ(formats.LongDayNames[0], "Dimanche");
    EXPECT_EQ(formats.LongDayNames[1], "Monday");
    EXPECT_EQ(formats.ShortMonthNames[11], "Déc");
    EXPECT_EQ(formats.ShortMonthNames[0], "Jan");
}

// The real locales, built into LOCPATH by the test run.
struct LocaleCase {
    std::string Name;
    int CodePage;
    std::string DefaultFormatText; // "DtT" at 2004-07-03 21:05:07
    std::string LongDay;           // code "L" that day
};

void PrintTo(const LocaleCase& c, std::ostream* out) {
    *out << c.Name;
}

class RealLocales : public testing::TestWithParam<LocaleCase> {};

TEST_P(RealLocales, GiveTheDateTimeAndNamesOfTheLocale) {
    const LocaleCase& c = GetParam();
    ASSERT_NE(std::getenv("LOCPATH"), nullptr) << "the test run sets LOCPATH";
    const RegionalFormats formats = LoadRegionalFormats(c.Name, c.CodePage);
    const Clock clock = [] { return LocalDateTime{2004, 7, 3, 21, 5, 7}; };
    EXPECT_EQ(ComposeEntry("DtT", {}, formats, clock), c.DefaultFormatText);
    EXPECT_EQ(ComposeEntry("L", {}, formats, clock), c.LongDay);
}

INSTANTIATE_TEST_SUITE_P(
    Locale, RealLocales,
    testing::Values(LocaleCase{"C", 1252, "07/03/04\t21:05:07", "Saturday"},
                    LocaleCase{"POSIX", 1252, "07/03/04\t21:05:07", "Saturday"},
                    LocaleCase{"en_US.UTF-8", 1252, "07/03/2004\t09:05:07 PM", "Saturday"},
                    LocaleCase{"de_DE.UTF-8", 1252, "03.07.2004\t21:05:07", "Samstag"},
                    LocaleCase{"pl_PL.UTF-8", 1250, "03.07.2004\t21:05:07", "sobota"},
                    LocaleCase{"xx_NOWHERE.UTF-8", 1252, "7/3/04\t9:05:07 pm", "Saturday"}),
    [](const testing::TestParamInfo<LocaleCase>& row) {
        return row.param.Name.substr(0, row.param.Name.find('.'));
    });

TEST(RealLocale, NamesAreConvertedToTheCodePage) {
    const RegionalFormats polish = LoadRegionalFormats("pl_PL.UTF-8", 1250);
    EXPECT_EQ(polish.LongDayNames[3], "\x9Croda"); // "środa" in code page 1250
    const RegionalFormats asLatin1 = LoadRegionalFormats("pl_PL.UTF-8", 1252);
    EXPECT_EQ(asLatin1.LongDayNames[3], "?roda");
    const RegionalFormats german = LoadRegionalFormats("de_DE.UTF-8", 1252);
    EXPECT_EQ(german.ShortMonthNames[2], "M\xE4r");
}

TEST(RealLocale, KoreanKeepsTheTwentyFourHourClockAndFallsBackToColons) {
    RegionalFormats formats = LoadRegionalFormats("ko_KR.UTF-8", 949);
    EXPECT_EQ(formats.Clock, 1); // T_FMT is "%H시 %M분 %S초"
    EXPECT_EQ(formats.TimeSeparator, ':');
    EXPECT_EQ(formats.DateSeparator, '/');
    EXPECT_EQ(TimeText(formats, 21, 5, 7), "21:05:07");
}

TEST(RealLocale, RefreshKeepsTheNamesReadAtStart) {
    RegionalFormats formats = LoadRegionalFormats("de_DE.UTF-8", 1252);
    RefreshRegionalFormats(formats, "C", 1252);
    EXPECT_EQ(formats.ShortDatePattern, "MM/dd/yy");
    EXPECT_EQ(formats.LongDayNames[6], "Samstag");
}

} // namespace
} // namespace tallyvane
