#pragma once

#include <cstdint>

namespace qv::shell {

// A date as the tables keep it: days counted from 28 December 1800 (day 4 is 1 January 1801); 0 is
// no date.
using DayNumber = std::int32_t;
// A time of day: hundredths of a second since midnight plus one (1 is midnight); 0 is no time.
using TimeOfDay = std::int32_t;

struct LocalDateTime {
    DayNumber day = 0;
    TimeOfDay time = 0;
};

// Where "today" and "now" come from, so that tests can pin them.
class Clock {
public:
    virtual ~Clock() = default;
    // Date and time read together, so that they agree across midnight.
    virtual LocalDateTime now() const = 0;

    DayNumber today() const { return now().day; }
    TimeOfDay timeNow() const { return now().time; }
};

// The local date and time of the system.
class SystemClock final : public Clock {
public:
    LocalDateTime now() const override;
};

// A clock that shows what it is told.
class FixedClock final : public Clock {
public:
    FixedClock(DayNumber day, TimeOfDay time)
        : m_now{day, time} {}
    LocalDateTime now() const override { return m_now; }
    void set(DayNumber day, TimeOfDay time) { m_now = {day, time}; }

private:
    LocalDateTime m_now;
};

} // namespace qv::shell
