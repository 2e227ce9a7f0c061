// The value objects of dates and times: Date (type 15), Time (16), DateTime (17) and
// TimeInterval (57).
#include <boost/functional/hash.hpp>
#include <istream>
#include <ostream>

#include "base/datetime/date_time_parse.h"
#include "base/datetime/date_time_stringify.h"
#include "base/fields/field_value_impl.h"
#include "base/text/destringify.h"
#include "base/text/stringify.h"

namespace ovra {
namespace {

// Stream operators, ==, < and the text of the date and time types.
template <class T>
struct DateContent {
    static void Write(std::ostream& out, const T& value) { out << value; }
    // Fills a temporary made by NarrowStart; FieldValue checks for write access and stores it only
    // afterwards, so a read-only value is never touched.
    static void ReadNarrow(std::istream& in, T& value) { in >> value; }
    // Gets the stored content itself, after FieldValue has checked write access and marked the
    // value present. There is no temporary here.
    static void ReadWide(std::wistream& in, T& value) { in >> value; }
    static bool Equal(const T& a, const T& b) { return a == b; }
    // IsLess calls this on the contents without looking at the states.
    static bool Less(const T& a, const T& b) { return a < b; }
};

}  // namespace

// Defines none of the optional bodies such as FromStringOf, so FieldValue<Date> runs the common
// ones throughout. The same holds for the three specialisations below.
template <>
struct FieldContent<Date> : DateContent<Date> {
    // A value built from a state alone holds this marker, so no real date stands behind a null.
    static Date Default() { return Date::NotADateTime(); }
    static Date NarrowStart() { return Default(); }
    static std::wstring ToText(const Date& value) { return ToWString(value); }
    static Date Parse(const StringView& text) {
        // The wrapper makes parser failures surface as DeStringifyError. FromString has already
        // handled the null text, and it changes the value only after this returns.
        return detail::WithDeStringifyErrors(
            [&] { return ParseDate(text, StringView(), DateDefaults{}); });
    }
    static std::size_t Hash(const Date& value) {
        // One number stands for the whole date, so equal dates hash alike.
        return boost::hash<uint32_t>()(value.DayNumber());
    }
};

template <>
struct FieldContent<Time> : DateContent<Time> {
    // Time starts from its default-constructed value, where Date and DateTime use a not-a-date
    // marker.
    static Time Default() { return Time(); }
    static Time NarrowStart() { return Time(); }
    static std::wstring ToText(const Time& value) { return ToWString(value); }
    static Time Parse(const StringView& text) {
        return detail::WithDeStringifyErrors(
            [&] { return ParseTime(text, StringView(), TimeDefaults{}); });
    }
    static std::size_t Hash(const Time& value) {
        return boost::hash<int64_t>()(value.TotalMicroseconds());
    }
};

template <>
struct FieldContent<DateTime> : DateContent<DateTime> {
    static DateTime Default() { return DateTime::NotADateTime(); }
    static DateTime NarrowStart() { return Default(); }
    static std::wstring ToText(const DateTime& value) { return ToWString(value); }
    static DateTime Parse(const StringView& text) {
        return detail::WithDeStringifyErrors(
            [&] { return ParseDateTime(text, StringView(), DateTimeDefaults{}); });
    }
    // Hashes the full tick count, so date and time of day both take part.
    static std::size_t Hash(const DateTime& value) { return boost::hash<int64_t>()(value.Ticks()); }
};

template <>
struct FieldContent<TimeInterval> : DateContent<TimeInterval> {
    static TimeInterval Default() { return TimeInterval(); }
    static TimeInterval NarrowStart() { return TimeInterval(); }
    static std::wstring ToText(const TimeInterval& value) { return value.ToString(); }
    static TimeInterval Parse(const StringView& text) {
        // Text is read in the ISO 8601 form, where 90 minutes is PT1H30M.
        return detail::WithDeStringifyErrors(
            [&] { return TimeInterval::FromString(text, false, IntervalStringFormat::Iso8601); });
    }
    static std::size_t Hash(const TimeInterval& value) {
        // Needs 64 bits: 90 minutes are already 5400000000 microseconds, more than a 32-bit number
        // holds.
        return boost::hash<int64_t>()(value.TotalMicroseconds());
    }
};

// The instantiations must follow the specialisations above, because the bodies from
// field_value_impl.h call FieldContent<T>. They emit the code here, so other sources can link to
// it without including that header.
template class FieldValue<Date>;
template class FieldValue<Time>;
template class FieldValue<DateTime>;
template class FieldValue<TimeInterval>;

}  // namespace ovra
