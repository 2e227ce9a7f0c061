// ovra::IFieldView, the read-only view of a field, and ovra::IField, the field: one typed
// value with its state, described by a field format or a bare field type. ovra::Field
// (field.h) is the only implementation.
//
//   std::unique_ptr<ovra::IField> field = ovra::CreateField(ovra::ftINT64, true);
//   field->ToLong();                 // 0
//   field->SetNull();                // FieldNotNullableException naming "поле без имени"
//
// Almost every operation needs the field's value object and raises
// InterfaceNotInitializedException "Интерфейс поля используется до инициализации!" without
// it; the state queries answer instead (IsNull false, IsValueNotSet true).
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>

#include "base/fields/field_data.h"
#include "base/fields/field_type.h"
#include "base/text/opt_array.h"
#include "base/text/string_view.h"

namespace ovra {

class IFldFormat;

class IFieldView {
public:
    virtual ~IFieldView() = default;
    virtual StringView GetName() const = 0;
    // A value object that holds no value (null or not set); false without one.
    virtual bool IsNull() const = 0;
};

class IField : public IFieldView {
public:
    // Binds the format and builds the value object of its type in `storage` (or in a block
    // the field allocates and owns when null): the default value copied when given, else not
    // set under option bit 5, else null or (option bit 0) the type's default content. Money
    // values take the format's precision.
    virtual void Init(const IFldFormat& format, void* storage, const void* default_value) = 0;
    // Deep: a copy of the source's value and state in `storage` (or an owned block), bound to
    // `format` or the source's format or type. Shallow: shares the source's value object.
    virtual void InitCopy(const IField& source, bool deep, void* storage,
                          const IFldFormat* format) = 0;
    virtual bool IsInitialized() const = 0;
    // Whether the field allocated its value block itself.
    virtual bool HasOwnData() const = 0;
    virtual std::size_t ValueSize() const = 0;
    // Types equal or of one family, and the value objects strictly equal (state words too).
    virtual bool Equal(const IField& other) const = 0;
    // True also when this field and the other hold no value.
    virtual bool EqualOrBothNull(const IField& other) const = 0;
    // Types of one family, equal names, and the values leniently equal.
    virtual bool EqualWithName(const IField& other) const = 0;
    // nullsLast: Less; otherwise types must be equal and fields without a value come first.
    virtual bool LessWithNulls(const IField& other, bool nulls_last) const = 0;
    virtual std::unique_ptr<IField> Clone(void* storage) const = 0;
    // The clone built in the caller's memory `place` (room for one Field).
    virtual IField* Clone(void* place, void* storage) const = 0;
    // The field's format; a plain ovra::Exception "Field "<name>" has no field format" for a
    // field made from a bare type.
    virtual const IFldFormat& Format() const = 0;
    virtual FieldType Type() const = 0;
    // The format's name, or "поле без имени".
    virtual const std::wstring& Name() const = 0;
    virtual bool IsNotNullable() const = 0;
    virtual bool IsReadOnly() const = 0;
    virtual bool IsValueNotSet() const = 0;
    virtual bool ContainsValue() const = 0;
    virtual bool HasFormat() const = 0;
    // Refused with FieldNotNullableException for a not-nullable or read-only value.
    virtual void SetNull() = 0;
    virtual void MarkValueSet() = 0;
    virtual void SetNull(bool) = 0;
    virtual void MarkValueNotSet() = 0;
    virtual void ReadFrom(std::istream& in) = 0;
    virtual void ReadFrom(std::wistream& in) = 0;
    // Sorts an array value (nothing for others, nor for a field without a value object).
    virtual void Sort(bool unique) = 0;
    // The value written to the stream; the number of bytes written.
    virtual std::streamoff WriteTo(std::ostream& out) const = 0;
    // The value as text ("null" without one).
    virtual std::wstring ToString() const = 0;
    // The value object, unchecked: callers make sure there is one.
    virtual const FieldData& Value() const = 0;
    virtual FieldData& Value() = 0;
    // The value converted, numbers narrowed with a range check (a plain ovra::Exception
    // "Выход за пределы допустимых значений!"); a type that does not convert raises
    // InvalidCastFieldException, a value without one FieldReadNullException.
    virtual short ToShort() const = 0;
    virtual int ToInt() const = 0;
    virtual long ToLong() const = 0;
    virtual double ToDouble() const = 0;
    // Integer (36, 38, 39) and real (46, 47) arrays element by element; a missing element
    // stays missing.
    virtual OptArray<short> ToShortArray() const = 0;
    virtual OptArray<int> ToIntArray() const = 0;
    virtual OptArray<long> ToLongArray() const = 0;
    virtual OptArray<float> ToFloatArray() const = 0;
    virtual OptArray<double> ToDoubleArray() const = 0;
    virtual void AssertHasValue() const = 0;
    virtual void AssertNullable() const = 0;
    virtual void AssertCopiableByReference() const = 0;
    // The field's type equals `expected` or lies in its family.
    virtual void AssertType(FieldType expected) const = 0;
    // The field's type is exactly one of the two.
    virtual void AssertType(FieldType first, FieldType second) const = 0;
    // Null without the not-nullable and read-only checks.
    virtual void ForceNull() = 0;
    // Fields without a value order after those with one; incompatible types raise a plain
    // ovra::Exception "Different types cannot be compared using operator<".
    virtual bool Less(const IField& other) const = 0;

    bool IsNotSet() const { return !IsInitialized(); }
    bool Copiable() const { return !HasOwnData(); }
    bool IsNotNull() const { return !IsNull(); }
    bool IsSetValue() const { return !IsValueNotSet(); }
    bool IsNotContainValue() const { return !ContainsValue(); }
    // Agrees with Equal: equal fields hash equally.
    std::size_t Hash() const;

    bool operator==(const IField& other) const { return Equal(other); }
    bool operator!=(const IField& other) const { return !Equal(other); }
    bool operator<(const IField& other) const { return Less(other); }
};

}  // namespace ovra
