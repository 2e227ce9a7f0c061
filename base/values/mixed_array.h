// ovra::MixedArray, the array of the dynamic values: an ordered sequence of ovra::AnyValue
// whose elements may each be of a different kind.
//
//   ovra::MixedArray a(1L, L"two", 3.0);
//   a.EmplaceBack(nullptr);            // [1,"two",3.0,null]
//   ovra::MixedArray b = a;            // shares the elements
//   b[0] = L"one";                     // b takes a private copy first; a is unchanged
//
// An array is a handle to shared storage: copies share the elements, and a change to shared
// storage first copies it (one level deep). A handle is used by one thread at a time;
// handles sharing storage may be on different threads. Any member but Clear may give an
// array without storage (moved from or cleared) new empty storage. The elements lie in one
// block: adding or removing one may move the others (references to them do not survive).
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "base/text/allocator.h"
#include "base/text/encoding.h"
#include "base/text/exception.h"
#include "base/text/string_view.h"
#include "base/values/value_fwd.h"

namespace ovra {

// An index not below the size ("Индекс массива находится за пределами допустимых значений:
// <index>. Максимум: <size>").
class MixedArrayIndexOutOfRangeException : public Exception {
    OVRA_EXCEPTION_CLASS(MixedArrayIndexOutOfRangeException, Exception)
};

// A JSON array text that ovra::MixedArray::FromString could not read (no callback given).
class MixedArrayBadStringException : public Exception {
    OVRA_EXCEPTION_CLASS(MixedArrayBadStringException, Exception)
};

class MixedArray {
public:
    using Queue = std::vector<AnyValue>;
    // The storage that handles share.
    struct Data {
        Queue items;
    };
    using iterator = Queue::iterator;
    using const_iterator = Queue::const_iterator;
    using reverse_iterator = Queue::reverse_iterator;
    using const_reverse_iterator = Queue::const_reverse_iterator;
    using ErrorCallback = detail::ValueErrorCallback;

    // The result of the text readers when they read no value.
    static constexpr unsigned long NPOS = detail::kValueNpos;

    MixedArray();
    // 1 to 20 elements, copied in order.
    explicit MixedArray(const AnyValue& x1) : MixedArray(kFromList, {&x1}) {}
    MixedArray(const AnyValue& x1, const AnyValue& x2) : MixedArray(kFromList, {&x1, &x2}) {}
    MixedArray(const AnyValue& x1, const AnyValue& x2, const AnyValue& x3)
        : MixedArray(kFromList, {&x1, &x2, &x3}) {}
    MixedArray(const AnyValue& x1, const AnyValue& x2, const AnyValue& x3, const AnyValue& x4)
        : MixedArray(kFromList, {&x1, &x2, &x3, &x4}) {}
    MixedArray(const AnyValue& x1, const AnyValue& x2, const AnyValue& x3, const AnyValue& x4,
               const AnyValue& x5)
        : MixedArray(kFromList, {&x1, &x2, &x3, &x4, &x5}) {}
    MixedArray(const AnyValue& x1, const AnyValue& x2, const AnyValue& x3, const AnyValue& x4,
               const AnyValue& x5, const AnyValue& x6)
        : MixedArray(kFromList, {&x1, &x2, &x3, &x4, &x5, &x6}) {}
    MixedArray(const AnyValue& x1, const AnyValue& x2, const AnyValue& x3, const AnyValue& x4,
               const AnyValue& x5, const AnyValue& x6, const AnyValue& x7)
        : MixedArray(kFromList, {&x1, &x2, &x3, &x4, &x5, &x6, &x7}) {}
    MixedArray(const AnyValue& x1, const AnyValue& x2, const AnyValue& x3, const AnyValue& x4,
               const AnyValue& x5, const AnyValue& x6, const AnyValue& x7, const AnyValue& x8)
        : MixedArray(kFromList, {&x1, &x2, &x3, &x4, &x5, &x6, &x7, &x8}) {}
    MixedArray(const AnyValue& x1, const AnyValue& x2, const AnyValue& x3, const AnyValue& x4,
               const AnyValue& x5, const AnyValue& x6, const AnyValue& x7, const AnyValue& x8,
               const AnyValue& x9)
        : MixedArray(kFromList, {&x1, &x2, &x3, &x4, &x5, &x6, &x7, &x8, &x9}) {}
    MixedArray(const AnyValue& x1, const AnyValue& x2, const AnyValue& x3, const AnyValue& x4,
               const AnyValue& x5, const AnyValue& x6, const AnyValue& x7, const AnyValue& x8,
               const AnyValue& x9, const AnyValue& x10)
        : MixedArray(kFromList, {&x1, &x2, &x3, &x4, &x5, &x6, &x7, &x8, &x9, &x10}) {}
    MixedArray(const AnyValue& x1, const AnyValue& x2, const AnyValue& x3, const AnyValue& x4,
               const AnyValue& x5, const AnyValue& x6, const AnyValue& x7, const AnyValue& x8,
               const AnyValue& x9, const AnyValue& x10, const AnyValue& x11)
        : MixedArray(kFromList, {&x1, &x2, &x3, &x4, &x5, &x6, &x7, &x8, &x9, &x10, &x11}) {}
    MixedArray(const AnyValue& x1, const AnyValue& x2, const AnyValue& x3, const AnyValue& x4,
               const AnyValue& x5, const AnyValue& x6, const AnyValue& x7, const AnyValue& x8,
               const AnyValue& x9, const AnyValue& x10, const AnyValue& x11, const AnyValue& x12)
        : MixedArray(kFromList, {&x1, &x2, &x3, &x4, &x5, &x6, &x7, &x8, &x9, &x10, &x11, &x12}) {}
    MixedArray(const AnyValue& x1, const AnyValue& x2, const AnyValue& x3, const AnyValue& x4,
               const AnyValue& x5, const AnyValue& x6, const AnyValue& x7, const AnyValue& x8,
               const AnyValue& x9, const AnyValue& x10, const AnyValue& x11, const AnyValue& x12,
               const AnyValue& x13)
        : MixedArray(kFromList,
                     {&x1, &x2, &x3, &x4, &x5, &x6, &x7, &x8, &x9, &x10, &x11, &x12, &x13}) {}
    MixedArray(const AnyValue& x1, const AnyValue& x2, const AnyValue& x3, const AnyValue& x4,
               const AnyValue& x5, const AnyValue& x6, const AnyValue& x7, const AnyValue& x8,
               const AnyValue& x9, const AnyValue& x10, const AnyValue& x11, const AnyValue& x12,
               const AnyValue& x13, const AnyValue& x14)
        : MixedArray(kFromList,
                     {&x1, &x2, &x3, &x4, &x5, &x6, &x7, &x8, &x9, &x10, &x11, &x12, &x13, &x14}) {}
    MixedArray(const AnyValue& x1, const AnyValue& x2, const AnyValue& x3, const AnyValue& x4,
               const AnyValue& x5, const AnyValue& x6, const AnyValue& x7, const AnyValue& x8,
               const AnyValue& x9, const AnyValue& x10, const AnyValue& x11, const AnyValue& x12,
               const AnyValue& x13, const AnyValue& x14, const AnyValue& x15)
        : MixedArray(kFromList, {&x1, &x2, &x3, &x4, &x5, &x6, &x7, &x8, &x9, &x10, &x11, &x12,
                                 &x13, &x14, &x15}) {}
    MixedArray(const AnyValue& x1, const AnyValue& x2, const AnyValue& x3, const AnyValue& x4,
               const AnyValue& x5, const AnyValue& x6, const AnyValue& x7, const AnyValue& x8,
               const AnyValue& x9, const AnyValue& x10, const AnyValue& x11, const AnyValue& x12,
               const AnyValue& x13, const AnyValue& x14, const AnyValue& x15, const AnyValue& x16)
        : MixedArray(kFromList, {&x1, &x2, &x3, &x4, &x5, &x6, &x7, &x8, &x9, &x10, &x11, &x12,
                                 &x13, &x14, &x15, &x16}) {}
    MixedArray(const AnyValue& x1, const AnyValue& x2, const AnyValue& x3, const AnyValue& x4,
               const AnyValue& x5, const AnyValue& x6, const AnyValue& x7, const AnyValue& x8,
               const AnyValue& x9, const AnyValue& x10, const AnyValue& x11, const AnyValue& x12,
               const AnyValue& x13, const AnyValue& x14, const AnyValue& x15, const AnyValue& x16,
               const AnyValue& x17)
        : MixedArray(kFromList, {&x1, &x2, &x3, &x4, &x5, &x6, &x7, &x8, &x9, &x10, &x11, &x12,
                                 &x13, &x14, &x15, &x16, &x17}) {}
    MixedArray(const AnyValue& x1, const AnyValue& x2, const AnyValue& x3, const AnyValue& x4,
               const AnyValue& x5, const AnyValue& x6, const AnyValue& x7, const AnyValue& x8,
               const AnyValue& x9, const AnyValue& x10, const AnyValue& x11, const AnyValue& x12,
               const AnyValue& x13, const AnyValue& x14, const AnyValue& x15, const AnyValue& x16,
               const AnyValue& x17, const AnyValue& x18)
        : MixedArray(kFromList, {&x1, &x2, &x3, &x4, &x5, &x6, &x7, &x8, &x9, &x10, &x11, &x12,
                                 &x13, &x14, &x15, &x16, &x17, &x18}) {}
    MixedArray(const AnyValue& x1, const AnyValue& x2, const AnyValue& x3, const AnyValue& x4,
               const AnyValue& x5, const AnyValue& x6, const AnyValue& x7, const AnyValue& x8,
               const AnyValue& x9, const AnyValue& x10, const AnyValue& x11, const AnyValue& x12,
               const AnyValue& x13, const AnyValue& x14, const AnyValue& x15, const AnyValue& x16,
               const AnyValue& x17, const AnyValue& x18, const AnyValue& x19)
        : MixedArray(kFromList, {&x1, &x2, &x3, &x4, &x5, &x6, &x7, &x8, &x9, &x10, &x11, &x12,
                                 &x13, &x14, &x15, &x16, &x17, &x18, &x19}) {}
    MixedArray(const AnyValue& x1, const AnyValue& x2, const AnyValue& x3, const AnyValue& x4,
               const AnyValue& x5, const AnyValue& x6, const AnyValue& x7, const AnyValue& x8,
               const AnyValue& x9, const AnyValue& x10, const AnyValue& x11, const AnyValue& x12,
               const AnyValue& x13, const AnyValue& x14, const AnyValue& x15, const AnyValue& x16,
               const AnyValue& x17, const AnyValue& x18, const AnyValue& x19, const AnyValue& x20)
        : MixedArray(kFromList, {&x1,  &x2,  &x3,  &x4,  &x5,  &x6,  &x7,  &x8,  &x9,  &x10,
                                 &x11, &x12, &x13, &x14, &x15, &x16, &x17, &x18, &x19, &x20}) {}
    MixedArray(const MixedArray& other) noexcept = default;
    MixedArray(MixedArray&& other) noexcept = default;
    MixedArray& operator=(const MixedArray& other) noexcept = default;
    MixedArray& operator=(MixedArray&& other) noexcept = default;
    ~MixedArray() = default;

    // Leaves this handle without storage (an empty array); other handles keep the elements.
    void Clear() noexcept { data_.reset(); }

    // The element at an index. Past the end: operator[] throws
    // MixedArrayIndexOutOfRangeException, GetItem ovra::Exception "GetItem: out of range";
    // GetItemUnchecked needs index < Size(). The mutable forms first make the storage this
    // array's own.
    AnyValue& operator[](unsigned long index);
    AnyValue operator[](unsigned long index) const;
    AnyValue& GetItem(unsigned long index);
    const AnyValue& GetItem(unsigned long index) const;
    AnyValue& GetItemUnchecked(unsigned long index);
    const AnyValue& GetItemUnchecked(unsigned long index) const;
    unsigned long Size() const;

    // Add one element after the last.
    void Append(const AnyValue& value);
    void Append(AnyValue&& value);
    void EmplaceBack(AnyValue value);
    // Inserts before the element at `pos` (pos <= Size()); removes the element at `pos`
    // (pos < Size()). Neither checks its position.
    void Insert(unsigned long pos, const AnyValue& value);
    void Delete(unsigned long pos);

    iterator begin() { return Detach().begin(); }
    iterator end() { return Detach().end(); }
    reverse_iterator rbegin() { return Detach().rbegin(); }
    reverse_iterator rend() { return Detach().rend(); }
    const_iterator begin() const { return Held().begin(); }
    const_iterator end() const { return Held().end(); }
    const_iterator cbegin() const { return Held().cbegin(); }
    const_iterator cend() const { return Held().cend(); }
    const_reverse_iterator crbegin() const { return Held().crbegin(); }
    const_reverse_iterator crend() const { return Held().crend(); }

    // Same size and equal elements at each index (ovra::AnyValue equality).
    bool operator==(const MixedArray& other) const;
    bool operator!=(const MixedArray& other) const { return !(*this == other); }

    // JSON text of an array, as ovra::AnyValue writes and reads it. The readers throw
    // MixedArrayBadStringException when no callback is given; a successful read replaces all
    // elements, a failed one keeps them.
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
    friend struct detail::JsonAccess;
    struct FromList {};
    static constexpr FromList kFromList{};

    MixedArray(FromList, std::initializer_list<const AnyValue*> values);

    // The storage, made unshared (copied when shared, created when absent).
    Queue& Detach();
    // The storage as it is, created when absent.
    Queue& Held() const;

    mutable std::shared_ptr<Data> data_;
};

// The compact JSON text as UTF-8; extraction reads one word (compact text only) as JSON,
// throwing MixedArrayBadStringException on an error.
std::ostream& operator<<(std::ostream& stream, const MixedArray& value);
std::istream& operator>>(std::istream& stream, MixedArray& value);

template <>
struct Stringify<MixedArray, void> {
    static void ToString(const Allocator<wchar_t>& out, const MixedArray& value);
};

template <>
struct DeStringify<MixedArray, void> {
    static MixedArray FromString(const StringView& text);
};

}  // namespace ovra

// The value, and the members above that need it complete.
#include "base/values/any_value.h"
