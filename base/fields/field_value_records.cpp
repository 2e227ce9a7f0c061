// The value objects of nested records (type 20), record sets (type 21) and navigations (type
// 53). A record or record-set value shares its object with every value assigned from it; it
// is never set from text, and its stream reads read nothing. A navigation has an empty text and
// carries nothing in streams.
#include <istream>
#include <ostream>

#include "base/fields/field_value_impl.h"
#include "base/records/record.h"
#include "base/records/record_text.h"
#include "base/recordset/record_set.h"
#include "base/recordset/record_set_text.h"
#include "base/text/error_log.h"
#include "base/text/stream_operators.h"

namespace ovra {
// What sets a record value (20) apart from a record-set value (21): the name in the refusal
// of text input and what is hashed.
template <class R>
struct SharedObjectTraits;

template <>
struct SharedObjectTraits<Record> {
    static constexpr const wchar_t* kFromStringRefusal =
        L"Метод FieldValue<Record>::FromString запрещен.";
    // Records with equal fields may be different objects: only the field count is hashed,
    // which equal records share.
    static std::size_t Size(const Record& record) { return record.Count(); }
};

template <>
struct SharedObjectTraits<RecordSet> {
    static constexpr const wchar_t* kFromStringRefusal =
        L"Метод FieldValue<RecordSet>::FromString запрещен.";
    // Equal record sets have equal rows, hence the same row count.
    static std::size_t Size(const RecordSet& set) { return set.Size(); }
};

// Record and record-set values share their object with every value assigned from them.
template <class R>
struct FieldContent<std::shared_ptr<R>> {
    using Shared = std::shared_ptr<R>;

    static Shared Default() { return Shared(); }
    static std::wstring ToText(const Shared& value) {
        return value ? value->ToString() : std::wstring(L"null");
    }
    // The same object, or two objects with equal contents.
    static bool Equal(const Shared& a, const Shared& b) {
        if (a == b) return true;
        if (!a || !b) return false;
        return *a == *b;
    }
    // Object identity, not equal contents.
    static bool SameValue(const Shared& a, const Shared& b) { return a == b; }
    static bool Less(const Shared&, const Shared&) { detail::ThrowNoComparison(); }
    static std::size_t Hash(const Shared& value) {
        return value ? SharedObjectTraits<R>::Size(*value) + 1 : 0;
    }

    static void FromStringOf(FieldValue<Shared>&, const StringView&) {
        detail::ThrowInternalError(SharedObjectTraits<R>::kFromStringRefusal);
    }
    static std::streamoff WriteToOf(const FieldValue<Shared>& value, std::ostream& out) {
        const auto start = out.tellp();
        value.CheckHasValue();
        out << value.content_;
        return out.tellp() - start;
    }
    // Nothing is read: the value is present and empty.
    static void ReadNarrowOf(FieldValue<Shared>& value, std::istream&) {
        value.CheckWritable();
        value.MarkPresent();
        value.content_.reset();
    }
    // Nothing is read: the value is present and keeps its object.
    static void ReadWideOf(FieldValue<Shared>& value, std::wistream&) {
        value.CheckWritable();
        value.MarkPresent();
    }
};

template <>
struct FieldContent<dbi::Navigation> {
    static dbi::Navigation Default() { return dbi::Navigation(); }
    static std::wstring ToText(const dbi::Navigation&) { return std::wstring(); }
    // The text is not interpreted: any text but "null" stores a default navigation.
    static dbi::Navigation Parse(const StringView&) { return dbi::Navigation(); }
    static bool Equal(const dbi::Navigation& a, const dbi::Navigation& b) { return a == b; }
    static bool Less(const dbi::Navigation&, const dbi::Navigation&) {
        detail::ThrowNoComparison();
    }
    static std::size_t Hash(const dbi::Navigation& value) {
        return static_cast<std::size_t>(value.Type());
    }
    static std::streamoff WriteToOf(const FieldValue<dbi::Navigation>& value, std::ostream&) {
        value.CheckHasValue();
        return 0;
    }
    static void ReadNarrowOf(FieldValue<dbi::Navigation>& value, std::istream&) {
        value.Store(dbi::Navigation());
    }
    static void ReadWideOf(FieldValue<dbi::Navigation>& value, std::wistream&) {
        value.CheckWritable();
        value.MarkPresent();
    }
};

template class FieldValue<std::shared_ptr<Record>>;
template class FieldValue<std::shared_ptr<RecordSet>>;
template class FieldValue<dbi::Navigation>;

}  // namespace ovra
