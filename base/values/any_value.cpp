/*
 * Builds, assigns, reads and compares dynamic values held in one std::variant whose alternative
 * index is the kind number. Constructors and assignments pick the alternative by that number;
 * accessors test the index before touching the payload and pass a mismatch to
 * RaiseTypeMismatchError. Array and object payloads are handles, so copies of a value share their
 * elements, and the Detach calls mark the places where a caller may change the container. Equality
 * and ordering treat integers and floating values as one numeric group and otherwise look at the
 * kind first.
 */
#include "base/values/any_value.h"

#include <boost/optional/optional.hpp>
#include <stdexcept>
#include <utility>

#include "base/text/destringify.h"

namespace ovra {

namespace {

// The default branch serves kind -1 of a value without a kind, and numbers cast from outside the
// enum, so that an error message can be built for them too.
const wchar_t* KindName(int kind) {
    switch (kind) {
        case AnyValue::Null:
            return L"null";
        case AnyValue::Bool:
            return L"bool";
        case AnyValue::Int:
            return L"int";
        case AnyValue::Float:
            return L"float";
        case AnyValue::Text:
            return L"text";
        case AnyValue::Array:
            return L"array";
        case AnyValue::Object:
            return L"object";
        default:
            return L"unknown";
    }
}

// As building a std::wstring from a null pointer does, whatever the library version.
const wchar_t* CheckedValueText(const wchar_t* text) {
    if (!text) throw std::logic_error("basic_string: construction from null is not valid");
    return text;
}

bool IsNumber(int kind) { return kind == AnyValue::Int || kind == AnyValue::Float; }

// The caller must have checked IsNumber: for a kind other than Int this goes to FloatRef, which
// throws unless the value is Float. Integers beyond 2^53 may be rounded: 9007199254740993 becomes
// 9007199254740992.0.
double AsDouble(const AnyValue& value) {
    return value.GetType() == AnyValue::Int ? static_cast<double>(value.IntRef())
                                            : value.FloatRef();
}

}  // namespace

// CheckedNarrow refuses what a long cannot hold: 9223372036854775807 is stored,
// 9223372036854775808 throws. The assignment from the same type makes no such check.
AnyValue::AnyValue(unsigned long value)
    : value_(std::in_place_index<Int>, detail::CheckedNarrow<long>(value)) {}

// The pointer is checked before the payload is built, so null ends in std::logic_error and no
// value comes into being.
AnyValue::AnyValue(const wchar_t* text)
    : value_(std::in_place_index<Text>, CheckedValueText(text)) {}

AnyValue::AnyValue(const MixedArray& array) : value_(std::in_place_index<Array>, array) {}

AnyValue::AnyValue(MixedArray&& array) : value_(std::in_place_index<Array>, std::move(array)) {}

AnyValue::AnyValue(const HashTable& table) : value_(std::in_place_index<Object>, table) {}

// Takes a copy of the handle, like the const form: the caller's table stays usable.
AnyValue::AnyValue(HashTable&& table) : value_(std::in_place_index<Object>, table) {}

AnyValue& AnyValue::operator=(decltype(nullptr)) noexcept {
    value_.emplace<Null>();
    return *this;
}

AnyValue& AnyValue::operator=(bool value) noexcept {
    value_.emplace<Bool>(value);
    return *this;
}

AnyValue& AnyValue::operator=(long value) noexcept {
    value_.emplace<Int>(value);
    return *this;
}

AnyValue& AnyValue::operator=(unsigned long value) noexcept {
    // The cast keeps the bit pattern, so 9223372036854775808 is stored as -9223372036854775808.
    // The operator is noexcept and cannot report a range error the way the constructor does.
    value_.emplace<Int>(static_cast<long>(value));
    return *this;
}

AnyValue& AnyValue::operator=(double value) noexcept {
    value_.emplace<Float>(value);
    return *this;
}

// The old payload is released before the text is built, so a null pointer leaves the value
// without a kind.
AnyValue& AnyValue::operator=(const wchar_t* text) {
    if (!text) {
        value_.emplace<kNoKind>();
        // Throws every time, as the pointer is known to be null here; the line after the block is
        // reached only with text to copy.
        CheckedValueText(text);
    }
    value_.emplace<Text>(text);
    return *this;
}

AnyValue& AnyValue::operator=(wchar_t c) {
    // The std::size_t count selects the std::wstring constructor that repeats a character, here
    // once.
    value_.emplace<Text>(std::size_t{1}, c);
    return *this;
}

AnyValue& AnyValue::operator=(const std::wstring& text) {
    value_.emplace<Text>(text);
    return *this;
}

AnyValue& AnyValue::operator=(StringView text) {
    // Pointer and length go together, so the view needs no terminating null and may contain null
    // characters.
    value_.emplace<Text>(text.data(), text.size());
    return *this;
}

AnyValue& AnyValue::operator=(std::wstring&& text) noexcept {
    value_.emplace<Text>(std::move(text));
    return *this;
}

// The handle is taken before the old payload goes: the argument may be that payload.
AnyValue& AnyValue::operator=(const MixedArray& array) {
    MixedArray handle(array);
    value_.emplace<Array>(std::move(handle));
    return *this;
}

AnyValue& AnyValue::operator=(MixedArray&& array) {
    // Moving into a local handle first also covers an argument nested inside the array that is
    // being replaced: the emplace below destroys that array.
    MixedArray handle(std::move(array));
    value_.emplace<Array>(std::move(handle));
    return *this;
}

AnyValue& AnyValue::operator=(const HashTable& table) {
    HashTable handle(table);
    value_.emplace<Object>(std::move(handle));
    return *this;
}

AnyValue& AnyValue::operator=(HashTable&& table) {
    // A named rvalue reference is an lvalue, so this copies the handle and the caller's table
    // keeps its entries after the assignment.
    HashTable handle(table);
    value_.emplace<Object>(std::move(handle));
    return *this;
}

AnyValue& AnyValue::operator=(const AnyValue& other) {
    if (this != &other) value_ = other.value_;
    return *this;
}

AnyValue& AnyValue::operator=(AnyValue&& other) noexcept {
    value_ = std::move(other.value_);
    return *this;
}

double AnyValue::AsFloat() const {
    // An integer is converted by value. FloatRef cannot offer the same, because it has to return a
    // reference to a stored double.
    if (value_.index() == Int) return static_cast<double>(*std::get_if<Int>(&value_));
    return Get<Float>();
}

MixedArray AnyValue::AsArray() const {
    if (value_.index() != Array) RaiseTypeMismatchError(GetType(), Array);
    return HeldArray();
}

HashTable AnyValue::AsObject() const {
    if (value_.index() != Object) RaiseTypeMismatchError(GetType(), Object);
    return HeldObject();
}

MixedArray& AnyValue::ArrayRef() {
    // The check has to come before DetachArray, which dereferences the result of std::get_if
    // unconditionally; for another kind that pointer is null.
    if (value_.index() != Array) RaiseTypeMismatchError(GetType(), Array);
    return DetachArray();
}

const MixedArray& AnyValue::ArrayRef() const {
    if (value_.index() != Array) RaiseTypeMismatchError(GetType(), Array);
    return HeldArray();
}

HashTable& AnyValue::ObjectRef() {
    if (value_.index() != Object) RaiseTypeMismatchError(GetType(), Object);
    return DetachObject();
}

const HashTable& AnyValue::ObjectRef() const {
    if (value_.index() != Object) RaiseTypeMismatchError(GetType(), Object);
    return HeldObject();
}

MixedArray* AnyValue::ArrayPtr() { return value_.index() == Array ? &DetachArray() : nullptr; }

const MixedArray* AnyValue::ArrayPtr() const {
    return value_.index() == Array ? &HeldArray() : nullptr;
}

HashTable* AnyValue::ObjectPtr() { return value_.index() == Object ? &DetachObject() : nullptr; }

const HashTable* AnyValue::ObjectPtr() const {
    return value_.index() == Object ? &HeldObject() : nullptr;
}

boost::optional<std::wstring> AnyValue::TextOpt() const {
    if (value_.index() != Text) return boost::none;
    return *std::get_if<Text>(&value_);
}

boost::optional<MixedArray> AnyValue::ArrayOpt() const {
    if (value_.index() != Array) return boost::none;
    // The optional holds a handle to the same elements, unlike TextOpt, which copies the
    // characters.
    return HeldArray();
}

boost::optional<HashTable> AnyValue::ObjectOpt() const {
    if (value_.index() != Object) return boost::none;
    return HeldObject();
}

AnyValue AnyValue::operator[](unsigned long index) const {
    if (value_.index() != Array) RaiseTypeMismatchError(GetType(), Array);
    // HeldArray returns a non-const handle even from a const member, so std::as_const is what
    // selects the container's const subscript instead of the one meant for changing.
    return std::as_const(HeldArray())[index];
}

AnyValue AnyValue::operator[](const std::wstring& name) const {
    if (value_.index() != Object) RaiseTypeMismatchError(GetType(), Object);
    return std::as_const(HeldObject())[name];
}

bool AnyValue::operator==(const AnyValue& other) const {
    const int a = GetType();
    const int b = other.GetType();
    // Across kinds only an integer and a floating value can be equal: 1 equals 1.0, while true and
    // 1 differ because Bool is no number. Two integers never come this way and are compared
    // exactly, without rounding to double.
    if (a != b) return IsNumber(a) && IsNumber(b) && AsDouble(*this) == AsDouble(other);
    switch (a) {
        case Null:
            return true;
        case Bool:
            return *std::get_if<Bool>(&value_) == *std::get_if<Bool>(&other.value_);
        case Int:
            return *std::get_if<Int>(&value_) == *std::get_if<Int>(&other.value_);
        case Float:
            return *std::get_if<Float>(&value_) == *std::get_if<Float>(&other.value_);
        case Text:
            return *std::get_if<Text>(&value_) == *std::get_if<Text>(&other.value_);
        case Array:
            return std::as_const(HeldArray()) == std::as_const(other.HeldArray());
        case Object:
            return std::as_const(HeldObject()) == std::as_const(other.HeldObject());
        default:
            return false;  // two values without a kind: nothing to compare
    }
}

bool AnyValue::operator<(const AnyValue& other) const {
    const int a = GetType();
    const int b = other.GetType();
    if (a != b) {
        if (IsNumber(a) && IsNumber(b)) return AsDouble(*this) < AsDouble(other);
        // Kind numbers decide here: true comes before -5 because Bool is 1 and Int is 2, and a
        // value without a kind, at -1, comes before null.
        return a < b;
    }
    switch (a) {
        case Null:
            return false;
        case Bool:
            return *std::get_if<Bool>(&value_) < *std::get_if<Bool>(&other.value_);
        case Int:
            return *std::get_if<Int>(&value_) < *std::get_if<Int>(&other.value_);
        case Float:
            return *std::get_if<Float>(&value_) < *std::get_if<Float>(&other.value_);
        case Text:
            return StringView(*std::get_if<Text>(&value_))
                       .compare_to(StringView(*std::get_if<Text>(&other.value_))) < 0;
        // Reached by two arrays, two objects or two values without a kind. Sorting a mixed list
        // therefore throws only once two such values are compared with each other.
        default:
            throw AnyValueWrongTypeException(
                std::wstring(L"Неподходящий тип значения AnyValue для проверки на то какое из "
                             L"значений меньше: ") +
                KindName(a) + L" (" + std::to_wstring(a) + L")");
    }
}

// Takes kind numbers and not values, so callers pass GetType() as the first argument, and a value
// without a kind is named "unknown".
void AnyValue::RaiseTypeMismatchError(ValueType actual, ValueType requested) {
    throw AnyValueWrongTypeException(std::wstring(L"Тип значения AnyValue - ") + KindName(actual) +
                                     L" и его нельзя получить как " + KindName(requested));
}

}  // namespace ovra
