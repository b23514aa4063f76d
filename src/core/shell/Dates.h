#pragma once

#include "shell/Clock.h"

#include <optional>
#include <string>
#include <string_view>

namespace qv::shell {

inline constexpr DayNumber firstDayNumber = 4;      // 1 January 1801
inline constexpr DayNumber lastDayNumber = 2994626; // 31 December 9999
inline constexpr TimeOfDay lastTimeOfDay = 8640000; // 23:59:59.99

struct CivilDate {
    int year = 0;
    int month = 0; // 1..12
    int day = 0;   // 1..31
    friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

struct ClockTime {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int hundredths = 0;
    friend bool operator==(const ClockTime&, const ClockTime&) = default;
};

// The day number of a calendar date; nothing for a date that does not exist or lies outside
// 1 January 1801 .. 31 December 9999.
std::optional<DayNumber> dayNumber(int year, int month, int day);
// The calendar date of a day number; nothing for 0 and other numbers outside the range.
std::optional<CivilDate> civilDate(DayNumber day);

// The time value of a time of day; 0 (no time) when a part is out of range.
TimeOfDay timeOfDay(int hours, int minutes, int seconds = 0, int hundredths = 0);
std::optional<ClockTime> clockTime(TimeOfDay time);

// "Sunday" .. "Saturday"; blank for a day number outside the range.
std::string dayName(DayNumber day);
// "January" .. "December"; blank for a number outside 1..12.
std::string monthName(int month);
// "October 31, 1999"; blank for no date.
std::string longDate(DayNumber day);

// The frame's status bar: "Sunday, October 31, 1999" and "5:30PM" (blank for no date or no time).
std::string statusDateText(DayNumber day);
std::string statusTimeText(TimeOfDay time);

// The user's short date format as a strftime pattern (the LC_TIME locale's D_FMT); a test may
// replace it for the whole process, and an empty override restores the locale's.
std::string userShortDateFormat();
void overrideShortDateFormat(std::string format);

// A day number in a short date format (%d %e %m %y %Y %D %F %% are understood); blank for no date.
std::string shortDate(DayNumber day, std::string_view format);
std::string shortDate(DayNumber day);

// A typed short date back into a day number: blank text is 0 (no date); text that does not fit the
// format or names no real date gives nothing. Years of one or two digits fall into 1930..2029.
std::optional<DayNumber> parseShortDate(std::string_view text, std::string_view format);
std::optional<DayNumber> parseShortDate(std::string_view text);

// "1999-10-31" as the JSON output carries dates; blank for no date.
std::string isoDate(DayNumber day);
std::optional<DayNumber> parseIsoDate(std::string_view text);

} // namespace qv::shell
