// Helpers shared by the date and time tests: tick counts of the common units and a scoped
// change of the process's UTC offset.
#pragma once

#include <cstdint>

#include "base/datetime/special_value.h"
#include "base/datetime/utc_offset.h"

namespace ovra::datetime_test {

constexpr int64_t kSecond = detail::kMicrosPerSecond;
constexpr int64_t kMinute = detail::kMicrosPerMinute;
constexpr int64_t kHour = detail::kMicrosPerHour;

// Sets the UTC offset for its lifetime and puts the previous one back.
class UtcOffsetScope {
public:
    explicit UtcOffsetScope(int64_t offset) : saved_(detail::UTCOffsetTicks()) {
        SetUTCOffset(TimeDelta(offset));
    }
    ~UtcOffsetScope() { SetUTCOffset(TimeDelta(saved_)); }

private:
    int64_t saved_;
};

}  // namespace ovra::datetime_test
