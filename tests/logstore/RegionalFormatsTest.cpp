// SPDX-License-Identifier: MIT
#include "RegionalFormats.h"

#include "CodePage.h"
#include "Composer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tallyvane {
namespace {

// Checks how POSIX locale items, meaning strftime formats and names, become RegionalFormats: a
// date pattern, separators, clock settings and names. The first tests pass in strings or
// PosixTimeItems made by hand and need no locale. The later ones call LoadRegionalFormats with a
// locale name and a code page, then compare the text composed for a fixed clock. Composed text is
// expected in bytes of the code page, so an accented letter is one escaped byte there.
TEST(ShortDatePattern, MapsEachConversionOfTheDateFormat) {
    struct Case {
        std::string DateFormat;
        std::string Pattern;
    };
    // Literal letters and bytes above ASCII are quoted one by one, so "ab" gives 'a''b', while
    // blanks stay bare. A quote character is wrapped in the other kind of quote. Conversions
    // without a counterpart, such as %j and %U, give nothing and leave just the blanks around
    // them. An empty pair of quotes parts neighbours of one letter: without it "%a%d" would give
    // ddddd, a single run.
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
        // Adjacent elements of one letter stay apart.
        {"%a%d", "ddd''dd"},
        {"%m%b", "MM''MMM"},
        {"%y%Y", "yy''yyyy"},
        {"%d%e", "dd''d"},
        {"%d%m", "ddMM"},
        // "/" and ":" that are not the separator are quoted, so they are copied.
        {"%d-%m/%Y", "dd-MM'/'yyyy"},
        {"%d.%m.%Y %H:%M", "dd.MM.yyyy ':'"},
        {"%d/%m:%y", "dd/MM':'yy"},
        // A format that ends inside a conversion keeps that rest as text.
        {"ab%", "'a''b'%"},
        {"%d%-", "dd%-"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShortDatePatternFromPosix(c.DateFormat), c.Pattern) << c.DateFormat;
}

// Takes the whole route from the items through the pattern to DateText, so quoting that looks
// right in the pattern but is read back wrongly shows up here.
TEST(ShortDatePattern, GivesTheTextStrftimeWouldGive) {
    // What glibc's strftime writes for the third of July 2004, a Saturday.
    const struct {
        std::string DateFormat;
        std::string Text;
    } cases[] = {
        {"%Y year %d day", "2004 year 03 day"},
        {"%a%d", "Sat03"},
        {"%m%b", "07Jul"},
        {"%y%Y", "042004"},
        {"%d-%m/%Y", "03-07/2004"},
        {"%d.%m.%Y:", "03.07.2004:"},
        {"ab%", "ab%"},
    };
    for (const auto& c : cases) {
        PosixTimeItems items;
        items.DateFormat = c.DateFormat;
        RegionalFormats formats = RegionalFormatsFromItems(items);
        formats.TimeSeparator = '.'; // a ":" of the date format must not become it
        // If the ":" were taken for the time separator, the row "%d.%m.%Y:" would end in "." here.
        EXPECT_EQ(DateText(formats, 2004, 7, 3), c.Text) << c.DateFormat;
    }
}

TEST(TimeSettings, ComeFromTheHourConversion) {
    struct Case {
        std::string TimeFormat;
        std::string AmPmFormat;
        bool TwentyFourHour, LeadingZero, DesignatorFirst;
        // A single "." after the hour is taken over, as in "%k.%M"; longer text such as " h "
        // leaves ":".
        char TimeSeparator;
    };
    const std::vector<Case> cases = {
        {"%H:%M:%S", "", true, true, false, ':'}, {"%T", "", true, true, false, ':'},
        {"%R", "", true, true, false, ':'},       {"%k.%M", "", true, false, false, '.'},
        {"%-H:%M", "", true, false, false, ':'},   {"%r", "%I:%M:%S %p", false, true, false, ':'},
        {"%r", "", false, true, false, ':'},       {"%l:%M %p", "", false, false, false, ':'},
        {"%_I:%M", "", false, false, false, ':'},   {"%p %I\xBD\xC3 %M", "", false, true, true, ':'},
        {"%H h %M", "", true, true, false, ':'},
    };
    for (const Case& c : cases) {
        PosixTimeItems items;
        items.TimeFormat = c.TimeFormat;
        items.TimeFormatAmPm = c.AmPmFormat;
        const RegionalFormats formats = RegionalFormatsFromItems(items);
        EXPECT_EQ(formats.TwentyFourHourClock, c.TwentyFourHour) << c.TimeFormat;
        EXPECT_EQ(formats.HourLeadingZero, c.LeadingZero) << c.TimeFormat;
        EXPECT_EQ(formats.DesignatorFirst, c.DesignatorFirst) << c.TimeFormat;
        EXPECT_EQ(formats.TimeSeparator, c.TimeSeparator) << c.TimeFormat;
    }
}

// "%d-%m/%Y" gives "-", since the later "/" no longer counts, and "%d%%" gives "%". "/" is the
// answer when no literal follows a conversion, as in "%a%d", "ab%" or an empty format, and also
// when a byte above ASCII follows.
TEST(DateSeparator, IsTheFirstLiteralAfterTheFirstConversion) {
    struct Case {
        std::string DateFormat;
        char Separator;
    };
    const std::vector<Case> cases = {
        {"%d.%m.%Y", '.'},      {"%Y-%m-%d", '-'}, {"%D", '/'}, {"%F", '-'},
        {"%Y\xB3\xE2 %m", '/'}, {"%x", '/'},       {"", '/'},
        {"ab%", '/'},           {"%a%d", '/'},     {"%d%%", '%'}, {"%d-%m/%Y", '-'},
    };
    for (const Case& c : cases) {
        PosixTimeItems items;
        items.DateFormat = c.DateFormat;
        EXPECT_EQ(RegionalFormatsFromItems(items).DateSeparator, c.Separator) << c.DateFormat;
    }
}

TEST(Names, EmptyOnesTakeTheEnglishName) {
    PosixTimeItems items;
    // Day names count from Sunday at 0 and month names from January at 0.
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

// Makes googletest name the locale in its messages instead of dumping the row.
void PrintTo(const LocaleCase& c, std::ostream* out) {
    *out << c.Name;
}

class RealLocales : public testing::TestWithParam<LocaleCase> {};

TEST_P(RealLocales, GiveTheDateTimeAndNamesOfTheLocale) {
    const LocaleCase& c = GetParam();
    // An ASSERT, because without the variable the rows would be checked against whatever locales
    // the system has.
    ASSERT_NE(std::getenv("LOCPATH"), nullptr) << "the test run sets LOCPATH";
    const RegionalFormats formats = LoadRegionalFormats(c.Name, c.CodePage);
    const Clock clock = [] { return LocalDateTime{2004, 7, 3, 21, 5, 7}; };
    EXPECT_EQ(ComposeEntry("DtT", {}, formats, clock), c.DefaultFormatText);
    EXPECT_EQ(ComposeEntry("L", {}, formats, clock), c.LongDay);
}

// The last row names a locale that does not exist. Its text, with no leading zeros and a
// lower-case "pm", differs from that of "C", so the fallback is a set of formats of its own.
INSTANTIATE_TEST_SUITE_P(
    Locale, RealLocales,
    testing::Values(LocaleCase{"C", 1252, "07/03/04\t21:05:07", "Saturday"},
                    LocaleCase{"POSIX", 1252, "07/03/04\t21:05:07", "Saturday"},
                    LocaleCase{"en_US.UTF-8", 1252, "07/03/2004\t09:05:07 PM", "Saturday"},
                    LocaleCase{"de_DE.UTF-8", 1252, "03.07.2004\t21:05:07", "Samstag"},
                    LocaleCase{"pl_PL.UTF-8", 1250, "03.07.2004\t21:05:07", "sobota"},
                    LocaleCase{"xx_NOWHERE.UTF-8", 1252, "7/3/04\t9:05:07 pm", "Saturday"}),
    [](const testing::TestParamInfo<LocaleCase>& row) {
        // "en_US.UTF-8" becomes "en_US". For "C" find returns npos, and substr then takes the
        // whole name.
        return row.param.Name.substr(0, row.param.Name.find('.'));
    });

// Locales made for the test by localedef, with the hard cases as their
// formats (tests/logstore/make-locales.sh).
TEST(MadeUpLocale, DateFormatsAreMappedAsStrftimeWritesThem) {
    const Clock clock = [] { return LocalDateTime{2004, 7, 3, 21, 5, 7}; };
    const struct {
        std::string Name;
        std::string Entry; // "DtT"
        char DateSeparator;
    } cases[] = {
        {"tv_AA.UTF-8", "Sat03 07Jul 042004\t21.05.07", '/'},
        {"tv_BB.UTF-8", "03-07/2004 03:07\t21:05:07", '-'},
        {"tv_CC.UTF-8", "ab%\t21:05:07", '/'},
    };
    for (const auto& c : cases) {
        const RegionalFormats formats = LoadRegionalFormats(c.Name, 1252);
        EXPECT_EQ(ComposeEntry("DtT", {}, formats, clock), c.Entry) << c.Name;
        EXPECT_EQ(formats.DateSeparator, c.DateSeparator) << c.Name;
    }
}

TEST(RealLocale, NamesAreConvertedToTheCodePage) {
    // 3 March 2004 was a Wednesday, the day at index 3 of the names.
    const Clock wednesdayInMarch = [] { return LocalDateTime{2004, 3, 3, 21, 5, 7}; };
    const RegionalFormats polish = LoadRegionalFormats("pl_PL.UTF-8", 1250);
    EXPECT_EQ(NameInCodePage(polish, polish.LongDayNames[3]), "\x9Croda"); // "środa" in 1250
    EXPECT_EQ(ComposeEntry("L", {}, polish, wednesdayInMarch), "\x9Croda");
    // Code page 1252 has no "ś", so the letter becomes "?" and the rest of the name stays.
    const RegionalFormats asLatin1 = LoadRegionalFormats("pl_PL.UTF-8", 1252);
    EXPECT_EQ(ComposeEntry("L", {}, asLatin1, wednesdayInMarch), "?roda");
    const RegionalFormats german = LoadRegionalFormats("de_DE.UTF-8", 1252);
    EXPECT_EQ(NameInCodePage(german, german.ShortMonthNames[2]), "M\xE4r");
    // Works on a copy, with a pattern that asks for the long month and day names, so that names
    // inside a date are converted as well.
    RegionalFormats monthInPattern = german;
    monthInPattern.ShortDatePattern = "d. MMMM yyyy, dddd";
    EXPECT_EQ(DateText(monthInPattern, 2004, 3, 3), "3. M\xE4rz 2004, Mittwoch");
}

// Hangul units follow the numbers and cannot serve as a one-character separator, so ":" and "/"
// stand in and the units are missing from the time text.
TEST(RealLocale, KoreanKeepsTheTwentyFourHourClockAndFallsBackToColons) {
    RegionalFormats formats = LoadRegionalFormats("ko_KR.UTF-8", 949);
    EXPECT_TRUE(formats.TwentyFourHourClock); // T_FMT is "%H시 %M분 %S초"
    EXPECT_EQ(formats.TimeSeparator, ':');
    EXPECT_EQ(formats.DateSeparator, '/');
    EXPECT_EQ(TimeText(formats, 21, 5, 7), "21:05:07");
}

// The pattern comes from "C" after the refresh, while the day name is still the German one.
TEST(RealLocale, RefreshKeepsTheNamesReadAtStart) {
    RegionalFormats formats = LoadRegionalFormats("de_DE.UTF-8", 1252);
    RefreshRegionalFormats(formats, "C", 1252);
    EXPECT_EQ(formats.ShortDatePattern, "MM/dd/yy");
    EXPECT_EQ(formats.LongDayNames[6], "Samstag");
}

} // namespace
} // namespace tallyvane
