/*
 * Takes one reading of the system clock and turns it into the local day number and time value.
 */
#include "shell/Clock.h"

#include "shell/Dates.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace qv::shell {

LocalDateTime SystemClock::now() const {
    const auto point = std::chrono::system_clock::now();
    const auto seconds = std::chrono::system_clock::to_time_t(point);
    const auto hundredths =
        std::chrono::duration_cast<std::chrono::milliseconds>(point.time_since_epoch()).count() % 1000 / 10;
    std::tm local{};
    localtime_r(&seconds, &local);
    LocalDateTime result;
    result.day = dayNumber(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday).value_or(0);
    // A leap second, tm_sec 60, is held at 59, because timeOfDay answers 0 for seconds above that.
    result.time =
        timeOfDay(local.tm_hour, local.tm_min, std::min(local.tm_sec, 59), static_cast<int>(hundredths));
    return result;
}

} // namespace qv::shell
