// ovra::AnyValue, the library's dynamic value: null, boolean, 64-bit integer, double, text,
// array (ovra::MixedArray) or object (ovra::HashTable), with strict accessors and JSON text.
//
//   ovra::AnyValue v;
//   v.FromString(L"{\"a\":[1,2.5,\"x\"]}");      // throws AnyValueBadStringException on error
//   double d = v.ObjectRef()[L"a"].ArrayRef()[1].AsFloat();    // 2.5
//   std::wstring text = v.ToString();          // {"a":[1,2.5,"x"]}
//
// Arrays and objects are held as handles to shared storage: copying a value shares its
// container, and a value about to change a shared container first takes a private copy (copy
// on write). A value is used by one thread at a time; values that share a container may live
// on different threads. Including this header also makes MixedArray and HashTable complete.
#pragma once

#include <boost/optional/optional_fwd.hpp>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "base/text/allocator.h"
#include "base/text/encoding.h"
#include "base/text/exception.h"
#include "base/text/string_view.h"
#include "base/values/value_fwd.h"

namespace ovra {

// A value read as a kind it does not hold; ordering of two containers.
class AnyValueWrongTypeException : public Exception {
    OVRA_EXCEPTION_CLASS(AnyValueWrongTypeException, Exception)
};

// A JSON text that ovra::AnyValue::FromString could not read (no callback given).
class AnyValueBadStringException : public Exception {
    OVRA_EXCEPTION_CLASS(AnyValueBadStringException, Exception)
};

}  // namespace ovra

// A value holds the handle of its container in place: the containers come first.
#include "base/values/hash_table.h"
#include "base/values/mixed_array.h"

namespace ovra {

class AnyValue {
public:
    // The kind numbers order values of different kinds and appear in messages. A value left
    // without a kind by a failed assignment reports -1.
    enum ValueType : int {
        Null = 0,
        Bool = 1,
        Int = 2,
        Float = 3,
        Text = 4,
        Array = 5,
        Object = 6
    };

    // The result of the text readers when they read no value.
    static constexpr unsigned long NPOS = detail::kValueNpos;

    // Receives the complete message of a reader's error.
    using ErrorCallback = detail::ValueErrorCallback;

private:
    // The state of a value whose assignment failed half-way; reported as kind -1.
    struct NoKind {};
    static constexpr std::size_t kNoKind = 7;
    // The alternatives in kind order; the tag is the kind.
    using Storage = std::variant<std::monostate, bool, long, double, std::wstring, MixedArray,
                                 HashTable, NoKind>;
    template <int K>
    using Alternative = std::variant_alternative_t<K, Storage>;

public:
    // Carries values of other types in a dynamic value; specialised where such a type is.
    template <class T>
    struct Converter;

    AnyValue() noexcept = default;
    AnyValue(decltype(nullptr)) noexcept {}
    AnyValue(bool value) noexcept : value_(std::in_place_index<Bool>, value) {}
    AnyValue(long value) noexcept : value_(std::in_place_index<Int>, value) {}
    AnyValue(long long value) noexcept
        : value_(std::in_place_index<Int>, static_cast<long>(value)) {}
    AnyValue(int value) noexcept : value_(std::in_place_index<Int>, long{value}) {}
    AnyValue(unsigned int value) noexcept : value_(std::in_place_index<Int>, long{value}) {}
    // Throws ovra::Exception "Выход за пределы допустимых значений!" above 2^63 - 1.
    AnyValue(unsigned long value);
    AnyValue(unsigned long long value) : AnyValue(static_cast<unsigned long>(value)) {}
    AnyValue(double value) noexcept : value_(std::in_place_index<Float>, value) {}
    // A wide character is text of one character.
    AnyValue(wchar_t c) : value_(std::in_place_index<Text>, std::size_t{1}, c) {}
    // A narrow character ('x', u8'x', u'x', U'x') would become its code as a number.
    template <detail::NarrowChar C>
    AnyValue(C) = delete;  // narrow character: write L'x' for text, or an int for its code
    // A null pointer throws std::logic_error.
    AnyValue(const wchar_t* text);
    // Text is wide: a narrow literal, or any pointer but to wide text, would become `true`.
    template <detail::NotWideChar T>
    AnyValue(T*) = delete;  // narrow text: write L"..." or DecodeString<Encoding::UTF8>
    AnyValue(const std::wstring& text) : value_(std::in_place_index<Text>, text) {}
    AnyValue(StringView text) : value_(std::in_place_index<Text>, text.data(), text.size()) {}
    AnyValue(std::wstring_view text) : value_(std::in_place_index<Text>, text) {}
    AnyValue(std::wstring&& text) noexcept : value_(std::in_place_index<Text>, std::move(text)) {}
    // The array shares the argument's elements.
    AnyValue(const MixedArray& array);
    // Takes the argument's elements over; the argument is left acting as an empty array.
    AnyValue(MixedArray&& array);
    // Both forms share the table's entries and leave the argument as it was.
    AnyValue(const HashTable& table);
    AnyValue(HashTable&& table);
    AnyValue(const AnyValue& other) = default;
    // The source keeps its kind: empty text, an empty container, or its scalar.
    AnyValue(AnyValue&& other) noexcept = default;
    ~AnyValue() = default;

    // Every assignment releases the old payload first; when building the new one fails (a
    // null character pointer, memory) the value is left without a kind.
    AnyValue& operator=(decltype(nullptr)) noexcept;
    AnyValue& operator=(bool value) noexcept;
    AnyValue& operator=(long value) noexcept;
    AnyValue& operator=(long long value) noexcept { return *this = static_cast<long>(value); }
    // Stores the 64 bits unchanged: 2^63 and above read back negative.
    AnyValue& operator=(unsigned long value) noexcept;
    AnyValue& operator=(unsigned long long value) noexcept {
        return *this = static_cast<unsigned long>(value);
    }
    AnyValue& operator=(int value) noexcept { return *this = long{value}; }
    AnyValue& operator=(short value) noexcept { return *this = long{value}; }
    AnyValue& operator=(signed char value) noexcept { return *this = long{value}; }
    AnyValue& operator=(unsigned int value) noexcept { return *this = long{value}; }
    AnyValue& operator=(unsigned short value) noexcept { return *this = long{value}; }
    AnyValue& operator=(unsigned char value) noexcept { return *this = long{value}; }
    AnyValue& operator=(double value) noexcept;
    AnyValue& operator=(float value) noexcept { return *this = static_cast<double>(value); }
    // A wide character is text of one character.
    AnyValue& operator=(wchar_t c);
    template <detail::NarrowChar C>
    AnyValue& operator=(C) =
        delete;  // narrow character: write L'x' for text, or an int for its code
    AnyValue& operator=(const wchar_t* text);
    template <detail::NotWideChar T>
    AnyValue& operator=(T*) = delete;  // narrow text: write L"..." or DecodeString<Encoding::UTF8>
    AnyValue& operator=(const std::wstring& text);
    AnyValue& operator=(StringView text);
    AnyValue& operator=(std::wstring_view text) { return *this = StringView(text); }
    AnyValue& operator=(std::wstring&& text) noexcept;
    AnyValue& operator=(const MixedArray& array);
    AnyValue& operator=(MixedArray&& array);
    AnyValue& operator=(const HashTable& table);
    AnyValue& operator=(HashTable&& table);
    AnyValue& operator=(const AnyValue& other);
    AnyValue& operator=(AnyValue&& other) noexcept;

    // The kind, or -1 for a value without one.
    ValueType GetType() const noexcept {
        const std::size_t index = value_.index();
        return index < kNoKind ? static_cast<ValueType>(index) : static_cast<ValueType>(-1);
    }

    // Strict accessors: a value of another kind throws AnyValueWrongTypeException
    // ("Тип значения AnyValue - <kind> и его нельзя получить как <kind>"). AsFloat also reads
    // an integer. Containers come back as handles sharing the elements.
    bool AsBool() const { return Get<Bool>(); }
    long AsInt() const { return Get<Int>(); }
    double AsFloat() const;
    std::wstring AsText() const { return Get<Text>(); }
    MixedArray AsArray() const;
    HashTable AsObject() const;

    // References to the payload, without conversion (FloatRef needs a floating value).
    bool& BoolRef() { return Get<Bool>(); }
    const bool& BoolRef() const { return Get<Bool>(); }
    long& IntRef() { return Get<Int>(); }
    const long& IntRef() const { return Get<Int>(); }
    double& FloatRef() { return Get<Float>(); }
    const double& FloatRef() const { return Get<Float>(); }
    std::wstring& TextRef() { return Get<Text>(); }
    const std::wstring& TextRef() const { return Get<Text>(); }
    // The mutable forms first make the container this value's own (copy on write).
    MixedArray& ArrayRef();
    const MixedArray& ArrayRef() const;
    HashTable& ObjectRef();
    const HashTable& ObjectRef() const;
    // As above without the kind check: the caller guarantees the kind.
    MixedArray& ArrayRefUnchecked() { return DetachArray(); }
    const MixedArray& ArrayRefUnchecked() const { return HeldArray(); }
    HashTable& ObjectRefUnchecked() { return DetachObject(); }
    const HashTable& ObjectRefUnchecked() const { return HeldObject(); }
    // Null for a value of another kind; never throw.
    MixedArray* ArrayPtr();
    const MixedArray* ArrayPtr() const;
    MixedArray* ArrayPtrUnchecked() { return ArrayPtr(); }
    const MixedArray* ArrayPtrUnchecked() const { return ArrayPtr(); }
    HashTable* ObjectPtr();
    const HashTable* ObjectPtr() const;
    HashTable* ObjectPtrUnchecked() { return ObjectPtr(); }
    const HashTable* ObjectPtrUnchecked() const { return ObjectPtr(); }
    // Copies, or empty for a value of another kind; never throw the kind error.
    // (Callers include <boost/optional/optional.hpp>; this header only declares the type.)
    boost::optional<std::wstring> TextOpt() const;
    boost::optional<MixedArray> ArrayOpt() const;
    boost::optional<HashTable> ObjectOpt() const;

    // Copies of an element: the index must be below the array's size
    // (MixedArrayIndexOutOfRangeException), the name must be present (HashKeyNotFoundException).
    AnyValue operator[](unsigned long index) const;
    AnyValue operator[](const std::wstring& name) const;

    // An integer equals a floating value of the same number; other kinds differ. Texts,
    // arrays and objects compare by content; NaN equals nothing.
    bool operator==(const AnyValue& other) const;
    bool operator!=(const AnyValue& other) const { return !(*this == other); }
    // Integers and floating values compare numerically, other kinds by kind number; texts
    // ordinally. Ordering two arrays, two objects or two values without a kind throws
    // AnyValueWrongTypeException.
    bool operator<(const AnyValue& other) const;
    bool operator>=(const AnyValue& other) const { return !(*this < other); }
    bool operator<=(const AnyValue& other) const { return *this < other || *this == other; }
    bool operator>(const AnyValue& other) const { return !(*this < other) && !(*this == other); }

    // Throws AnyValueWrongTypeException naming both kinds; other parts of the library use
    // it for their own kind checks.
    [[noreturn]] static void RaiseTypeMismatchError(ValueType actual, ValueType requested);

    // JSON text. The writers append to the caller's buffer; `indent` 0 is the compact form,
    // otherwise containers put each element on its own line indented by `indent` spaces per
    // level. A value without a kind throws AnyValueWrongTypeException.
    std::wstring ToString() const;
    StringView ToString(const Allocator<wchar_t>& out) const;
    void ToStringWithIndent(const Allocator<wchar_t>& out, unsigned long indent,
                            unsigned long level) const;
    StringView ToHumanReadableString(const Allocator<wchar_t>& out, unsigned long indent) const;
    // The same as bytes in a code page. A character that the code page lacks is written as
    // a \u escape; one that survives that rewrite but is still not encodable throws
    // ovra::EncodeException.
    BinaryStringView ToString(const Allocator<char>& out, Encoding::Type encoding) const;
    void ToStringWithIndent(const Allocator<char>& out, Encoding::Type encoding,
                            unsigned long indent, unsigned long level) const;
    BinaryStringView ToHumanReadableString(const Allocator<char>& out, Encoding::Type encoding,
                                           unsigned long indent) const;

    // Reads one JSON value at `pos` (white space skipped first) and returns the index of its
    // last character; text after it is not looked at. On an error the callback gets the
    // message once, the value keeps what it held and the result is NPOS; without a callback
    // AnyValueBadStringException is thrown. Containers nested deeper than
    // kMaxValueNestingDepth are an error. A malformed \u escape throws ovra::Exception.
    unsigned long ReadFrom(const StringView& text, unsigned long pos, ErrorCallback onError = {});
    unsigned long ReadFrom(const std::wstring& text, unsigned long pos, ErrorCallback onError = {});
    unsigned long ReadFrom(const wchar_t* text, unsigned long pos, ErrorCallback onError = {}) {
        return ReadFrom(StringView(text), pos, std::move(onError));
    }
    unsigned long FromString(const StringView& text, ErrorCallback onError = {});
    unsigned long FromString(const std::wstring& text, ErrorCallback onError = {});
    unsigned long FromString(const wchar_t* text, ErrorCallback onError = {}) {
        return FromString(StringView(text), std::move(onError));
    }
    // Decodes all bytes from the code page (invalid bytes throw ovra::EncodeException),
    // then reads from position 0 of the decoded text.
    unsigned long FromString(const BinaryStringView& bytes, Encoding::Type encoding,
                             ErrorCallback onError = {});
    unsigned long FromString(const std::string& bytes, Encoding::Type encoding,
                             ErrorCallback onError = {});

private:
    template <ValueType K>
    Alternative<K>& Get() {
        if (value_.index() != K) RaiseTypeMismatchError(GetType(), K);
        return *std::get_if<K>(&value_);
    }
    template <ValueType K>
    const Alternative<K>& Get() const {
        if (value_.index() != K) RaiseTypeMismatchError(GetType(), K);
        return *std::get_if<K>(&value_);
    }

    // The held container's handle. The handle itself copies shared storage before a change,
    // so the same handle serves reading and changing.
    MixedArray& HeldArray() const { return *std::get_if<Array>(&value_); }
    HashTable& HeldObject() const { return *std::get_if<Object>(&value_); }
    MixedArray& DetachArray() { return HeldArray(); }
    HashTable& DetachObject() { return HeldObject(); }

    // Const members may give an array or object an empty container of its own.
    mutable Storage value_;
};

// The compact JSON text as UTF-8 (throwing ovra::EncodeException for a character UTF-8
// cannot carry) or as wide text.
std::ostream& operator<<(std::ostream& stream, const AnyValue& value);
std::wostream& operator<<(std::wostream& stream, const AnyValue& value);
// Extracts one word (up to white space, so only compact text reads whole) and reads it as
// JSON, throwing AnyValueBadStringException on an error; the narrow form decodes UTF-8.
// Nothing is read when the extraction fails.
std::istream& operator>>(std::istream& stream, AnyValue& value);
std::wistream& operator>>(std::wistream& stream, AnyValue& value);

template <class T, class Enable>
struct Stringify;
template <class T, class Enable>
struct DeStringify;

// The compact JSON text, for the positional formatter and the other text forms.
template <>
struct Stringify<AnyValue, void> {
    static void ToString(const Allocator<wchar_t>& out, const AnyValue& value);
};

// A value read from JSON text; an error throws AnyValueBadStringException and text after
// the value is ignored.
template <>
struct DeStringify<AnyValue, void> {
    static AnyValue FromString(const StringView& text);
};

// The deepest nesting of arrays and objects that the readers of dynamic values accept, from
// JSON text and from object trees; deeper input is refused as malformed, so that reading
// cannot exhaust the stack.
inline constexpr unsigned kMaxValueNestingDepth = 512;

// ---------------------------------------------------------------------------------------
// Members of the containers that need the value complete.

inline const AnyValue& MixedArray::GetItemUnchecked(unsigned long index) const {
    return Held()[index];
}
inline AnyValue& MixedArray::GetItemUnchecked(unsigned long index) { return Detach()[index]; }
inline unsigned long MixedArray::Size() const { return Held().size(); }
inline void MixedArray::Append(const AnyValue& value) { Detach().push_back(value); }
inline void MixedArray::Append(AnyValue&& value) { Detach().push_back(std::move(value)); }
inline void MixedArray::EmplaceBack(AnyValue value) { Detach().push_back(std::move(value)); }

inline AnyValue& HashTable::operator[](const std::wstring& name) {
    return FindOrThrow(name)->second;
}
inline AnyValue& HashTable::operator[](const StringView& name) { return FindOrThrow(name)->second; }
inline AnyValue& HashTable::operator[](const wchar_t* name) {
    return FindOrThrow(StringView(name))->second;
}
inline AnyValue HashTable::operator[](const std::wstring& name) const {
    return FindOrThrow(name)->second;
}
inline AnyValue HashTable::operator[](const StringView& name) const {
    return FindOrThrow(name)->second;
}
inline AnyValue HashTable::operator[](const wchar_t* name) const {
    return FindOrThrow(StringView(name))->second;
}
inline HashTable::Iterator HashTable::TryFind(const std::wstring& name) {
    return Detach().find(StringView(name));
}
inline HashTable::Iterator HashTable::TryFind(const StringView& name) {
    return Detach().find(name);
}
inline HashTable::Iterator HashTable::TryFind(const wchar_t* name) {
    return Detach().find(StringView(name));
}
inline HashTable::ConstIterator HashTable::TryFind(const std::wstring& name) const {
    return Held().find(StringView(name));
}
inline HashTable::ConstIterator HashTable::TryFind(const StringView& name) const {
    return Held().find(name);
}
inline HashTable::ConstIterator HashTable::TryFind(const wchar_t* name) const {
    return Held().find(StringView(name));
}
inline HashTable::Iterator HashTable::Append(std::wstring name, AnyValue value) {
    return Emplace(std::move(name), std::move(value));
}
inline HashTable::Iterator HashTable::Append(StringView name, AnyValue value) {
    return Emplace(name.to_string(), std::move(value));
}
inline HashTable::Iterator HashTable::Append(const wchar_t* name, AnyValue value) {
    return Emplace(std::wstring(name), std::move(value));
}
inline HashTable::Iterator HashTable::Append(const Entry& entry) {
    return Emplace(entry.first, entry.second);
}
inline HashTable& HashTable::operator+=(const Entry& entry) {
    Append(entry);
    return *this;
}
inline HashTable::Iterator HashTable::Delete(const Iterator& position) {
    return Detach().erase(position);
}

inline HashTable::Entry HashKey::operator=(const AnyValue& value) const {
    return HashTable::Entry(ToString(), value);
}

}  // namespace ovra
