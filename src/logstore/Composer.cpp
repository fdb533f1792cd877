// SPDX-License-Identifier: MIT
#include "Composer.h"

#include <ctime>

namespace tallyvane {

namespace {

// Builds a log entry from a format string, given texts and the local time. ComposeEntry walks the
// format byte by byte and asks the clock when it meets a date, time or weekday code; DateText and
// TimeText turn the answer into bytes by the regional settings, and DayNumber gives the weekday
// that picks a day name. The functions keep no state between calls. The limit below applies to
// each date or time text, not to the whole entry.
constexpr std::size_t MaxTextLength = 256;

// Pads with zeros but never shortens: 7 with two digits gives "07", 2024 with two stays "2024".
void AppendNumber(std::string& out, int value, int minDigits) {
    std::string digits = std::to_string(value);
    if (digits.size() < static_cast<std::size_t>(minDigits))
        out.append(static_cast<std::size_t>(minDigits) - digits.size(), '0');
    out += digits;
}

// Changes ASCII letters only, so the result does not depend on the locale and bytes from 0x80 up
// pass unchanged.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string Cut(std::string text) {
    if (text.size() > MaxTextLength)
        text.resize(MaxTextLength);
    return text;
}

} // namespace

LocalDateTime ReadLocalClock() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // std::tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
            local.tm_hour,        local.tm_min,     local.tm_sec};
}

int DayNumber(int year, int month, int day) {
    // Sakamoto's method; 0 = Sunday.
    static constexpr int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count as the end of the previous year, which puts the leap day last.
    if (month < 3)
        --year;
    // For 1 January 2024 the year is now 2023: 2023 + 505 - 20 + 5 + 0 + 1 = 2514, and 2514 % 7 =
    // 1, Monday, returned as 2.
    const int weekday =
        (year + year / 4 - year / 100 + year / 400 + offsets[(month + 11) % 12] + day) % 7;
    // The remainder is negative for a negative sum; adding 7 keeps the result within 1 to 7, which
    // callers need for their index.
    return (weekday + 7) % 7 + 1;
}

std::string DateText(const RegionalFormats& formats, int year, int month, int day) {
    const std::string& pattern = formats.ShortDatePattern;
    const std::size_t monthIndex = static_cast<std::size_t>((month + 11) % 12);
    const std::size_t dayIndex = static_cast<std::size_t>(DayNumber(year, month, day) - 1);
    std::string out;
    std::size_t i = 0;
    // Stops a long pattern once the text is past the limit; the last element may overrun it, and
    // Cut trims that.
    while (i < pattern.size() && out.size() <= MaxTextLength) {
        const char c = pattern[i];
        if (c == '\'' || c == '"') {
            // Quoted text is copied without its quotes and its letters are not read as elements.
            // An unclosed quote runs to the end of the pattern, and `i` then lands past it, which
            // ends the loop.
            const std::size_t close = pattern.find(c, i + 1);
            const std::size_t end = close == std::string::npos ? pattern.size() : close;
            out.append(pattern, i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        // A run of one letter in one case is one element.
        std::size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c)
            ++run;
        // Upper and lower case mean the same here, so "m" is the month, never minutes.
        // "dd/MM/yyyy" is read as runs of 2, 1, 2, 1 and 4.
        switch (Lower(c)) {
        case 'd':
            // One or two letters give the least number of digits, three the short name, four or
            // more the long one; months follow the same rule.
            if (run <= 2)
                AppendNumber(out, day, static_cast<int>(run));
            else
                out += NameInCodePage(formats, run == 3 ? formats.ShortDayNames[dayIndex]
                                                        : formats.LongDayNames[dayIndex]);
            break;
        case 'm':
            if (run <= 2)
                AppendNumber(out, month, static_cast<int>(run));
            else
                out += NameInCodePage(formats, run == 3 ? formats.ShortMonthNames[monthIndex]
                                                        : formats.LongMonthNames[monthIndex]);
            break;
        case 'y':
            // "y" and "yy" both show two digits, 2005 as "05"; the added 100 keeps a negative
            // year's remainder in range.
            if (run <= 2)
                AppendNumber(out, ((year % 100) + 100) % 100, 2);
            else
                AppendNumber(out, year, 4);
            break;
        case '/':
            out.append(run, formats.DateSeparator);
            break;
        case ':':
            out.append(run, formats.TimeSeparator);
            break;
        default: // everything else, the time and era letters included, is copied
            out.append(run, c);
            break;
        }
        i += run;
    }
    return Cut(std::move(out));
}

std::string TimeText(const RegionalFormats& formats, int hour, int minute, int second) {
    const bool twelveHour = !formats.TwentyFourHourClock;
    int shownHour = hour;
    if (twelveHour)
        shownHour = hour % 12 == 0 ? 12 : hour % 12;
    // Chosen from the 24-hour value, not from `shownHour`: noon is 12 in both but belongs to the
    // second half.
    const std::string& designator = hour < 12 ? formats.AmDesignator : formats.PmDesignator;
    std::string out;
    if (twelveHour && formats.DesignatorFirst)
        out.append(designator).append(1, ' ');
    AppendNumber(out, shownHour, formats.HourLeadingZero ? 2 : 1);
    out += formats.TimeSeparator;
    AppendNumber(out, minute, 2);
    out += formats.TimeSeparator;
    AppendNumber(out, second, 2);
    if (twelveHour && !formats.DesignatorFirst)
        out.append(1, ' ').append(designator);
    return Cut(std::move(out));
}

std::string ComposeEntry(std::string_view format, const EntryTexts& texts,
                         const RegionalFormats& formats, const Clock& clock) {
    std::string entry;
    for (const char code : format) {
        // Case matters: "T" is the time and "t" a tab. "DST" gives the date, a space and the time;
        // a literal space in the format inserts nothing, which is why "S" exists.
        switch (code) {
        case '1':
            entry += texts.Mess1;
            break;
        case '2':
            entry += texts.Mess2;
            break;
        case '3':
            entry += texts.Mess3;
            break;
        case 'N':
            entry += texts.NumLoads;
            break;
        case 'D': {
            const LocalDateTime now = clock();
            entry += DateText(formats, now.Year, now.Month, now.Day);
            break;
        }
        case 'T': {
            const LocalDateTime now = clock();
            entry += TimeText(formats, now.Hour, now.Minute, now.Second);
            break;
        }
        case 'l':
        case 'L': {
            const LocalDateTime now = clock();
            const auto index =
                static_cast<std::size_t>(DayNumber(now.Year, now.Month, now.Day) - 1);
            // The index runs from 0 for Sunday to 6 for Saturday, so the name lists must start
            // with Sunday.
            entry += NameInCodePage(formats, code == 'l' ? formats.ShortDayNames[index]
                                                         : formats.LongDayNames[index]);
            break;
        }
        case 'S':
            entry += ' ';
            break;
        case 't':
            entry += '\t';
            break;
        default: // not a code: inserts nothing
            break;
        }
    }
    return entry;
}

} // namespace tallyvane
