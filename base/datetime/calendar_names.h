// Days of the week and months with their English short names, both ways.
//
//   ovra::DayOfWeekToString(ovra::DayOfWeek(2));          // L"Tue"
//   ovra::MonthNameFromString(ovra::StringView(L"MAR"));  // 3
//
// Unknown values print as "Unknown"; unknown texts give the invalid month -1.
#pragma once

#include <cstdint>

#include "base/text/string_view.h"

namespace ovra {

enum TypeDayOfWeek : uint8_t {
    Sunday = 0,
    Monday = 1,
    Tuesday = 2,
    Wednesday = 3,
    Thursday = 4,
    Friday = 5,
    Saturday = 6,
    InvalidDayOfWeek = 255
};

// A day of the week, 0 (Sunday) to 6 (Saturday), or 255 for an invalid or unknown day.
class DayOfWeek {
public:
    DayOfWeek() = default;
    DayOfWeek(TypeDayOfWeek value) : value_(value) {}
    // Values outside 0..6 give the invalid day.
    DayOfWeek(int value)
        : value_(static_cast<unsigned>(value) < 7 ? static_cast<TypeDayOfWeek>(value)
                                                  : InvalidDayOfWeek) {}

    TypeDayOfWeek ToEnumValue() const { return value_; }
    int ToIntValue() const { return value_; }
    operator int() const { return value_; }

private:
    TypeDayOfWeek value_ = InvalidDayOfWeek;
};

// A month, 1 (January) to 12 (December); -1 (and anything else) is invalid.
class MonthName {
public:
    enum Value : int32_t {
        Invalid = -1,
        January = 1,
        February,
        March,
        April,
        May,
        June,
        July,
        August,
        September,
        October,
        November,
        December
    };

    MonthName() = default;
    MonthName(Value value) : value_(value) {}
    // Stored unchanged: a number outside 1..12 is an invalid month.
    MonthName(int value) : value_(static_cast<Value>(value)) {}

    Value ToEnumValue() const { return value_; }
    int ToIntValue() const { return value_; }
    operator int() const { return value_; }
    bool IsValid() const { return value_ >= 1 && value_ <= 12; }

private:
    Value value_ = Invalid;
};

// "Sun".."Sat" for 0..6, "Unknown" otherwise; the view is of a constant text.
StringView DayOfWeekToString(DayOfWeek day);
// "Jan".."Dec" for 1..12, "Unknown" otherwise.
StringView MonthNameToString(MonthName month);
// Exact, case-sensitive: "Jan".."Dec" and "JAN".."DEC" give 1..12; any other text -1.
MonthName MonthNameFromString(const StringView& text);
MonthName MonthNameFromString(const BinaryStringView& text);

}  // namespace ovra
