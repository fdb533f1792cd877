// SPDX-License-Identifier: MIT
#include "RegionalFormats.h"

#include "CodePage.h"
#include "Handles.h"

#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <optional>
#include <string_view>
#include <vector>

namespace tallyvane {

namespace {

// One piece of a strftime format: a literal byte, or a conversion with its
// letter. Composite conversions come as the pieces they stand for.
struct FormatPiece {
    char Letter = 0;    // 0: a literal
    char Literal = 0;   // the byte, for a literal
    bool NoPad = false; // "-" or "_": no leading zero
};

// The one walk over strftime formats. `amPmFormat` is what "%r" stands for
// (T_FMT_AMPM); a format that ends inside a conversion keeps that rest as
// literal text, as strftime writes it.
void WalkFormat(std::string_view fmt, std::string_view amPmFormat,
                std::vector<FormatPiece>& pieces, int depth = 0) {
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%') {
            pieces.push_back({0, fmt[i], false});
            continue;
        }
        FormatPiece piece;
        std::size_t at = i + 1;
        while (at < fmt.size() && std::strchr("-_0^#", fmt[at]) != nullptr) {
            if (fmt[at] == '-' || fmt[at] == '_')
                piece.NoPad = true;
            ++at;
        }
        while (at < fmt.size() && fmt[at] >= '0' && fmt[at] <= '9')
            ++at;
        if (at < fmt.size() && (fmt[at] == 'E' || fmt[at] == 'O'))
            ++at;
        if (at >= fmt.size()) {
            for (; i < fmt.size(); ++i)
                pieces.push_back({0, fmt[i], false});
            return;
        }
        i = at;
        // A composite inside itself ("%r" in T_FMT_AMPM) is not followed.
        const auto expand = [&](std::string_view parts) {
            if (depth < 2)
                WalkFormat(parts, amPmFormat, pieces, depth + 1);
        };
        switch (fmt[at]) {
        case '%':
            pieces.push_back({0, '%', false});
            break;
        case 'n':
            pieces.push_back({0, '\n', false});
            break;
        case 't':
            pieces.push_back({0, '\t', false});
            break;
        case 'D':
            expand("%m/%d/%y");
            break;
        case 'F':
            expand("%Y-%m-%d");
            break;
        case 'T':
            expand("%H:%M:%S");
            break;
        case 'R':
            expand("%H:%M");
            break;
        case 'r':
            expand(amPmFormat.empty() ? std::string_view("%I:%M:%S %p") : amPmFormat);
            break;
        case 'h':
            pieces.push_back({'b', 0, piece.NoPad});
            break;
        default:
            piece.Letter = fmt[at];
            pieces.push_back(piece);
            break;
        }
    }
}

std::vector<FormatPiece> Pieces(std::string_view fmt, std::string_view amPmFormat = {}) {
    std::vector<FormatPiece> pieces;
    WalkFormat(fmt, amPmFormat, pieces);
    return pieces;
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The date separator: the literal right after the first conversion, when it
// is one ASCII character (a separator of more than one byte is not used).
char DateSeparatorOf(const std::vector<FormatPiece>& pieces) {
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].Letter == 0)
            continue;
        if (i + 1 < pieces.size() && pieces[i + 1].Letter == 0 &&
            static_cast<unsigned char>(pieces[i + 1].Literal) < 0x80)
            return pieces[i + 1].Literal;
        break;
    }
    return '/';
}

// Literal text in a date pattern: letters, quotes, non-ASCII bytes and the
// separator characters are quoted so that they are copied, not read as
// elements or replaced by a separator. A "/" that is the date separator
// stays bare: it shows as the separator all the same.
void AppendLiteral(std::string& pattern, char c, char dateSeparator) {
    if (c == '\'')
        pattern += "\"'\"";
    else if (c == '"')
        pattern += "'\"'";
    else if (IsAsciiLetter(c) || static_cast<unsigned char>(c) >= 0x80 || c == ':' ||
             (c == '/' && dateSeparator != '/'))
        pattern.append(1, '\'').append(1, c).append(1, '\'');
    else
        pattern += c;
}

// The element of the pattern that a date conversion stands for, if any.
std::string_view DateElement(const FormatPiece& piece) {
    switch (piece.Letter) {
    case 'd':
        return piece.NoPad ? "d" : "dd";
    case 'e':
        return "d";
    case 'm':
        return piece.NoPad ? "M" : "MM";
    case 'y':
        return "yy";
    case 'Y':
        return "yyyy";
    case 'b':
        return "MMM";
    case 'B':
        return "MMMM";
    case 'a':
        return "ddd";
    case 'A':
        return "dddd";
    default: // other conversions have no element
        return {};
    }
}

// The time settings read off T_FMT: the first hour conversion tells the
// clock and the leading zero, a designator before it puts the designator
// first, and the literal behind it is the separator when it is one byte.
void ApplyTimeFormat(RegionalFormats& formats, const PosixTimeItems& items) {
    const std::vector<FormatPiece> pieces = Pieces(items.TimeFormat, items.TimeFormatAmPm);
    bool designatorSeen = false;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const char l = pieces[i].Letter;
        if (l == 'p' || l == 'P') {
            designatorSeen = true;
            continue;
        }
        if (l != 'H' && l != 'k' && l != 'I' && l != 'l')
            continue;
        const bool twelve = l == 'I' || l == 'l';
        formats.TwentyFourHourClock = !twelve;
        formats.HourLeadingZero = (l == 'H' || l == 'I') && !pieces[i].NoPad;
        formats.DesignatorFirst = twelve && designatorSeen;
        std::size_t literals = 0;
        while (i + 1 + literals < pieces.size() && pieces[i + 1 + literals].Letter == 0)
            ++literals;
        formats.TimeSeparator = literals == 1 ? pieces[i + 1].Literal : ':';
        return;
    }
}

void ApplyDateFormat(RegionalFormats& formats, const PosixTimeItems& items) {
    formats.ShortDatePattern = ShortDatePatternFromPosix(items.DateFormat);
    formats.DateSeparator = DateSeparatorOf(Pieces(items.DateFormat));
}

template <std::size_t N>
void ApplyNames(std::array<std::string, N>& names, const std::array<std::string, N>& items) {
    for (std::size_t i = 0; i < N; ++i)
        if (!items[i].empty())
            names[i] = items[i];
}

bool IsAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// The locale's LC_TIME items, or nothing when it cannot be had. Only LC_TIME
// is loaded: the charset (LC_CTYPE) is looked up when a text outside ASCII
// is to be converted, which a silent run with most locales never needs.
std::optional<PosixTimeItems> ReadTimeItems(const std::string& localeName, int codePage) {
    const LocaleHandle locale(newlocale(LC_TIME_MASK, localeName.c_str(), nullptr));
    if (!locale.Valid())
        return std::nullopt;
    std::optional<std::string> charset;
    auto converted = [&](nl_item id) {
        const std::string_view text = nl_langinfo_l(id, locale.Get());
        if (IsAscii(text))
            return std::string(text);
        if (!charset)
            charset = LocaleCharset(localeName);
        return ConvertToCodePage(text, charset->c_str(), codePage);
    };
    auto raw = [&](nl_item id) { return std::string(nl_langinfo_l(id, locale.Get())); };
    PosixTimeItems items;
    items.DateFormat = converted(D_FMT);
    items.TimeFormat = converted(T_FMT);
    items.TimeFormatAmPm = converted(T_FMT_AMPM);
    items.AmString = converted(AM_STR);
    items.PmString = converted(PM_STR);
    for (int i = 0; i < 7; ++i) {
        items.Days[static_cast<std::size_t>(i)] = raw(DAY_1 + i);
        items.AbbrDays[static_cast<std::size_t>(i)] = raw(ABDAY_1 + i);
    }
    for (int i = 0; i < 12; ++i) {
        items.Months[static_cast<std::size_t>(i)] = raw(MON_1 + i);
        items.AbbrMonths[static_cast<std::size_t>(i)] = raw(ABMON_1 + i);
    }
    return items;
}

} // namespace

std::string ShortDatePatternFromPosix(const std::string& fmt) {
    const std::vector<FormatPiece> pieces = Pieces(fmt);
    const char separator = DateSeparatorOf(pieces);
    std::string pattern;
    for (const FormatPiece& piece : pieces) {
        if (piece.Letter == 0) {
            AppendLiteral(pattern, piece.Literal, separator);
            continue;
        }
        const std::string_view element = DateElement(piece);
        if (element.empty())
            continue;
        // "%a%d" must not become one run of five "d": an empty quote between
        // the two keeps them apart.
        if (!pattern.empty() && pattern.back() == element.front())
            pattern += "''";
        pattern += element;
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
    if (!items)
        return RegionalFormats();
    RegionalFormats formats = RegionalFormatsFromItems(*items);
    formats.NamesLocale = localeName;
    formats.NamesCodePage = codePage;
    return formats;
}

std::string NameInCodePage(const RegionalFormats& formats, const std::string& name) {
    if (!formats.NamesLocale || IsAscii(name))
        return name;
    return ConvertToCodePage(name, LocaleCharset(*formats.NamesLocale).c_str(),
                             formats.NamesCodePage);
}

void RefreshRegionalFormats(RegionalFormats& formats, const std::string& localeName, int codePage) {
    const RegionalFormats fresh = LoadRegionalFormats(localeName, codePage);
    formats.ShortDatePattern = fresh.ShortDatePattern;
    formats.DateSeparator = fresh.DateSeparator;
    formats.TimeSeparator = fresh.TimeSeparator;
    formats.AmDesignator = fresh.AmDesignator;
    formats.PmDesignator = fresh.PmDesignator;
    formats.HourLeadingZero = fresh.HourLeadingZero;
    formats.TwentyFourHourClock = fresh.TwentyFourHourClock;
    formats.DesignatorFirst = fresh.DesignatorFirst;
}

} // namespace tallyvane
