// ovra::TriFlags, the value of a flags field: 32 flags, each true, false or not set, packed
// two bits per flag into one 64-bit word, so flags cost no allocation anywhere.
//
//   ovra::TriFlags f;
//   f.Set(0, true);
//   f.Set(31, false);
//   f.ToString();        // "+" followed by 30 "?" and "-"
//   f[5];                // boost::logic::indeterminate
//
// Two text forms: the fixed 32-character value text ("?" not set, "-" false, "+" true) and
// the dictionary text "[false,true,null]" whose items follow the entries of a field format's
// dictionary in ascending key order.
#pragma once

#include <boost/logic/tribool.hpp>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "base/config/bi_map.h"
#include "base/text/allocator.h"
#include "base/text/destringify.h"
#include "base/text/opt_array.h"
#include "base/text/string_view.h"
#include "base/text/stringify.h"

namespace ovra {

namespace bs {
class AbstractOStream;
class AbstractIStream;
template <class T>
struct BinarySerialization;
}  // namespace bs

class TriFlags {
public:
    static constexpr unsigned long kCount = 32;

    // The two-bit code of one flag.
    enum FlagValue : int { NotSet = 0, False = 1, True = 2 };

    // All flags not set.
    TriFlags() = default;
    // Element i gives flag i (empty: not set). More than 32 elements is an internal error.
    TriFlags(const OptArray<bool>& flags);
    void FromArray(const OptArray<bool>& flags);

    static FlagValue ToFlagValue(const boost::logic::tribool& value);

    // Flag indexes count modulo 32. A value outside the three codes is an internal error.
    void SetFlag(unsigned long index, FlagValue value);
    void Set(unsigned long index, const boost::logic::tribool& value);
    void Set(unsigned long index, bool value);
    // Both clear the flag to not set.
    void Set(unsigned long index, boost::logic::indeterminate_keyword_t);
    void Set(unsigned long index, std::nullptr_t);

    // Indeterminate for a flag not set.
    boost::logic::tribool operator[](unsigned long index) const;

    // Exactly 32 elements.
    OptArray<bool> ToArray() const;
    // Flags not set counted from flag 31 down to the highest one that is set: 0 to 32.
    unsigned long TrailingNullsCount() const;
    // Just past the highest flag that is set; 0 when none is.
    unsigned long FirstTrailingNullIndex() const;

    // The 32-character value text.
    std::wstring ToString() const;
    // Replaces the whole value with the 32-character text (characters after the 32nd are
    // ignored). A short text or another character raises DeStringifyError and leaves the
    // value unchanged.
    void FromString(const StringView& text);
    void FromString(const std::wstring& text);
    void FromString(const wchar_t* text) { FromString(StringView(text)); }

    // "[" + the flags of the dictionary's keys, in its order, as null/false/true + "]".
    std::wstring ToString(const BiMap<int, std::wstring>& dictionary) const;
    // Reads the dictionary text; a failure may leave the flags read before it set.
    void FromString(const std::wstring& text, const BiMap<int, std::wstring>& dictionary);

    // The packed word: flag i at bits 2i and 2i+1.
    uint64_t Bits() const { return bits_; }
    static TriFlags FromBits(uint64_t bits);

    bool operator==(const TriFlags& other) const { return bits_ == other.bits_; }
    bool operator!=(const TriFlags& other) const { return bits_ != other.bits_; }

private:
    int Code(unsigned long index) const;

    uint64_t bits_ = 0;
};

// The 32-character value text.
template <>
struct Stringify<TriFlags> {
    static void ToString(const Allocator<wchar_t>& out, const TriFlags& value);
    static void ToString(const Allocator<char>& out, const TriFlags& value);
};

// Parses the 32-character value text; its errors are the internal errors, unwrapped.
template <>
struct DeStringify<TriFlags> {
    static TriFlags FromString(const StringView& text);
    static TriFlags FromString(const BinaryStringView& text);
};

// "null" (indeterminate), "true" or "false".
template <>
struct Stringify<boost::logic::tribool> {
    static void ToString(const Allocator<wchar_t>& out, const boost::logic::tribool& value);
    static void ToString(const Allocator<char>& out, const boost::logic::tribool& value);
};

// Only the first character counts: "0", "F", "f" false; "1", "T", "t" true; "N", "n"
// indeterminate. Anything else, the empty text included, raises DeStringifyError.
template <>
struct DeStringify<boost::logic::tribool> {
    static boost::logic::tribool FromString(const StringView& text);
    static boost::logic::tribool FromString(const BinaryStringView& text);
};

namespace bs {

// The packed word as 8 bytes, least significant first; the text flag is not used.
template <>
struct BinarySerialization<TriFlags> {
    static AbstractOStream& ImplSerialize(AbstractOStream& out, const TriFlags& value, bool);
    static AbstractIStream& ImplDeserialize(AbstractIStream& in, TriFlags& value, bool);
};

}  // namespace bs

// The 32-character value text.
std::ostream& operator<<(std::ostream& out, const TriFlags& value);
// One whitespace-delimited word as the 32-character value text; the narrow form decodes it as
// ASCII first.
std::istream& operator>>(std::istream& in, TriFlags& value);
std::wistream& operator>>(std::wistream& in, TriFlags& value);

}  // namespace ovra
