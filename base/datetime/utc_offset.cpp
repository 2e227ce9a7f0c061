#include "base/datetime/utc_offset.h"

#include <cstdlib>
#include <ctime>
#include <cwchar>
#include <stdexcept>

#include "base/datetime/boost_conversions.h"
#include "base/datetime/calendar.h"
#include "base/datetime/special_value.h"

namespace ovra {

namespace {

struct OffsetState {
    int64_t offset = 0;
    int32_t minutes = 0;
    wchar_t shortText[6] = L"+00";
    wchar_t longText[7] = L"+00:00";
};

OffsetState g_offset;

// Formats into a scratch buffer and keeps what fits the text's room (with terminator).
template <size_t N>
void Print(wchar_t (&target)[N], const wchar_t* format, wint_t sign, long long hours, int minutes) {
    wchar_t scratch[32];
    std::swprintf(scratch, 32, format, sign, hours, minutes);
    std::wcsncpy(target, scratch, N - 1);
    target[N - 1] = L'\0';
}

// The sign is the offset's own: an offset of less than an hour west of UTC has no sign in
// its hours, and written "+00:30" it would read back as east.
void SetTexts(bool west, long long hours, int minutes) {
    const wint_t sign = west && (hours != 0 || minutes != 0) ? L'-' : L'+';
    if (minutes == 0) {
        Print(g_offset.shortText, L"%lc%02lld", sign, hours, 0);
    } else {
        Print(g_offset.shortText, L"%lc%02lld%02d", sign, hours, minutes);
    }
    Print(g_offset.longText, L"%lc%02lld:%02d", sign, hours, minutes);
}

int64_t TicksOf(const std::tm& t) {
    const int64_t day = detail::DayNumberOf(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return day * detail::kMicrosPerDay +
           (t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec) * detail::kMicrosPerSecond;
}

// Local time minus UTC at this moment, by the C library's zone rules.
int64_t SystemOffset() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    if (!gmtime_r(&now, &utc))
        throw std::runtime_error("could not convert calendar time to UTC time");
    if (now < 0) throw std::out_of_range("Cannot convert dates prior to Jan 1, 1970");
    std::tm local{};
    if (!localtime_r(&now, &local))
        throw std::runtime_error("could not convert calendar time to local time");
    return detail::SpecialSub(TicksOf(local), TicksOf(utc));
}

// Runs before ordinary static objects, so that a static initialiser elsewhere that reads the
// clock already gets local time.
struct OffsetInitializer {
    OffsetInitializer() { SetUTCOffset(TimeDelta(SystemOffset())); }
};
__attribute__((init_priority(201))) OffsetInitializer g_initializer;

}  // namespace

int UTCOffsetInMinutes() { return g_offset.minutes; }

int UTCDifference() { return static_cast<int>(g_offset.offset / detail::kMicrosPerHour); }

boost::posix_time::time_duration UTCOffsetPosix() {
    return detail::ToBoostDuration(g_offset.offset);
}

boost::posix_time::time_duration UTCOffset() { return UTCOffsetPosix(); }

StringView UTCOffsetStr() { return StringView(g_offset.shortText); }

StringView UTCOffsetStrWithMinutes() { return StringView(g_offset.longText); }

void SetUTCDifference(int hours) {
    g_offset.offset = int64_t{hours} * detail::kMicrosPerHour;
    g_offset.minutes = hours * 60;
    SetTexts(hours < 0, std::llabs(hours), 0);
}

void SetUTCOffset(const TimeDelta& offset) {
    const int64_t v = offset.TotalMicroseconds();
    g_offset.offset = v;
    g_offset.minutes = static_cast<int32_t>(v / detail::kMicrosPerMinute);
    const long long totalMinutes = std::llabs(v / detail::kMicrosPerMinute);
    SetTexts(v < 0, totalMinutes / 60, static_cast<int>(totalMinutes % 60));
}

namespace detail {

int64_t UTCOffsetTicks() { return g_offset.offset; }

}  // namespace detail
}  // namespace ovra
