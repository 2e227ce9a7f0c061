// The value objects of binary data (type 18) and BLOB descriptions (type 19). Neither is
// set from text: binary data refuses it, and a description is emptied by it.
#include <boost/functional/hash.hpp>
#include <istream>
#include <ostream>
#include <string_view>

#include "base/fields/field_value_impl.h"
#include "base/text/error_log.h"
#include "base/text/stringify.h"

namespace ovra {
template <>
struct FieldContent<Binary> {
    static Binary Default() { return Binary(); }
    static std::wstring ToText(const Binary& value) { return ToWString(Binary(value)); }
    static void Write(std::ostream& out, const Binary& value) { value.WriteTo(out); }
    static bool Equal(const Binary& a, const Binary& b) { return a == b; }
    static bool Less(const Binary&, const Binary&) { detail::ThrowNoComparison(); }
    static std::size_t Hash(const Binary& value) {
        return std::hash<std::string_view>()(std::string_view(value.DataPtr(), value.Size()));
    }

    static void FromStringOf(FieldValue<Binary>&, const StringView&) {
        detail::ThrowInternalError(L"Метод FieldValue<Binary>::FromString запрещен.");
    }

    // Everything left in the stream is read before the write check.
    static void ReadNarrowOf(FieldValue<Binary>& value, std::istream& in) {
        Binary read;
        read.ReadFrom(in, 0);
        value.CheckWritable();
        value.MarkPresent();
        value.content_ = read;
    }

    static void ReadWideOf(FieldValue<Binary>& value, std::wistream& in) {
        value.CheckWritable();
        value.MarkPresent();
        in >> value.content_;
    }
};

template <>
struct FieldContent<BlobInfo> {
    static BlobInfo Default() { return BlobInfo(); }
    // The description itself is not shown.
    static std::wstring ToText(const BlobInfo&) { return L"BLOB"; }
    // Reads nothing from the text: a description set from text is empty.
    static BlobInfo Parse(const StringView&) { return BlobInfo(); }
    static void Write(std::ostream& out, const BlobInfo& value) { out << value; }
    static bool Equal(const BlobInfo& a, const BlobInfo& b) { return detail::BlobInfoEqual(a, b); }
    static bool Less(const BlobInfo&, const BlobInfo&) { detail::ThrowNoComparison(); }
    static std::size_t Hash(const BlobInfo& value) {
        std::size_t seed = std::hash<std::wstring>()(value.name);
        boost::hash_combine(seed, value.kind);
        boost::hash_combine(seed, value.size.has_value());
        boost::hash_combine(seed, value.size.value_or(0));
        boost::hash_combine(seed, value.location);
        boost::hash_combine(seed, value.note);
        return seed;
    }

    // Nothing is read from the stream; the description is emptied.
    static void ReadNarrowOf(FieldValue<BlobInfo>& value, std::istream&) {
        value.CheckWritable();
        value.MarkPresent();
        value.content_ = BlobInfo();
    }

    // Nothing is read from the stream; the description stays.
    static void ReadWideOf(FieldValue<BlobInfo>& value, std::wistream&) {
        value.CheckWritable();
        value.MarkPresent();
    }
};

template class FieldValue<Binary>;
template class FieldValue<BlobInfo>;

}  // namespace ovra
