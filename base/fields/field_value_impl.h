// The common bodies of ovra::FieldValue<T>, for the library's source files that define the
// instances. Each such file first specialises FieldContent<T> with what its content type
// brings of its own, then instantiates FieldValue<T>.
//
// FieldContent<T> members:
//  static T Default();                                   content of a value made without one
//  static std::wstring ToText(const T&);                 text of a present value
//  static T Parse(const StringView&);                    checked parser (DeStringifyError)
//  static void Write(std::ostream&, const T&);           narrow insertion
//  static T NarrowStart();                               temporary of the narrow read
//  static void ReadNarrow(std::istream&, T&);
//  static void ReadWide(std::wistream&, T&);
//  static bool Equal(const T&, const T&);
//  static bool Less(const T&, const T&);
//  static std::size_t Hash(const T&);                    equal contents hash equally
// and, where an instance departs from a common body, the body of its own, taking the value:
//  FromStringOf, WriteToOf, ReadNarrowOf, ReadWideOf, SetNullOf, SortOf;
// and SameValue(const T&, const T&) where IsEqualValue compares otherwise than Equal.
#pragma once

#include <boost/container_hash/hash.hpp>
#include <istream>
#include <ostream>
#include <type_traits>
#include <typeinfo>

#include "base/fields/field_exceptions.h"
#include "base/fields/field_value.h"
#include "base/text/error_log.h"

namespace ovra {

namespace detail {

// FieldContent<T>::Less of the contents that have no order.
[[noreturn]] inline void ThrowNoComparison() {
    ThrowInternalError(L"No comparison supported for this field type");
}

}  // namespace detail

template <class T>
FieldValue<T>::FieldValue(const T& value, bool not_nullable, bool read_only)
    : FieldData(field_state::Make(0, not_nullable, read_only), std::is_same_v<T, long>),
      content_(value) {}

template <class T>
FieldValue<T>::FieldValue(uint32_t state)
    : FieldData(state, std::is_same_v<T, long>), content_(FieldContent<T>::Default()) {}

template <class T>
FieldValue<T>::FieldValue(const FieldValue& other) : FieldData(other), content_(other.content_) {}

template <class T>
FieldValue<T>::~FieldValue() = default;

template <class T>
T FieldValue<T>::Value() const {
    CheckHasValue();
    return content_;
}

template <class T>
void FieldValue<T>::Store(const T& value) {
    CheckWritable();
    content_ = value;
    MarkPresent();
}

template <class T>
void FieldValue<T>::Store(T&& value) {
    CheckWritable();
    content_ = std::move(value);
    MarkPresent();
}

template <class T>
std::wstring FieldValue<T>::ToString() const {
    if (!HasValue()) return L"null";
    return FieldContent<T>::ToText(content_);
}

template <class T>
void FieldValue<T>::FromString(const StringView& text) {
    if constexpr (requires { FieldContent<T>::FromStringOf(*this, text); }) {
        return FieldContent<T>::FromStringOf(*this, text);
    } else {
        if (IsNullText(text)) {
            CheckMayBeSetNull();
            SetNull();
            return;
        }
        T parsed = FieldContent<T>::Parse(text);
        CheckWritable();
        MarkPresent();
        content_ = std::move(parsed);
    }
}

template <class T>
std::streamoff FieldValue<T>::WriteTo(std::ostream& out) const {
    if constexpr (requires { FieldContent<T>::WriteToOf(*this, out); }) {
        return FieldContent<T>::WriteToOf(*this, out);
    } else {
        const auto start = out.tellp();
        CheckHasValue();
        FieldContent<T>::Write(out, content_);
        return out.tellp() - start;
    }
}

template <class T>
void FieldValue<T>::ReadFrom(std::istream& in) {
    if constexpr (requires { FieldContent<T>::ReadNarrowOf(*this, in); }) {
        return FieldContent<T>::ReadNarrowOf(*this, in);
    } else {
        T read = FieldContent<T>::NarrowStart();
        FieldContent<T>::ReadNarrow(in, read);
        CheckWritable();
        MarkPresent();
        content_ = std::move(read);
    }
}

template <class T>
void FieldValue<T>::ReadFrom(std::wistream& in) {
    if constexpr (requires { FieldContent<T>::ReadWideOf(*this, in); }) {
        return FieldContent<T>::ReadWideOf(*this, in);
    } else {
        CheckWritable();
        MarkPresent();
        FieldContent<T>::ReadWide(in, content_);
    }
}

template <class T>
bool FieldValue<T>::IsEqual(const FieldData& other) const {
    return IsEqual(other, nullptr);
}

template <class T>
bool FieldValue<T>::IsEqual(const FieldData& other, const IFldFormat*) const {
    const auto& same = dynamic_cast<const FieldValue&>(other);
    if (state_ != same.state_) return false;
    if (!HasValue()) return true;
    return FieldContent<T>::Equal(content_, same.content_);
}

template <class T>
bool FieldValue<T>::IsEqualValue(const FieldData& other) const {
    return IsEqualValue(other, nullptr);
}

template <class T>
bool FieldValue<T>::IsEqualValue(const FieldData& other, const IFldFormat*) const {
    const auto& same = dynamic_cast<const FieldValue&>(other);
    if (!HasValue() && !same.HasValue()) return true;
    if constexpr (requires { FieldContent<T>::SameValue(content_, same.content_); }) {
        return FieldContent<T>::SameValue(content_, same.content_);
    } else {
        return FieldContent<T>::Equal(content_, same.content_);
    }
}

template <class T>
bool FieldValue<T>::IsLess(const FieldData& other) const {
    return FieldContent<T>::Less(content_, static_cast<const FieldValue&>(other).content_);
}

template <class T>
void FieldValue<T>::Assign(const FieldData& other) {
    TakeStateOf(other);
    if (!other.HasValue()) return;
    const auto& same = dynamic_cast<const FieldValue&>(other);
    MarkPresent();
    content_ = same.content_;
}

template <class T>
void FieldValue<T>::SetNull() {
    if constexpr (requires { FieldContent<T>::SetNullOf(*this); }) {
        return FieldContent<T>::SetNullOf(*this);
    } else {
        FieldData::SetNull();
    }
}

template <class T>
void FieldValue<T>::Sort(bool unique) {
    if constexpr (requires { FieldContent<T>::SortOf(*this, unique); }) {
        FieldContent<T>::SortOf(*this, unique);
    }
}

template <class T>
std::size_t FieldValue<T>::Hash() const {
    std::size_t seed = state_;
    if (HasValue()) boost::hash_combine(seed, FieldContent<T>::Hash(content_));
    return seed;
}

// Hash of a double that agrees with ==: 0.0 and -0.0 hash alike.
inline std::size_t HashDouble(double value) {
    return value == 0.0 ? 0 : boost::hash<double>()(value);
}

}  // namespace ovra
