// The value objects of numbers and small tagged numbers: void* (type 0), bool (1), long
// (3-6), double (7, 8), Decimal (9), EnumInfo (14) and LinkInfo (23).
#include <functional>
#include <istream>
#include <ostream>

#include "base/fields/field_value_impl.h"
#include "base/text/destringify.h"
#include "base/text/error_log.h"
#include "base/text/stringify.h"
#include "base/values/decimal_text.h"

namespace ovra {
namespace {

// The members that the plain copyable numbers share: standard streams, == and <.
template <class T>
struct PlainContent {
    // Value-initialisation gives false, 0, 0.0 or a null pointer, where a plain declaration of a
    // built-in type would leave the content undefined.
    static T Default() { return T{}; }
    static T NarrowStart() { return T{}; }
    static void Write(std::ostream& out, const T& value) { out << value; }
    static void ReadNarrow(std::istream& in, T& value) { in >> value; }
    // Writes straight into the stored content, after the value has been marked present; the narrow
    // read goes through a temporary.
    static void ReadWide(std::wistream& in, T& value) { in >> value; }
    static bool Equal(const T& a, const T& b) { return a == b; }
    static bool Less(const T& a, const T& b) { return a < b; }
    // Must agree with Equal. Specialisations that replace one of the two below have to keep the
    // pair consistent.
    static std::size_t Hash(const T& value) { return std::hash<T>()(value); }
    static std::wstring ToText(const T& value) { return ToWString(value); }
    // The checked conversion reports a bad text as DeStringifyError before FieldValue changes
    // anything.
    static T Parse(const StringView& text) { return detail::DeStringifyChecked<T>(text); }
};

}  // namespace

// Inherits everything. The specialisations below replace single members by hiding the base's
// static ones; FieldValue names FieldContent<T> directly, so the choice is made at compile time.
template <>
struct FieldContent<bool> : PlainContent<bool> {};

template <>
struct FieldContent<long> : PlainContent<long> {};

template <>
struct FieldContent<double> : PlainContent<double> {
    // Equal treats 0.0 and -0.0 as the same number, so they must share a hash; HashDouble returns
    // 0 for both.
    static std::size_t Hash(double value) { return HashDouble(value); }
};

template <>
struct FieldContent<void*> : PlainContent<void*> {
    static void Write(std::ostream& out, void* value) { out << static_cast<const void*>(value); }
    // Hides the base's < so that pointers are never ordered by address; IsLess throws instead.
    static bool Less(void*, void*) { detail::ThrowNoComparison(); }
};

// Behaves as the int it converts to. Equality, order, hash and text all go through that one
// number, which keeps them consistent with each other.
template <>
struct FieldContent<EnumInfo> : PlainContent<EnumInfo> {
    // Extracts into the int inside the object through a reference, so the digits land in the
    // content without a second assignment.
    static void ReadWide(std::wistream& in, EnumInfo& value) { in >> static_cast<int&>(value); }
    static bool Equal(const EnumInfo& a, const EnumInfo& b) {
        return static_cast<int>(a) == static_cast<int>(b);
    }
    static bool Less(const EnumInfo& a, const EnumInfo& b) {
        return static_cast<int>(a) < static_cast<int>(b);
    }
    static std::size_t Hash(const EnumInfo& value) { return std::hash<int>()(value); }
    // The text is the bare number: a value of 5 reads "5", which Parse takes back.
    static std::wstring ToText(const EnumInfo& value) { return ToWString(static_cast<int>(value)); }
    // Read as a 64-bit number, then narrowed: out of the int range is a DeStringifyError.
    static EnumInfo Parse(const StringView& text) {
        return EnumInfo(detail::DeStringifyImpl<int>(text));
    }
};

// The same scheme as EnumInfo, with long as the underlying number.
template <>
struct FieldContent<LinkInfo> : PlainContent<LinkInfo> {
    static void ReadWide(std::wistream& in, LinkInfo& value) { in >> static_cast<long&>(value); }
    static bool Equal(const LinkInfo& a, const LinkInfo& b) {
        return static_cast<long>(a) == static_cast<long>(b);
    }
    static bool Less(const LinkInfo& a, const LinkInfo& b) {
        return static_cast<long>(a) < static_cast<long>(b);
    }
    static std::size_t Hash(const LinkInfo& value) { return std::hash<long>()(value); }
    static std::wstring ToText(const LinkInfo& value) {
        return ToWString(static_cast<long>(value));
    }
    static LinkInfo Parse(const StringView& text) {
        // Uses the checked conversion directly, as the target is long and needs no narrowing to
        // int.
        return LinkInfo(detail::DeStringifyChecked<long>(text));
    }
};

// Replaces the creation, hash and text of the base and brings its own FromStringOf, which
// FieldValue<Decimal>::FromString then calls in place of the common body.
template <>
struct FieldContent<Decimal> : PlainContent<Decimal> {
    // Starts with a precision of 2 rather than from T{}; a narrow read begins with the same
    // precision.
    static Decimal Default() { return Decimal(Decimal::DecimalPrecision(2)); }
    static Decimal NarrowStart() { return Default(); }
    static std::size_t Hash(const Decimal& value) { return value.Hash(); }
    // Converts a temporary copy, so the stored decimal stays out of the conversion.
    static std::wstring ToText(const Decimal& value) { return ToWString(Decimal(value)); }

    // A decimal parses in place, keeping its own precision rules; a refused text leaves the
    // value present with its former content and raises the decimal's own error.
    static void FromStringOf(FieldValue<Decimal>& value, const StringView& text) {
        if (IsNullText(text)) {
            // Has to come before SetNull, so that a value which may not be null is refused while
            // still unchanged.
            value.CheckMayBeSetNull();
            value.SetNull();
            return;
        }
        // The common body parses first and checks afterwards. Here From writes into the stored
        // content, so write access must be checked before it runs.
        value.CheckWritable();
        value.MarkPresent();
        value.content_.From(text);
    }
};

// Type codes that share a content type, such as 3 to 6 with long, share one instance, so there are
// fewer instances than codes.
template class FieldValue<void*>;
template class FieldValue<bool>;
template class FieldValue<long>;
template class FieldValue<double>;
template class FieldValue<Decimal>;
template class FieldValue<EnumInfo>;
template class FieldValue<LinkInfo>;

}  // namespace ovra
