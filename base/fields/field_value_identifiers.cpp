// The value objects of identifiers and flag sets: TriFlags (type 12), FlagsMask (13), UUID
// (34) and ObjectId (48).
#include <boost/functional/hash.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <istream>
#include <ostream>

#include "base/fields/field_value_impl.h"
#include "base/text/destringify.h"
#include "base/text/error_log.h"
#include "base/text/stringify.h"
#include "base/values/uuid.h"

namespace ovra {

// Supplies the content operations that the common FieldValue bodies call for four identifier-like
// types. For text, FieldValue deals with null first, then calls Parse and stores the result once
// it has succeeded and the value proved writable; ToText is reached only for a present value.
// Equal and Hash must agree within each type, or equal values would land in different hash
// buckets. Flags alone change what setting null means, and masks alone refuse an order. The
// explicit instantiations at the end turn each specialisation into linkable code.
template <>
struct FieldContent<TriFlags> {
    static TriFlags Default() { return TriFlags(); }
    static TriFlags NarrowStart() { return TriFlags(); }
    static std::wstring ToText(const TriFlags& value) { return ToWString(value); }
    static TriFlags Parse(const StringView& text) {
        // The null text does not get here; FromString sends it to SetNull, which ends in SetNullOf
        // below.
        return detail::DeStringifyChecked<TriFlags>(text);
    }
    static void Write(std::ostream& out, const TriFlags& value) { out << value; }
    static void ReadNarrow(std::istream& in, TriFlags& value) { in >> value; }
    static void ReadWide(std::wistream& in, TriFlags& value) { in >> value; }
    static bool Equal(const TriFlags& a, const TriFlags& b) { return a.Bits() == b.Bits(); }
    // Orders by the whole bit word as one number, the same word that Equal and Hash use, so
    // neither flag is less exactly when both are equal.
    static bool Less(const TriFlags& a, const TriFlags& b) { return a.Bits() < b.Bits(); }
    static std::size_t Hash(const TriFlags& value) { return boost::hash<uint64_t>()(value.Bits()); }

    // Setting flags null makes every flag undetermined and leaves a value in place: a value
    // that had one keeps one, a not-set value gets one, a null value stays null.
    static void SetNullOf(FieldValue<TriFlags>& value) {
        // Makes no checks of its own: FromString calls CheckMayBeSetNull before it gets here.
        value.content_ = TriFlags();
        // Clears this one bit and leaves the rest of the state, including the null bit, as it was.
        value.state_ &= ~field_state::kNotSet;
    }
};

template <>
struct FieldContent<FlagsMask> {
    static FlagsMask Default() { return FlagsMask(); }
    static FlagsMask NarrowStart() { return FlagsMask(); }
    static std::wstring ToText(const FlagsMask& value) { return ToWString(value); }
    static FlagsMask Parse(const StringView& text) {
        return detail::WithDeStringifyErrors([&] {
            // The mask's own FromString fills an object in place. Parsing into a local one keeps a
            // failed text from changing the field's content.
            FlagsMask mask;
            // Copies exactly size() characters, since a view need not end in a terminating zero.
            mask.FromString(std::wstring(text.data(), text.size()));
            return mask;
        });
    }
    static void Write(std::ostream& out, const FlagsMask& value) { out << value; }
    static void ReadNarrow(std::istream& in, FlagsMask& value) { in >> value; }
    static void ReadWide(std::wistream& in, FlagsMask& value) { in >> value; }
    static bool Equal(const FlagsMask& a, const FlagsMask& b) { return a == b; }
    // IsLess makes no state check before calling this, so comparing masks throws even when both
    // values are null.
    static bool Less(const FlagsMask&, const FlagsMask&) {
        detail::ThrowInternalError(L"No comparison supported for this field type");
    }
    // Equal masks have equal texts.
    static std::size_t Hash(const FlagsMask& value) {
        return std::hash<std::wstring>()(value.ToString());
    }
};

// Relies on the operators from boost/uuid/uuid_io.hpp for the streams, and on this project's own
// functions for the text.
template <>
struct FieldContent<boost::uuids::uuid> {
    // The empty braces matter: they value-initialise the UUID, so its bytes are defined and two
    // default contents compare equal.
    static boost::uuids::uuid Default() { return boost::uuids::uuid{}; }
    static boost::uuids::uuid NarrowStart() { return boost::uuids::uuid{}; }
    static std::wstring ToText(const boost::uuids::uuid& value) {
        // Sixteen bytes give 32 hexadecimal digits and four hyphens, 36 characters in all.
        return UUIDToStringWithHyphen(value);
    }
    static boost::uuids::uuid Parse(const StringView& text) {
        return detail::WithDeStringifyErrors([&] { return UUIDFromString(text); });
    }
    static void Write(std::ostream& out, const boost::uuids::uuid& value) { out << value; }
    static void ReadNarrow(std::istream& in, boost::uuids::uuid& value) { in >> value; }
    static void ReadWide(std::wistream& in, boost::uuids::uuid& value) { in >> value; }
    static bool Equal(const boost::uuids::uuid& a, const boost::uuids::uuid& b) { return a == b; }
    // Byte by byte as unsigned bytes, the order of memcmp.
    static bool Less(const boost::uuids::uuid& a, const boost::uuids::uuid& b) { return a < b; }
    static std::size_t Hash(const boost::uuids::uuid& value) {
        return boost::uuids::hash_value(value);
    }
};

// An ObjectId is a name with an optional number, and the hash has to cover both parts.
template <>
struct FieldContent<ObjectId> {
    static ObjectId Default() { return ObjectId(); }
    static ObjectId NarrowStart() { return ObjectId(); }
    static std::wstring ToText(const ObjectId& value) { return ToWString(value); }
    static ObjectId Parse(const StringView& text) {
        return detail::DeStringifyChecked<ObjectId>(text);
    }
    static void Write(std::ostream& out, const ObjectId& value) { out << value; }
    static void ReadNarrow(std::istream& in, ObjectId& value) { in >> value; }
    static void ReadWide(std::wistream& in, ObjectId& value) { in >> value; }
    static bool Equal(const ObjectId& a, const ObjectId& b) { return a == b; }
    static bool Less(const ObjectId& a, const ObjectId& b) { return a < b; }
    static std::size_t Hash(const ObjectId& value) {
        std::size_t seed = std::hash<std::wstring>()(value.Name());
        // Tests the optional before dereferencing it; an absent number contributes 0.
        boost::hash_combine(seed, value.Number() ? *value.Number() : 0L);
        // Tells an absent number from a present 0. Both have just added 0L to the seed, and only
        // this flag, false or true, sets them apart.
        boost::hash_combine(seed, value.Number().has_value());
        return seed;
    }
};

// Instantiated last, when the specialisations are complete; the optional bodies such as SetNullOf
// are looked up at this point.
template class FieldValue<TriFlags>;
template class FieldValue<FlagsMask>;
template class FieldValue<boost::uuids::uuid>;
template class FieldValue<ObjectId>;

}  // namespace ovra
