// The value objects of nested records (type 20) and navigations (type 53). A record value
// shares its record with every value assigned from it; it is never set from text, and its
// stream reads read nothing. A navigation has an empty text and carries nothing in streams.
#include <istream>
#include <ostream>

#include "base/fields/field_value_impl.h"
#include "base/records/record.h"
#include "base/records/record_text.h"
#include "base/text/error_log.h"
#include "base/text/stream_operators.h"

namespace ovra {
namespace {

[[noreturn]] void ThrowNoComparison() {
    detail::ThrowInternalError(L"No comparison supported for this field type");
}

}  // namespace

using SharedRecord = std::shared_ptr<Record>;

template <>
struct FieldContent<SharedRecord> {
    static SharedRecord Default() { return SharedRecord(); }
    static std::wstring ToText(const SharedRecord& value) {
        return value ? value->ToString() : std::wstring(L"null");
    }
    // The same object, or two objects with equal fields.
    static bool Equal(const SharedRecord& a, const SharedRecord& b) {
        if (a == b) return true;
        if (!a || !b) return false;
        return *a == *b;
    }
    // Object identity, not equal contents.
    static bool SameValue(const SharedRecord& a, const SharedRecord& b) { return a == b; }
    static bool Less(const SharedRecord&, const SharedRecord&) { ThrowNoComparison(); }
    // Records with equal fields may be different objects: only the field count is hashed,
    // which equal records share.
    static std::size_t Hash(const SharedRecord& value) { return value ? value->Count() + 1 : 0; }

    static void FromStringOf(FieldValue<SharedRecord>&, const StringView&) {
        detail::ThrowInternalError(L"Метод FieldValue<Record>::FromString запрещен.");
    }
    static std::streamoff WriteToOf(const FieldValue<SharedRecord>& value, std::ostream& out) {
        const auto start = out.tellp();
        value.CheckHasValue();
        out << value.content_;
        return out.tellp() - start;
    }
    // Nothing is read: the value is present and empty.
    static void ReadNarrowOf(FieldValue<SharedRecord>& value, std::istream&) {
        value.CheckWritable();
        value.MarkPresent();
        value.content_.reset();
    }
    // Nothing is read: the value is present and keeps its record.
    static void ReadWideOf(FieldValue<SharedRecord>& value, std::wistream&) {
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
    static bool Less(const dbi::Navigation&, const dbi::Navigation&) { ThrowNoComparison(); }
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

template class FieldValue<SharedRecord>;
template class FieldValue<dbi::Navigation>;

}  // namespace ovra
