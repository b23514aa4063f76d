/*
 * Converts between day numbers, calendar dates, time values and their texts. Calendar arithmetic
 * runs on days since 1 January 1970, and dayZero shifts those to and from the day numbers. Writing
 * and reading short dates both expand the format first and then walk it one conversion at a time.
 * The format comes from the caller, from the process-wide override or from the locale, in that
 * order. Range checks sit in dayNumber, civilDate, timeOfDay and clockTime, so the arithmetic
 * beneath them expects valid input.
 */
#include "shell/Dates.h"

#include <langinfo.h>
#include <locale.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <mutex>

namespace qv::shell {
namespace {

// Seven slots of nine characters, the length of "Wednesday", with Sunday first. dayName cuts slots
// out by position, so the padding has to stay.
constexpr std::string_view dayNames = "Sunday   Monday   Tuesday  WednesdayThursday Friday   Saturday ";

constexpr std::array<const char*, 12> monthNames = {"January",   "February", "March",    "April",
                                                    "May",       "June",     "July",     "August",
                                                    "September", "October",  "November", "December"};

constexpr int hundredthsPerHour = 360000;
constexpr int hundredthsPerMinute = 6000;

// Days since 1 January 1970 of a proleptic Gregorian date (H. Hinnant's algorithm).
constexpr long daysFromCivil(long year, int month, int day) {
    // The year is counted from March, which puts a leap day at its very end; January and February
    // belong to the year before.
    year -= month <= 2 ? 1 : 0;
    // Subtracting 399 first makes the division round down for negative years as well: -1 falls
    // into era -1, not era 0.
    const long era = (year >= 0 ? year : year - 399) / 400;
    const long yearOfEra = year - era * 400;
    // March to July have 153 days, and the pattern of month lengths repeats from there. For 1
    // January, month 10 counted from March, this gives (1530 + 2) / 5 = 306 days since 1 March.
    const long dayOfYear = (153L * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

constexpr CivilDate civilFromDays(long days) {
    days += 719468;
    const long era = (days >= 0 ? days : days - 146096) / 146097;
    const long dayOfEra = days - era * 146097;
    // Takes out the leap days passed so far, so that dividing by 365 gives the year. The last term
    // matters for the final day of an era alone: 146096 would otherwise come out as year 400
    // instead of 399.
    const long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // The month counted from March as 0; 10 and 11 are January and February, which are moved to
    // the following calendar year below.
    const long shifted = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * shifted + 2) / 5 + 1);
    const int month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
    return {static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0)), month, day};
}

constexpr long dayZero = daysFromCivil(1800, 12, 28);
// Stops the build if the arithmetic and the header's last day number ever disagree.
static_assert(daysFromCivil(9999, 12, 31) - dayZero == lastDayNumber);

constexpr bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1..12, as it indexes the array; dayNumber tests it before calling.
constexpr int daysInMonth(int year, int month) {
    constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[static_cast<std::size_t>(month - 1)];
}

std::string twoDigits(int value) {
    std::array<char, 4> buffer{};
    // The remainder turns a year into its last two digits, 1999 into "99", and keeps the text
    // within the buffer.
    std::snprintf(buffer.data(), buffer.size(), "%02d", value % 100);
    return buffer.data();
}

std::string localeShortDateFormat() {
    // Worked out at the first call and kept, so a later change of the locale settings has no
    // effect in a running process.
    static const std::string format = [] {
        // A locale object of its own leaves the process's locale alone, which other threads may use.
        const locale_t locale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
        if (locale == static_cast<locale_t>(0)) {
            return std::string("%m/%d/%y");
        }
        // The text belongs to the locale object, so it is copied into a string before freelocale.
        std::string result = nl_langinfo_l(D_FMT, locale);
        freelocale(locale);
        return result.empty() ? std::string("%m/%d/%y") : result;
    }();
    return format;
}

// Guards shortDateOverride, in which an empty string means that there is no override.
std::mutex overrideMutex;
std::string shortDateOverride;

std::string_view trimBlanks(std::string_view text) {
    const auto begin = text.find_first_not_of(' ');
    if (begin == std::string_view::npos) {
        return {};
    }
    return text.substr(begin, text.find_last_not_of(' ') - begin + 1);
}

// Reads up to `maxDigits` digits at `pos`; returns how many were read.
int readDigits(std::string_view text, std::size_t& pos, int maxDigits, int& value) {
    int count = 0;
    value = 0;
    // isdigit is undefined for negative values, hence the cast of a char that may be signed.
    while (count < maxDigits && pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++count;
    }
    return count;
}

std::string expandCompound(std::string_view format) {
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 'D' || format[i + 1] == 'F')) {
            out += format[i + 1] == 'D' ? "%m/%d/%y" : "%Y-%m-%d";
            ++i;
        } else {
            out += format[i];
            if (format[i] == '%' && i + 1 < format.size()) {
                // The character after a percent sign is copied along with it, so that "%%D" stays
                // a literal percent sign and a D instead of having its "%D" expanded.
                out += format[++i];
            }
        }
    }
    return out;
}

// -1 marks a part that the format has not supplied; parseShortDate refuses the text if one is
// left.
struct ParsedParts {
    int year = -1;
    int month = -1;
    int day = -1;
};

// Reads one conversion at `pos` and moves `pos` past it. False means that the text does not fit or
// the conversion is unknown; whether the numbers form a real date is left to dayNumber.
bool parseConversion(char conversion, std::string_view text, std::size_t& pos, ParsedParts& parts) {
    int value = 0;
    switch (conversion) {
    case 'e':
        // shortDate pads %e with a blank, so blanks are skipped before the digits are read.
        while (pos < text.size() && text[pos] == ' ') {
            ++pos;
        }
        [[fallthrough]];
    case 'd':
        if (readDigits(text, pos, 2, value) == 0) {
            return false;
        }
        parts.day = value;
        return true;
    case 'm':
        if (readDigits(text, pos, 2, value) == 0) {
            return false;
        }
        parts.month = value;
        return true;
    case 'y':
    case 'Y': {
        // Both conversions take short and full years. One or two digits are given a century, 29
        // becoming 2029 and 30 becoming 1930; three digits are refused.
        const int digits = readDigits(text, pos, 4, value);
        if (digits == 0 || digits == 3) {
            return false;
        }
        parts.year = digits <= 2 ? (value < 30 ? 2000 + value : 1900 + value) : value;
        return true;
    }
    case '%':
        return pos < text.size() && text[pos++] == '%';
    default:
        return false;
    }
}

} // namespace

std::optional<DayNumber> dayNumber(int year, int month, int day) {
    // The month is tested before daysInMonth is reached, which would otherwise index outside its
    // array.
    if (year < 1801 || year > 9999 || month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) {
        return std::nullopt;
    }
    return static_cast<DayNumber>(daysFromCivil(year, month, day) - dayZero);
}

std::optional<CivilDate> civilDate(DayNumber day) {
    if (day < firstDayNumber || day > lastDayNumber) {
        return std::nullopt;
    }
    return civilFromDays(dayZero + day);
}

TimeOfDay timeOfDay(int hours, int minutes, int seconds, int hundredths) {
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59 ||
        hundredths < 0 || hundredths > 99) {
        return 0;
    }
    // 17:30 gives 17 * 360000 + 30 * 6000 + 1 = 6300001; the one added keeps midnight apart from
    // 0, no time.
    return hours * hundredthsPerHour + minutes * hundredthsPerMinute + seconds * 100 + hundredths + 1;
}

std::optional<ClockTime> clockTime(TimeOfDay time) {
    if (time < 1 || time > lastTimeOfDay) {
        return std::nullopt;
    }
    // Takes the added one off again: 6300001 becomes 6300000, which divides into 17 hours and 1050
    // minutes, and 1050 % 60 leaves 30.
    const int value = time - 1;
    return ClockTime{value / hundredthsPerHour, value / hundredthsPerMinute % 60, value / 100 % 60,
                     value % 100};
}

std::string dayName(DayNumber day) {
    if (!civilDate(day)) {
        return {};
    }
    // Day 0 was a Sunday, so the remainder is the slot: day 4, 1 January 1801, gives slot 4,
    // Thursday. The range check above keeps negative numbers out of the index.
    const auto slot = dayNames.substr(static_cast<std::size_t>(day % 7) * 9, 9);
    return std::string(slot.substr(0, slot.find_last_not_of(' ') + 1));
}

std::string monthName(int month) {
    return month >= 1 && month <= 12 ? monthNames[static_cast<std::size_t>(month - 1)] : "";
}

std::string longDate(DayNumber day) {
    const auto date = civilDate(day);
    if (!date) {
        return {};
    }
    return monthName(date->month) + " " + std::to_string(date->day) + ", " + std::to_string(date->year);
}

std::string statusDateText(DayNumber day) {
    const auto name = dayName(day);
    return name.empty() ? std::string{} : name + ", " + longDate(day);
}

std::string statusTimeText(TimeOfDay time) {
    const auto clock = clockTime(time);
    if (!clock) {
        return {};
    }
    // Hours 0 and 12 both show as 12, so 0:05 reads "12:05AM" and 12:05 reads "12:05PM".
    const int hour = clock->hours % 12 == 0 ? 12 : clock->hours % 12;
    return std::to_string(hour) + ":" + twoDigits(clock->minutes) + (clock->hours < 12 ? "AM" : "PM");
}

std::string userShortDateFormat() {
    {
        std::lock_guard lock(overrideMutex);
        if (!shortDateOverride.empty()) {
            return shortDateOverride;
        }
    }
    return localeShortDateFormat();
}

void overrideShortDateFormat(std::string format) {
    std::lock_guard lock(overrideMutex);
    shortDateOverride = std::move(format);
}

std::string shortDate(DayNumber day, std::string_view format) {
    const auto date = civilDate(day);
    if (!date) {
        return {};
    }
    const auto pattern = expandCompound(format);
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // A percent sign that ends the pattern has no conversion after it and is copied as it is.
        if (pattern[i] != '%' || i + 1 == pattern.size()) {
            out += pattern[i];
            continue;
        }
        switch (const char conversion = pattern[++i]) {
        case 'd':
            out += twoDigits(date->day);
            break;
        case 'e':
            out += (date->day < 10 ? " " : "") + std::to_string(date->day);
            break;
        case 'm':
            out += twoDigits(date->month);
            break;
        case 'y':
            out += twoDigits(date->year);
            break;
        case 'Y':
            out += std::to_string(date->year);
            break;
        case '%':
            out += '%';
            break;
        default:
            // A conversion not known here is written out unchanged, while parseConversion refuses
            // it.
            out += '%';
            out += conversion;
            break;
        }
    }
    return out;
}

std::string shortDate(DayNumber day) {
    return shortDate(day, userShortDateFormat());
}

std::optional<DayNumber> parseShortDate(std::string_view text, std::string_view format) {
    const auto input = trimBlanks(text);
    if (input.empty()) {
        // Blank text succeeds with 0, no date, which callers must tell apart from an empty
        // optional, text that could not be read.
        return 0;
    }
    const auto pattern = expandCompound(format);
    ParsedParts parts;
    std::size_t pos = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            if (!parseConversion(pattern[++i], input, pos, parts)) {
                return std::nullopt;
            }
        } else if (pattern[i] == ' ') {
            // A blank in the format matches any number of blanks in the text, even none.
            while (pos < input.size() && input[pos] == ' ') {
                ++pos;
            }
        } else if (pos < input.size() && input[pos] == pattern[i]) {
            ++pos;
        } else {
            return std::nullopt;
        }
    }
    // The whole text must be used up and all three parts found, so anything typed after the date
    // makes it fail.
    if (pos != input.size() || parts.year < 0 || parts.month < 0 || parts.day < 0) {
        return std::nullopt;
    }
    // With "%D", "10/31/99" yields month 10, day 31 and year 1999, while "02/30/99" gets this far
    // and is turned down here.
    return dayNumber(parts.year, parts.month, parts.day);
}

std::optional<DayNumber> parseShortDate(std::string_view text) {
    return parseShortDate(text, userShortDateFormat());
}

std::string isoDate(DayNumber day) {
    return shortDate(day, "%Y-%m-%d");
}

std::optional<DayNumber> parseIsoDate(std::string_view text) {
    // Has the leniency of parseShortDate: "1999-1-5" is read too, and blank text gives 0.
    return parseShortDate(text, "%Y-%m-%d");
}

} // namespace qv::shell
