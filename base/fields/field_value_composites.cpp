// The value objects of composite values: dynamic values (type 56), RPC files (51), sorting
// lists (52) and navigation results (59). Files and sorting lists refuse text; sorting
// lists and navigation results neither write nor read stream content.
#include <boost/functional/hash.hpp>
#include <istream>
#include <ostream>

#include "base/fields/field_value_impl.h"
#include "base/text/destringify.h"
#include "base/text/error_log.h"
#include "base/text/stringify.h"

namespace ovra {
namespace {

// The common parts of the values whose text and streams carry nothing: "null" sets null,
// any other text or stream read leaves the type's default or the value as it was.
template <class T>
struct HollowContent {
    static T Default() { return T(); }
    static bool Less(const T&, const T&) { detail::ThrowNoComparison(); }
    static std::streamoff WriteToOf(const FieldValue<T>& value, std::ostream&) {
        if (!value.HasValue())
            detail::ThrowError<FieldReadNullException>(L"Чтение значения из пустого поля!");
        return 0;
    }
    static void ReadWideOf(FieldValue<T>& value, std::wistream&) { value.BeginWrite(); }
};

}  // namespace

template <>
struct FieldContent<AnyValue> {
    static AnyValue Default() { return AnyValue(); }
    static std::wstring ToText(const AnyValue& value) { return ToWString(value); }
    static AnyValue Parse(const StringView& text) {
        return detail::DeStringifyChecked<AnyValue>(text);
    }
    static void Write(std::ostream& out, const AnyValue& value) { out << value; }
    static AnyValue NarrowStart() { return AnyValue(); }
    static void ReadNarrow(std::istream& in, AnyValue& value) { in >> value; }
    static void ReadWide(std::wistream& in, AnyValue& value) { in >> value; }
    static bool Equal(const AnyValue& a, const AnyValue& b) { return a == b; }
    static bool Less(const AnyValue& a, const AnyValue& b) { return a < b; }
    // Integers equal floating values of the same number, and containers compare by content:
    // only texts are told apart, which keeps equal values in one bucket.
    static std::size_t Hash(const AnyValue& value) {
        if (value.GetType() == AnyValue::Text) return std::hash<std::wstring>()(value.TextRef());
        return 0;
    }
};

template <>
struct FieldContent<RpcFile> {
    static RpcFile Default() { return RpcFile(); }
    static std::wstring ToText(const RpcFile& value) {
        return value.ToString(Encoding::Windows1251);
    }
    static void Write(std::ostream& out, const RpcFile& value) { out << value; }
    static RpcFile NarrowStart() { return RpcFile(); }
    static void ReadNarrow(std::istream& in, RpcFile& value) { in >> value; }
    static void ReadWide(std::wistream& in, RpcFile& value) { in >> value; }
    static bool Equal(const RpcFile& a, const RpcFile& b) { return a.Equal(b); }
    static bool Less(const RpcFile&, const RpcFile&) { detail::ThrowNoComparison(); }
    static std::size_t Hash(const RpcFile& value) {
        std::size_t seed = std::hash<std::wstring>()(value.Name());
        boost::hash_combine(seed, value.Size());
        return seed;
    }
    static void FromStringOf(FieldValue<RpcFile>&, const StringView&) {
        detail::ThrowInternalError(L"Метод FieldValue<RpcFile>::FromString запрещен.");
    }
};

using SortingList = std::vector<dbi::ColumnSortParameters>;

template <>
struct FieldContent<SortingList> : HollowContent<SortingList> {
    static std::wstring ToText(const SortingList& value) { return ToWString(value); }
    // Entry by entry on the two flags; the column names take no part.
    static bool Equal(const SortingList& a, const SortingList& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i].o != b[i].o || a[i].l != b[i].l) return false;
        return true;
    }
    static std::size_t Hash(const SortingList& value) {
        std::size_t seed = value.size();
        for (const auto& entry : value) {
            boost::hash_combine(seed, entry.o);
            boost::hash_combine(seed, entry.l);
        }
        return seed;
    }
    static void FromStringOf(FieldValue<SortingList>&, const StringView&) {
        detail::ThrowInternalError(L"Метод FieldValue<SortingList>::FromString запрещен.");
    }
    // Nothing is read; the list is emptied.
    static void ReadNarrowOf(FieldValue<SortingList>& value, std::istream&) {
        value.Store(SortingList());
    }
};

template <>
struct FieldContent<dbi::NavigationResult> : HollowContent<dbi::NavigationResult> {
    static std::wstring ToText(const dbi::NavigationResult&) { return std::wstring(); }
    // The text is not interpreted: any text but "null" stores a default result.
    static dbi::NavigationResult Parse(const StringView&) { return dbi::NavigationResult(); }
    static bool Equal(const dbi::NavigationResult& a, const dbi::NavigationResult& b) {
        return a == b;
    }
    static std::size_t Hash(const dbi::NavigationResult&) { return 0; }
    static void ReadNarrowOf(FieldValue<dbi::NavigationResult>& value, std::istream&) {
        value.Store(dbi::NavigationResult());
    }
};

template class FieldValue<AnyValue>;
template class FieldValue<RpcFile>;
template class FieldValue<SortingList>;
template class FieldValue<dbi::NavigationResult>;

}  // namespace ovra
