// The value objects of arrays: OptArray of long (types 36, 38, 39), std::wstring (37), bool
// (40), Decimal (41), UUID (42), Date (43), Time (44), DateTime (45), double (46, 47) and
// TimeInterval (58). Their text is the comma-separated list of ovra::OptArray, "null" for an
// absent element; only they sort.
#include <algorithm>
#include <boost/functional/hash.hpp>
#include <boost/uuid/uuid.hpp>
#include <cmath>
#include <istream>
#include <ostream>

#include "base/datetime/date_time_stringify.h"
#include "base/fields/field_value_impl.h"
#include "base/text/destringify.h"
#include "base/text/stream_operators.h"
#include "base/values/decimal_text.h"

namespace ovra {
namespace {

// Element order for comparisons: the element type's own "<".
template <class E>
bool ElementLess(const E& a, const E& b) {
    return a < b;
}

// Element order for sorting: a strict order also when NaN is present, which goes last.
template <class E>
bool SortLess(const E& a, const E& b) {
    if constexpr (std::is_floating_point_v<E>) {
        if (std::isnan(a)) return false;
        if (std::isnan(b)) return true;
    }
    return a < b;
}

std::size_t ElementHash(long value) { return boost::hash<long>()(value); }
std::size_t ElementHash(bool value) { return boost::hash<bool>()(value); }
std::size_t ElementHash(double value) { return HashDouble(value); }
std::size_t ElementHash(const std::wstring& value) { return std::hash<std::wstring>()(value); }
std::size_t ElementHash(const Decimal& value) { return value.Hash(); }
std::size_t ElementHash(const boost::uuids::uuid& value) { return boost::uuids::hash_value(value); }
std::size_t ElementHash(const Date& value) { return boost::hash<uint32_t>()(value.DayNumber()); }
std::size_t ElementHash(const Time& value) {
    return boost::hash<int64_t>()(value.TotalMicroseconds());
}
std::size_t ElementHash(const DateTime& value) { return boost::hash<int64_t>()(value.Ticks()); }
std::size_t ElementHash(const TimeInterval& value) {
    return boost::hash<int64_t>()(value.TotalMicroseconds());
}

template <class E>
using Base = std::vector<boost::optional<E>>;

}  // namespace

template <class E>
struct FieldContent<OptArray<E>> {
    using Array = OptArray<E>;

    static Array Default() { return Array(); }
    static Array NarrowStart() { return Array(); }
    static std::wstring ToText(const Array& value) { return ToWString(value); }
    static Array Parse(const StringView& text) { return detail::DeStringifyChecked<Array>(text); }
    static void Write(std::ostream& out, const Array& value) { out << value; }
    static void ReadNarrow(std::istream& in, Array& value) { in >> value; }
    static void ReadWide(std::wistream& in, Array& value) { in >> value; }

    // Same length; at each position both absent, or both present and equal.
    static bool Equal(const Array& a, const Array& b) {
        return static_cast<const Base<E>&>(a) == static_cast<const Base<E>&>(b);
    }

    // Lexicographic: an absent element before a present one, a proper prefix first.
    static bool Less(const Array& a, const Array& b) {
        const std::size_t common = std::min(a.size(), b.size());
        for (std::size_t i = 0; i < common; ++i) {
            const auto& mine = a[i];
            const auto& theirs = b[i];
            if (!mine && theirs) return true;
            if (mine && !theirs) return false;
            if (!mine) continue;
            if (ElementLess(*mine, *theirs)) return true;
            if (ElementLess(*theirs, *mine)) return false;
        }
        return a.size() < b.size();
    }

    static std::size_t Hash(const Array& value) {
        std::size_t seed = value.size();
        for (const auto& element : value) {
            boost::hash_combine(seed, element.has_value());
            if (element) boost::hash_combine(seed, ElementHash(*element));
        }
        return seed;
    }

    // Absent elements first, then ascending; the state word and the read-only bit are not
    // looked at; with `unique`, runs of equal elements keep their
    // first (a NaN equals nothing and stays).
    static void SortOf(FieldValue<Array>& field_value, bool unique) {
        Array& value = field_value.content_;
        std::sort(value.begin(), value.end(),
                  [](const boost::optional<E>& a, const boost::optional<E>& b) {
                      if (!a) return static_cast<bool>(b);
                      if (!b) return false;
                      return SortLess(*a, *b);
                  });
        if (unique) value.erase(std::unique(value.begin(), value.end()), value.end());
    }
};

#define OVRA_ARRAY_FIELD_VALUE(E) template class FieldValue<OptArray<E>>;

OVRA_ARRAY_FIELD_VALUE(long)
OVRA_ARRAY_FIELD_VALUE(std::wstring)
OVRA_ARRAY_FIELD_VALUE(bool)
OVRA_ARRAY_FIELD_VALUE(Decimal)
OVRA_ARRAY_FIELD_VALUE(boost::uuids::uuid)
OVRA_ARRAY_FIELD_VALUE(Date)
OVRA_ARRAY_FIELD_VALUE(Time)
OVRA_ARRAY_FIELD_VALUE(DateTime)
OVRA_ARRAY_FIELD_VALUE(double)
OVRA_ARRAY_FIELD_VALUE(TimeInterval)

#undef OVRA_ARRAY_FIELD_VALUE

}  // namespace ovra
