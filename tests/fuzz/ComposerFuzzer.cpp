// SPDX-License-Identifier: MIT
// Arbitrary entry formats, date patterns and regional settings: composing
// must never fail, date and time texts stay within 256 bytes, the clock is
// read once per date, time or day-name code, and an entry is the entries of
// its format's bytes one by one joined, since codes share nothing.

#include "Composer.h"
#include "RegionalFormats.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using tallyvane::LocalDateTime;
using tallyvane::RegionalFormats;

void Check(bool holds) {
    if (!holds)
        std::abort();
}

// The input: ten bytes of settings and date, then the format, the date
// pattern, the AM and the PM designator, each ended by a NUL byte.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size)
        : Text_(reinterpret_cast<const char*>(data), size) {}
    std::uint8_t Byte() {
        if (Text_.empty())
            return 0;
        const auto byte = static_cast<std::uint8_t>(Text_.front());
        Text_.remove_prefix(1);
        return byte;
    }
    std::string_view Part() {
        const std::size_t end = std::min(Text_.find('\0'), Text_.size());
        const std::string_view part = Text_.substr(0, end);
        Text_.remove_prefix(std::min(end + 1, Text_.size()));
        return part;
    }

private:
    std::string_view Text_;
};

int DaysIn(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
    LocalDateTime now;
    now.Year = 1 + (input.Byte() << 8 | input.Byte()) % 9999;
    now.Month = 1 + input.Byte() % 12;
    now.Day = 1 + input.Byte() % DaysIn(now.Year, now.Month);
    now.Hour = input.Byte() % 24;
    now.Minute = input.Byte() % 60;
    now.Second = input.Byte() % 60;
    const std::uint8_t flags = input.Byte();
    RegionalFormats formats;
    formats.DateSeparator = static_cast<char>(input.Byte());
    formats.TimeSeparator = static_cast<char>(input.Byte());
    formats.HourLeadingZero = (flags & 1) != 0;
    formats.TwentyFourHourClock = (flags & 2) != 0;
    formats.DesignatorFirst = (flags & 4) != 0;
    const std::string_view format = input.Part();
    formats.ShortDatePattern = input.Part();
    formats.AmDesignator = input.Part();
    formats.PmDesignator = input.Part();

    Check(tallyvane::DateText(formats, now.Year, now.Month, now.Day).size() <= 256);
    Check(tallyvane::TimeText(formats, now.Hour, now.Minute, now.Second).size() <= 256);

    int reads = 0;
    const tallyvane::Clock clock = [&] {
        ++reads;
        return now;
    };
    const tallyvane::EntryTexts texts{"Part1", "Part2", "Part3", "42"};
    const std::string entry = tallyvane::ComposeEntry(format, texts, formats, clock);
    Check(reads == static_cast<int>(std::count_if(format.begin(), format.end(), [](char c) {
              return c == 'D' || c == 'T' || c == 'l' || c == 'L';
          })));
    std::string joined;
    for (const char code : format)
        joined += tallyvane::ComposeEntry(std::string_view(&code, 1), texts, formats, clock);
    Check(entry == joined);
    return 0;
}
