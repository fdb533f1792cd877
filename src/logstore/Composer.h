// SPDX-License-Identifier: MIT
#pragma once

#include "RegionalFormats.h"

#include <functional>
#include <string>
#include <string_view>

namespace tallyvane {

struct LocalDateTime {
    int Year = 0;
    int Month = 1; // 1 to 12
    int Day = 1;   // 1 to 31
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
};

// The local clock, read anew by every date or time code of an entry.
using Clock = std::function<LocalDateTime()>;

// The computer's local time (localtime_r, so TZ applies).
LocalDateTime ReadLocalClock();

// 1 = Sunday to 7 = Saturday.
int DayNumber(int year, int month, int day);

// The date in the short date pattern; at most 256 bytes.
std::string DateText(const RegionalFormats& formats, int year, int month, int day);

// The time of day in the time form of `formats`; at most 256 bytes.
std::string TimeText(const RegionalFormats& formats, int hour, int minute, int second);

// The texts that the codes "1", "2", "3" and "N" insert.
struct EntryTexts {
    std::string_view Mess1;
    std::string_view Mess2;
    std::string_view Mess3;
    std::string_view NumLoads;
};

// The new entry line for `format`: each byte that is a code inserts its text,
// every other byte inserts nothing.
std::string ComposeEntry(std::string_view format, const EntryTexts& texts,
                         const RegionalFormats& formats, const Clock& clock);

} // namespace tallyvane
