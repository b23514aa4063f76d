/*
 * Checks the conversion between calendar dates, clock times and the plain numbers that are stored
 * for them, and the texts made from these numbers. In both kinds of number 0 stands for no value
 * and is shown as an empty text. Dates out of range give an empty optional, while times out of
 * range give 0. The short date pattern can be overridden for the whole process, so a test that
 * does so has to undo it.
 */
#include "shell/Dates.h"

#include <gtest/gtest.h>

#include <ctime>

namespace qv::shell {
namespace {

TEST(DayNumbers, CountFromTheTwentyEighthOfDecember1800) {
    struct Case {
        int year, month, day;
        DayNumber number;
    };
    // 1 January 1801 is day 4, the first one accepted, and 1 March follows at 4 + 31 + 28 = 63.
    // The pairs are checked in both directions.
    const Case cases[] = {
        {1801, 1, 1, 4},       {1801, 3, 1, 63},     {1900, 3, 1, 36222},
        {1999, 10, 31, 72625}, {2000, 2, 29, 72746}, {9999, 12, 31, lastDayNumber},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dayNumber(c.year, c.month, c.day), c.number) << c.year << "-" << c.month << "-" << c.day;
        EXPECT_EQ(civilDate(c.number), (CivilDate{c.year, c.month, c.day})) << c.number;
    }
    // 1900 is no leap year although it divides by 4. The last two are real dates just outside the
    // accepted years, 1801 to 9999.
    for (const auto& [year, month, day] :
         {std::array{1900, 2, 29}, std::array{2001, 2, 29}, std::array{2024, 4, 31}, std::array{2024, 13, 1},
          std::array{2024, 0, 1}, std::array{1800, 12, 31}, std::array{10000, 1, 1}}) {
        EXPECT_FALSE(dayNumber(year, month, day)) << year << "-" << month << "-" << day;
    }
    EXPECT_FALSE(civilDate(0));
    // Days 1 to 3 would fall in December 1800, so they are refused like 0.
    EXPECT_FALSE(civilDate(3));
    EXPECT_FALSE(civilDate(lastDayNumber + 1));
}

TEST(DayNumbers, RoundTripEveryDayAndAgreeWithTheRealCalendar) {
    // The day name is slot (day mod 7); check it against the C library's weekday over 1801..2200.
    for (DayNumber day = firstDayNumber; day < 146101; ++day) {
        const auto date = civilDate(day);
        ASSERT_TRUE(date);
        ASSERT_EQ(dayNumber(date->year, date->month, date->day), day);
        std::tm tm{};
        tm.tm_year = date->year - 1900;
        tm.tm_mon = date->month - 1;
        tm.tm_mday = date->day;
        // Noon, because timegm returns -1 both for an error and for the last second of 1969; at
        // noon only the error is possible.
        tm.tm_hour = 12;
        // The call is also what fills in tm_wday for the next check, where Sunday is 0. Day 4
        // gives 4, a Thursday.
        ASSERT_NE(timegm(&tm), -1);
        ASSERT_EQ(day % 7, tm.tm_wday) << day;
    }
}

TEST(Times, AreHundredthsSinceMidnightPlusOne) {
    EXPECT_EQ(timeOfDay(0, 0), 1);
    // 17 * 360000 + 30 * 6000 = 6300000 hundredths, plus 1. The extra one makes midnight 1 and
    // keeps 0 free for no time, which is also the answer for 24:00 and 12:60.
    EXPECT_EQ(timeOfDay(17, 30), 6300001);
    EXPECT_EQ(timeOfDay(23, 59, 59, 99), lastTimeOfDay);
    EXPECT_EQ(timeOfDay(24, 0), 0);
    EXPECT_EQ(timeOfDay(12, 60), 0);
    // 1234 hundredths are 12 seconds and 34 hundredths.
    EXPECT_EQ(clockTime(6300001 + 1234), (ClockTime{17, 30, 12, 34}));
    EXPECT_FALSE(clockTime(0));
    EXPECT_FALSE(clockTime(lastTimeOfDay + 1));
}

TEST(StatusBar, ShowsDayNameLongDateAndTwelveHourTime) {
    EXPECT_EQ(statusDateText(*dayNumber(1999, 10, 31)), "Sunday, October 31, 1999");
    EXPECT_EQ(statusDateText(*dayNumber(2026, 12, 19)), "Saturday, December 19, 2026");
    EXPECT_EQ(statusDateText(*dayNumber(1801, 1, 1)), "Thursday, January 1, 1801");
    EXPECT_EQ(dayName(*dayNumber(2024, 9, 4)), "Wednesday");
    EXPECT_EQ(longDate(*dayNumber(2005, 5, 7)), "May 7, 2005");
    EXPECT_EQ(statusDateText(0), "");
    struct Case {
        int hours, minutes;
        const char* text;
    };
    for (const auto& c : {Case{17, 30, "5:30PM"}, Case{0, 5, "12:05AM"}, Case{12, 0, "12:00PM"},
                          Case{11, 59, "11:59AM"}, Case{9, 7, "9:07AM"}, Case{23, 59, "11:59PM"}}) {
        // The 59.99 seconds must not round the minute up: 17:30:59.99 is still 5:30PM.
        EXPECT_EQ(statusTimeText(timeOfDay(c.hours, c.minutes, 59, 99)), c.text);
    }
    EXPECT_EQ(statusTimeText(0), "");
}

TEST(ShortDates, FormatAndParseInTheGivenPattern) {
    const auto halloween = *dayNumber(1999, 10, 31);
    const auto spring = *dayNumber(2024, 3, 5);
    EXPECT_EQ(shortDate(halloween, "%m/%d/%Y"), "10/31/1999");
    EXPECT_EQ(shortDate(spring, "%d.%m.%Y"), "05.03.2024");
    EXPECT_EQ(shortDate(spring, "%D"), "03/05/24");
    // %e fills a one-digit day with a blank, which explains the leading one in the result.
    EXPECT_EQ(shortDate(spring, "%e-%m-%y %%"), " 5-03-24 %");
    EXPECT_EQ(shortDate(0, "%m/%d/%Y"), "");
    EXPECT_EQ(isoDate(spring), "2024-03-05");
    EXPECT_EQ(isoDate(0), "");

    struct Case {
        const char* text;
        const char* format;
        // nullopt means that the text is refused, while 0 is a valid answer: blank text stands for
        // no date.
        std::optional<DayNumber> day;
    };
    // Two-digit years up to 29 belong to 2000 and those from 30 to 1900, and %Y takes them too,
    // but not three digits. Leading zeros may be missing and blanks around the text are ignored,
    // whereas separators must match and nothing may follow the date.
    const Case cases[] = {
        {"10/31/1999", "%m/%d/%Y", halloween},
        {" 3/5/24 ", "%m/%d/%Y", spring},
        {"5.3.2024", "%d.%m.%Y", spring},
        {"10/31/99", "%D", halloween},
        {"2024-03-05", "%F", spring},
        {"   ", "%m/%d/%Y", 0},
        {"", "%d.%m.%Y", 0},
        {"1/1/29", "%m/%d/%y", *dayNumber(2029, 1, 1)},
        {"1/1/30", "%m/%d/%y", *dayNumber(1930, 1, 1)},
        {"2/30/2024", "%m/%d/%Y", std::nullopt},
        {"13/1/2024", "%m/%d/%Y", std::nullopt},
        {"10-31-1999", "%m/%d/%Y", std::nullopt},
        {"10/31/1999x", "%m/%d/%Y", std::nullopt},
        {"10/31", "%m/%d/%Y", std::nullopt},
        {"10/31/199", "%m/%d/%Y", std::nullopt},
        {"1/1/1800", "%m/%d/%Y", std::nullopt},
        {"today", "%m/%d/%Y", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseShortDate(c.text, c.format), c.day) << '"' << c.text << "\" as " << c.format;
    }
    EXPECT_EQ(parseIsoDate("1999-10-31"), halloween);
}

TEST(ShortDates, FollowTheLocaleUnlessOverridden) {
    // Remembered before the override, to compare with at the end. The checks in between are
    // EXPECTs, so a failure does not keep the last call from removing the override.
    const auto locale = userShortDateFormat();
    EXPECT_FALSE(locale.empty());
    overrideShortDateFormat("%d/%m/%Y");
    EXPECT_EQ(shortDate(*dayNumber(1999, 10, 31)), "31/10/1999");
    EXPECT_EQ(parseShortDate("31/10/1999"), dayNumber(1999, 10, 31));
    overrideShortDateFormat("");
    EXPECT_EQ(userShortDateFormat(), locale);
}

TEST(Clocks, FixedClockShowsWhatItIsToldAndSystemClockIsToday) {
    FixedClock fixed(*dayNumber(2026, 12, 19), timeOfDay(17, 30));
    // Read through the base class, as a user of a clock would; set on the object below must show
    // through this reference.
    const Clock& clock = fixed;
    EXPECT_EQ(statusDateText(clock.today()), "Saturday, December 19, 2026");
    EXPECT_EQ(statusTimeText(clock.timeNow()), "5:30PM");
    fixed.set(*dayNumber(2027, 1, 1), timeOfDay(0, 5));
    EXPECT_EQ(statusTimeText(clock.timeNow()), "12:05AM");

    const auto now = SystemClock().now();
    const auto seconds = std::time(nullptr);
    std::tm local{};
    localtime_r(&seconds, &local);
    // The system clock gives local time, hence localtime_r and not gmtime_r; tm_year counts from
    // 1900.
    EXPECT_EQ(civilDate(now.day)->year, local.tm_year + 1900);
    EXPECT_TRUE(clockTime(now.time));
}

} // namespace
} // namespace qv::shell
