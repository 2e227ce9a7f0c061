// ovra::FieldData, the abstract value object behind every field: a 32-bit state word and the
// operations that work without knowing the content type. ovra::FieldValue<T> (field_value.h)
// adds the content.
//
//   #include "base/fields/field_value.h"
//   ovra::FieldValue<long> value(42L, false, false);
//   ovra::FieldData& data = value;
//   data.ToString();          // L"42"
//   data.FromString(L"null"); // null now
//
// The state word: bits 16-31 the live tag 0x3EBC (0 once destroyed), bit 0 null, bit 1 not
// nullable, bit 2 read-only, bit 4 not set; the other bits stay 0. Each predicate is one
// masked compare of the whole word, so a destroyed object fails them all.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "base/text/string_view.h"

namespace ovra {

class IFldFormat;

namespace field_state {

inline constexpr uint32_t kLiveTag = 0x3EBC0000u;
inline constexpr uint32_t kTagMask = 0xFFFF0000u;
inline constexpr uint32_t kNull = 0x1u;
inline constexpr uint32_t kNotNullable = 0x2u;
inline constexpr uint32_t kReadOnly = 0x4u;
inline constexpr uint32_t kNotSet = 0x10u;

// The state word of a new value: with a value, or without one (not set or null), plus the
// not-nullable and read-only bits.
constexpr uint32_t Make(uint32_t presence, bool not_nullable, bool read_only) {
    return kLiveTag | presence | (not_nullable ? kNotNullable : 0u) | (read_only ? kReadOnly : 0u);
}

constexpr bool IsAlive(uint32_t state) { return (state & kTagMask) == kLiveTag; }
constexpr bool HasValue(uint32_t state) {
    return (state & (kTagMask | kNull | kNotSet)) == kLiveTag;
}
constexpr bool IsWritable(uint32_t state) { return (state & (kTagMask | kReadOnly)) == kLiveTag; }
constexpr bool MayBeSetNull(uint32_t state) {
    return (state & (kTagMask | kReadOnly | kNotNullable)) == kLiveTag;
}

}  // namespace field_state

namespace detail {

// The tag of the 64-bit integer value objects made now; never 0. A field reads its type from
// the format it is bound to, and a format may be reset to another type under fields that
// keep their integer value objects: then the tag moves on (RetireLongTags), and only value
// objects carrying the current tag are read without asking the field's type.
extern std::atomic<uint32_t> currentLongTag;
// Moves the tag on: value objects made before take the checked conversion from then on.
// Formats call it when they stop being of an integer type (3-6).
void RetireLongTags() noexcept;

}  // namespace detail

class FieldData {
public:
    FieldData(const FieldData&) = default;
    FieldData& operator=(const FieldData&) = delete;

    // The value as text; "null" when it has none (null, not set or destroyed).
    virtual std::wstring ToString() const = 0;
    // Sets the value from text; the exact text "null" sets it null. Throws
    // FieldNotNullableException, FieldNotWritableException or the parser's DeStringifyError.
    virtual void FromString(const StringView& text) = 0;
    // Writes the value to a narrow stream and answers the number of bytes written; a value
    // without one throws FieldReadNullException.
    virtual std::streamoff WriteTo(std::ostream& out) const = 0;
    // Set the value from a stream; the stream's state is not examined. A read-only value
    // throws FieldNotWritableException.
    virtual void ReadFrom(std::istream& in) = 0;
    virtual void ReadFrom(std::wistream& in) = 0;
    // Equal state words, and equal contents when there is a value. Another instance as
    // `other` throws std::bad_cast. The format is for instances that need it.
    virtual bool IsEqual(const FieldData& other) const;
    virtual bool IsEqual(const FieldData& other, const IFldFormat* format) const = 0;
    // True when neither has a value, else the stored contents compared (also when one side
    // is null or not set: its last content counts).
    virtual bool IsEqualValue(const FieldData& other) const;
    virtual bool IsEqualValue(const FieldData& other, const IFldFormat* format) const = 0;
    // The stored contents ordered; `other` must be the same instance (not checked).
    virtual bool IsLess(const FieldData& other) const = 0;
    // Takes over the other's null and not-set bits and, when it has a value, its content.
    virtual void Assign(const FieldData& other);
    // Sets the tag to 0: the object fails every predicate afterwards.
    virtual ~FieldData();
    // Null bit set, not-set bit cleared, content kept. No check: callers check first.
    virtual void SetNull();
    // Sorts an array value; nothing for other values.
    virtual void Sort(bool unique) = 0;
    // Agrees with IsEqual: values that are IsEqual hash equally.
    virtual std::size_t Hash() const = 0;

    // The stored content of this value object, which must be a FieldValue<T> (not checked);
    // FieldReadNullException "Чтение значения из пустого поля!" when it holds no value.
    template <class T>
    const T& CheckedValue() const;

    uint32_t State() const { return state_; }
    bool IsAlive() const { return field_state::IsAlive(state_); }
    bool HasValue() const { return field_state::HasValue(state_); }
    bool IsNull() const { return !HasValue(); }
    bool IsNotSet() const { return !IsAlive() || (state_ & field_state::kNotSet) != 0; }
    bool IsWritable() const { return field_state::IsWritable(state_); }
    bool MayBeSetNull() const { return field_state::MayBeSetNull(state_); }
    bool IsReadOnly() const { return (state_ & field_state::kReadOnly) != 0; }
    bool IsNotNullable() const { return (state_ & field_state::kNotNullable) != 0; }

    // For a write made in place: FieldNotWritableException "Запрещена запись данных в поле!"
    // for a read-only value, else the value is marked present.
    void BeginWrite() {
        CheckWritable();
        MarkPresent();
    }
    // The not-set bit alone, for the field's own marks; no check.
    void MarkSet() { state_ &= ~field_state::kNotSet; }
    void MarkNotSet() { state_ |= field_state::kNotSet; }

    // Whether this is a FieldValue<long>, the value object of the integer types 3-6, made
    // since the last format left those types: a typed read of a 64-bit integer asks this
    // instead of the field's type, which the format answers only through virtual calls.
    bool HoldsCurrentLong() const {
        return longTag_ == detail::currentLongTag.load(std::memory_order_relaxed);
    }
    // Sends typed reads of this value object to the checked conversion: for a field bound to
    // a format of another type.
    void ForgetLongTag() { longTag_ = 0; }

protected:
    explicit FieldData(uint32_t state) : state_(state) {}
    FieldData(uint32_t state, bool holds_long)
        : state_(state),
          longTag_(holds_long ? detail::currentLongTag.load(std::memory_order_relaxed) : 0) {}

    // Throws FieldNotWritableException unless the value may be written.
    void CheckWritable() const;
    // Throws FieldNotNullableException unless the value may be set null.
    void CheckMayBeSetNull() const;
    // Throws FieldReadNullException unless the value has one.
    void CheckHasValue() const;
    // Clears the null and not-set bits: the value is present.
    void MarkPresent() { state_ &= ~(field_state::kNull | field_state::kNotSet); }
    // Assign's state step: own not-nullable and read-only bits, the rest from `other`.
    // Throws when this is read-only or `other` is destroyed.
    void TakeStateOf(const FieldData& other);

    uint32_t state_;
    // The current long tag when made as a FieldValue<long>, else 0; sits in the padding
    // after the state word.
    uint32_t longTag_ = 0;
};

// True when the text is exactly "null".
bool IsNullText(const StringView& text);

}  // namespace ovra
