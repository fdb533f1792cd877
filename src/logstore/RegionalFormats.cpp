// SPDX-License-Identifier: MIT
#include "RegionalFormats.h"

#include "CodePage.h"

#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <optional>

namespace tallyvane {

namespace {

// One conversion of a strftime format: flags, width, E/O modifier, letter.
struct Conversion {
    bool NoPad = false; // "-" or "_": no leading zero
    char Letter = 0;
    std::size_t End = 0; // index just past the conversion
};

std::optional<Conversion> ParseConversion(const std::string& fmt, std::size_t pos) {
    // `pos` is at the "%".
    Conversion c;
    std::size_t i = pos + 1;
    while (i < fmt.size() && std::strchr("-_0^#", fmt[i]) != nullptr) {
        if (fmt[i] == '-' || fmt[i] == '_')
            c.NoPad = true;
        ++i;
    }
    while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9')
        ++i;
    if (i < fmt.size() && (fmt[i] == 'E' || fmt[i] == 'O'))
        ++i;
    if (i >= fmt.size())
        return std::nullopt;
    c.Letter = fmt[i];
    c.End = i + 1;
    return c;
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Literal text in a date pattern: letters, quotes and non-ASCII bytes are
// quoted so that they are copied, not read as elements.
void AppendLiteral(std::string& pattern, char c) {
    if (c == '\'')
        pattern += "\"'\"";
    else if (c == '"')
        pattern += "'\"'";
    else if (IsAsciiLetter(c) || static_cast<unsigned char>(c) >= 0x80)
        pattern.append(1, '\'').append(1, c).append(1, '\'');
    else
        pattern += c;
}

std::string ExpandTimeFormat(const std::string& fmt, const std::string& ampm) {
    std::string out;
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%') {
            out += fmt[i];
            continue;
        }
        const auto conv = ParseConversion(fmt, i);
        if (!conv) {
            out += fmt.substr(i);
            break;
        }
        if (conv->Letter == 'T')
            out += "%H:%M:%S";
        else if (conv->Letter == 'R')
            out += "%H:%M";
        else if (conv->Letter == 'r')
            out += ampm.empty() ? "%I:%M:%S %p" : ampm;
        else
            out += fmt.substr(i, conv->End - i);
        i = conv->End - 1;
    }
    return out;
}

// The time settings read off T_FMT.
void ApplyTimeFormat(RegionalFormats& formats, const PosixTimeItems& items) {
    const std::string fmt = ExpandTimeFormat(items.TimeFormat, items.TimeFormatAmPm);
    bool designatorSeen = false;
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%')
            continue;
        const auto conv = ParseConversion(fmt, i);
        if (!conv)
            break;
        const char l = conv->Letter;
        if (l == 'p' || l == 'P') {
            designatorSeen = true;
        } else if (l == 'H' || l == 'k' || l == 'I' || l == 'l') {
            const bool twelve = l == 'I' || l == 'l';
            formats.Clock = twelve ? 0 : 1;
            formats.HourLeadingZero = (l == 'H' || l == 'I') && !conv->NoPad ? 1 : 0;
            formats.DesignatorFirst = twelve && designatorSeen ? 1 : 0;
            const std::size_t next = fmt.find('%', conv->End);
            const std::string literal =
                fmt.substr(conv->End, next == std::string::npos ? next : next - conv->End);
            formats.TimeSeparator = literal.size() == 1 ? literal[0] : ':';
            return;
        }
        i = conv->End - 1;
    }
}

void ApplyDateFormat(RegionalFormats& formats, const PosixTimeItems& items) {
    formats.ShortDatePattern = ShortDatePatternFromPosix(items.DateFormat);
    formats.DateSeparator = '/';
    const std::string& fmt = items.DateFormat;
    const std::size_t first = fmt.find('%');
    if (first == std::string::npos)
        return;
    // Expand the composite conversions first, then take the first literal.
    std::string expanded;
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%') {
            expanded += fmt[i];
            continue;
        }
        const auto conv = ParseConversion(fmt, i);
        if (!conv)
            break;
        if (conv->Letter == 'D')
            expanded += "%m/%d/%y";
        else if (conv->Letter == 'F')
            expanded += "%Y-%m-%d";
        else
            expanded += fmt.substr(i, conv->End - i);
        i = conv->End - 1;
    }
    const std::size_t pct = expanded.find('%');
    const auto conv = ParseConversion(expanded, pct);
    if (conv && conv->End < expanded.size() && expanded[conv->End] != '%') {
        const char c = expanded[conv->End];
        // A separator of more than one byte is not used.
        if (static_cast<unsigned char>(c) < 0x80)
            formats.DateSeparator = c;
    }
}

template <std::size_t N>
void ApplyNames(std::array<std::string, N>& names, const std::array<std::string, N>& items) {
    for (std::size_t i = 0; i < N; ++i)
        if (!items[i].empty())
            names[i] = items[i];
}

// The locale's LC_TIME items in the code page, or nothing when it cannot be had.
std::optional<PosixTimeItems> ReadTimeItems(const std::string& localeName, int codePage) {
    locale_t locale = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, localeName.c_str(), nullptr);
    if (locale == nullptr)
        return std::nullopt;
    const std::string charset = nl_langinfo_l(CODESET, locale);
    auto item = [&](nl_item id) {
        return ConvertToCodePage(nl_langinfo_l(id, locale), charset.c_str(), codePage);
    };
    PosixTimeItems items;
    items.DateFormat = item(D_FMT);
    items.TimeFormat = item(T_FMT);
    items.TimeFormatAmPm = item(T_FMT_AMPM);
    items.AmString = item(AM_STR);
    items.PmString = item(PM_STR);
    for (int i = 0; i < 7; ++i) {
        items.Days[static_cast<std::size_t>(i)] = item(DAY_1 + i);
        items.AbbrDays[static_cast<std::size_t>(i)] = item(ABDAY_1 + i);
    }
    for (int i = 0; i < 12; ++i) {
        items.Months[static_cast<std::size_t>(i)] = item(MON_1 + i);
        items.AbbrMonths[static_cast<std::size_t>(i)] = item(ABMON_1 + i);
    }
    freelocale(locale);
    return items;
}

} // namespace

std::string ShortDatePatternFromPosix(const std::string& fmt) {
    std::string pattern;
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%') {
            AppendLiteral(pattern, fmt[i]);
            continue;
        }
        const auto conv = ParseConversion(fmt, i);
        if (!conv)
            break;
        switch (conv->Letter) {
        case 'd':
            pattern += conv->NoPad ? "d" : "dd";
            break;
        case 'e':
            pattern += "d";
            break;
        case 'm':
            pattern += conv->NoPad ? "M" : "MM";
            break;
        case 'y':
            pattern += "yy";
            break;
        case 'Y':
            pattern += "yyyy";
            break;
        case 'b':
        case 'h':
            pattern += "MMM";
            break;
        case 'B':
            pattern += "MMMM";
            break;
        case 'a':
            pattern += "ddd";
            break;
        case 'A':
            pattern += "dddd";
            break;
        case 'D':
            pattern += "MM/dd/yy";
            break;
        case 'F':
            pattern += "yyyy-MM-dd";
            break;
        case '%':
            pattern += "%";
            break;
        default: // other conversions have no element
            break;
        }
        i = conv->End - 1;
    }
    return pattern;
}

RegionalFormats RegionalFormatsFromItems(const PosixTimeItems& items) {
    RegionalFormats formats;
    ApplyDateFormat(formats, items);
    ApplyTimeFormat(formats, items);
    formats.AmDesignator = items.AmString;
    formats.PmDesignator = items.PmString;
    ApplyNames(formats.LongDayNames, items.Days);
    ApplyNames(formats.ShortDayNames, items.AbbrDays);
    ApplyNames(formats.LongMonthNames, items.Months);
    ApplyNames(formats.ShortMonthNames, items.AbbrMonths);
    return formats;
}

RegionalFormats LoadRegionalFormats(const std::string& localeName, int codePage) {
    const auto items = ReadTimeItems(localeName, codePage);
    return items ? RegionalFormatsFromItems(*items) : RegionalFormats();
}

void RefreshRegionalFormats(RegionalFormats& formats, const std::string& localeName, int codePage) {
    const RegionalFormats fresh = LoadRegionalFormats(localeName, codePage);
    formats.ShortDatePattern = fresh.ShortDatePattern;
    formats.DateSeparator = fresh.DateSeparator;
    formats.TimeSeparator = fresh.TimeSeparator;
    formats.AmDesignator = fresh.AmDesignator;
    formats.PmDesignator = fresh.PmDesignator;
    formats.HourLeadingZero = fresh.HourLeadingZero;
    formats.Clock = fresh.Clock;
    formats.DesignatorFirst = fresh.DesignatorFirst;
}

} // namespace tallyvane
