// SPDX-License-Identifier: MIT
#pragma once

#include <array>
#include <optional>
#include <string>

namespace tallyvane {

// The user's regional conventions behind the date text, the time text and the
// day names. All texts are code-page bytes, but for the names of a locale (see
// NamesLocale). The initial values are those used when the locale cannot be had.
struct RegionalFormats {
    std::string ShortDatePattern = "m/d/yy";
    char DateSeparator = '/';
    char TimeSeparator = ':';
    bool HourLeadingZero = false;     // hours in two digits
    bool TwentyFourHourClock = false; // else the 12-hour clock with designator
    bool DesignatorFirst = false;     // the designator before the time, else after it
    std::string AmDesignator = "am";
    std::string PmDesignator = "pm";
    // Indexed by day number - 1, Sunday first.
    std::array<std::string, 7> ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    std::array<std::string, 7> LongDayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                               "Thursday", "Friday", "Saturday"};
    std::array<std::string, 12> ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::array<std::string, 12> LongMonthNames = {"January",   "February", "March",    "April",
                                                  "May",       "June",     "July",     "August",
                                                  "September", "October",  "November", "December"};
    // The locale the day and month names above were read from, in its own
    // charset: a name is converted to `NamesCodePage` only when an entry
    // shows it (NameInCodePage), since most entries show none and a name
    // outside ASCII costs two converters. Unset: the names are code-page bytes.
    std::optional<std::string> NamesLocale;
    int NamesCodePage = 1252;
};

// One of the day or month names of `formats` as code-page bytes.
std::string NameInCodePage(const RegionalFormats& formats, const std::string& name);

// The POSIX locale's LC_TIME items: the formats and designators converted to
// the code page, the names as the locale has them.
struct PosixTimeItems {
    std::string DateFormat;     // D_FMT
    std::string TimeFormat;     // T_FMT
    std::string TimeFormatAmPm; // T_FMT_AMPM
    std::string AmString;
    std::string PmString;
    std::array<std::string, 7> Days;        // DAY_1 (Sunday) .. DAY_7
    std::array<std::string, 7> AbbrDays;    // ABDAY_1 .. ABDAY_7
    std::array<std::string, 12> Months;     // MON_1 .. MON_12
    std::array<std::string, 12> AbbrMonths; // ABMON_1 .. ABMON_12
};

// The regional formats of the locale `localeName` (LC_TIME's value, "" for
// the environment's), with texts in `codePage`. A locale that cannot be had
// gives the defaults above.
RegionalFormats LoadRegionalFormats(const std::string& localeName, int codePage);

// Reads again what a settings change may alter: the date pattern, both
// separators, both designators and the clock settings; the names stay.
void RefreshRegionalFormats(RegionalFormats& formats, const std::string& localeName, int codePage);

// The mapping from LC_TIME items to regional formats, apart from the locale.
RegionalFormats RegionalFormatsFromItems(const PosixTimeItems& items);

// D_FMT as a short date pattern: "%d.%m.%Y" gives "dd.MM.yyyy". Literal
// text is quoted where the pattern would read it as an element or a
// separator, and adjacent elements of one letter are kept apart.
std::string ShortDatePatternFromPosix(const std::string& dateFormat);

} // namespace tallyvane
