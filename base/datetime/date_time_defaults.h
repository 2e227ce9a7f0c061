// The fields that a parse format does not give, supplied by the caller, and the fraction of a
// second that the date-time constructor takes.
//
//   #include "base/datetime/date_time.h"
//   ovra::DateDefaults d;  d.year = 2024;                 // "%d.%m" then reads 2024
//   ovra::DateTime t(2024, 3, 5, 7, 8, 9, ovra::FractionalSeconds(120000));
#pragma once

#include <cstdint>
#include <optional>

#include "base/process/program_exit_step.h"

namespace ovra {

// The time of day used when a format has no hour, minute, second or fraction.
struct TimeDefaults {
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t nanosecond = 0;
};

// Date fields used when a format lacks them; a field without value has no default, and
// reading a format that lacks it fails.
struct DateDefaults {
    std::optional<int32_t> year;
    std::optional<int32_t> month;
    std::optional<int32_t> day;
};

struct DateTimeDefaults {
    std::optional<int32_t> year;
    std::optional<int32_t> month;
    std::optional<int32_t> day;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t nanosecond = 0;
};

// Units of a fraction of a second as the parsers read them: 6 milliseconds, 7
// microseconds, 8 nanoseconds, 9 a decimal fraction scaled to nine digits (nanoseconds).
struct FractionalSteps {
    enum Kind : int32_t { Milliseconds = 6, Microseconds = 7, Nanoseconds = 8, Fraction = 9 };
};

// A fraction of a second, held in microseconds.
class FractionalSeconds {
public:
    FractionalSeconds() = default;
    explicit FractionalSeconds(int64_t microseconds) : microseconds_(microseconds) {}
    // Nanoseconds (kinds 8 and 9) are divided by 1000, the remainder dropped; milliseconds
    // whose microseconds do not fit 64 bits throw DateTimeWarning code 32001.
    FractionalSeconds(int64_t value, FractionalSteps::Kind kind);

    int64_t Microseconds() const { return microseconds_; }

private:
    int64_t microseconds_ = 0;
};

}  // namespace ovra
