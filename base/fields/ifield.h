// ovra::IFieldView, the read-only view of a field, and ovra::IField, the field: one typed
// value with its state, described by a field format or a bare field type. ovra::Field
// (field.h) is the only implementation.
//
//   #include "base/fields/field.h"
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
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/fields/field_type.h"
#include "base/fields/field_value.h"
#include "base/text/array_view.h"
#include "base/text/encoding.h"
#include "base/text/opt_array.h"
#include "base/text/string_view.h"

namespace ovra {

class IFldFormat;
class Record;
class RecordSet;

class IFieldView {
public:
    virtual ~IFieldView() = default;
    virtual StringView GetName() const = 0;
    // A value object that holds no value (null or not set); false without one.
    virtual bool IsNull() const = 0;
    // One getter per value type, read as IField::To reads it (conversions included).
    virtual bool GetBool() const = 0;
    virtual signed char GetSignedChar() const = 0;
    virtual short GetShort() const = 0;
    virtual int GetInt() const = 0;
    virtual long GetLong() const = 0;
    virtual float GetFloat() const = 0;
    virtual double GetDouble() const = 0;
    virtual std::wstring GetString() const = 0;
    virtual AnyValue GetAnyValue() const = 0;
    virtual Decimal GetDecimal() const = 0;
    virtual Date GetDate() const = 0;
    virtual Time GetTime() const = 0;
    virtual DateTime GetDateTime() const = 0;
    virtual TimeInterval GetTimeInterval() const = 0;
    virtual boost::uuids::uuid GetUuid() const = 0;
    virtual Binary GetBinary() const = 0;
    virtual OptArray<bool> GetBoolArray() const = 0;
    virtual OptArray<short> GetShortArray() const = 0;
    virtual OptArray<int> GetIntArray() const = 0;
    virtual OptArray<long> GetLongArray() const = 0;
    virtual OptArray<float> GetFloatArray() const = 0;
    virtual OptArray<double> GetDoubleArray() const = 0;
    virtual OptArray<std::wstring> GetStringArray() const = 0;
    virtual OptArray<Date> GetDateArray() const = 0;
    virtual OptArray<Time> GetTimeArray() const = 0;
    virtual OptArray<DateTime> GetDateTimeArray() const = 0;
    virtual OptArray<TimeInterval> GetTimeIntervalArray() const = 0;
    virtual OptArray<boost::uuids::uuid> GetUuidArray() const = 0;
    virtual OptArray<Decimal> GetDecimalArray() const = 0;
    virtual std::pair<Encoding::Type, std::string> GetBytes() const = 0;

    // The getter of T, for the thirty value types above.
    template <class T>
    T GetValue() const;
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
    bool EqualsNamed(const IField& other) const { return EqualWithName(other); }
    // nullsLast: Less; otherwise types must be equal and fields without a value come first.
    virtual bool LessWithNulls(const IField& other, bool nulls_last) const = 0;
    virtual std::unique_ptr<IField> Clone(void* storage) const = 0;
    // The clone built in the caller's memory `place` (room for one Field).
    virtual IField* Clone(void* place, void* storage) const = 0;
    // Both fields need formats: with equal types and names the value is taken over as it
    // is, otherwise as Assign converts it.
    virtual void AssignFormatted(const IField& source) = 0;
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
    bool HasOwnFormat() const { return HasFormat(); }
    // Refused with FieldNotNullableException for a not-nullable or read-only value.
    virtual void SetNull() = 0;
    virtual void MarkValueSet() = 0;
    virtual void SetNull(bool) = 0;
    // Typed setters: the value converted to the field's type where the type allows it;
    // refused with InvalidFieldTypeException (numbers) or InvalidCastFieldException (dates
    // and times) where it does not, FieldTypeMismatchException where the field's type must
    // hold the value's own type, FieldNotWritableException for a read-only value and the
    // plain range error for a number that does not fit.
    virtual void Set(bool value) = 0;
    virtual void Set(signed char value) = 0;
    virtual void Set(short value) = 0;
    virtual void Set(int value) = 0;
    virtual void Set(long value) = 0;
    virtual void Set(float value) = 0;
    virtual void Set(double value) = 0;
    // The text read as the field's type.
    virtual void Set(const StringView& text) = 0;
    // The source's value, converted from the source's type; a source without a value makes
    // this field null.
    virtual void Assign(const IField& source) = 0;
    virtual void Set(const EnumInfo& value) = 0;
    virtual void Set(const TriFlags& value) = 0;
    virtual void Set(const FlagsMask& value) = 0;
    virtual void Set(const Date& value) = 0;
    virtual void Set(const Time& value) = 0;
    virtual void Set(const DateTime& value) = 0;
    virtual void Set(const TimeInterval& value) = 0;
    virtual void Set(const Decimal& value) = 0;
    virtual void Set(const boost::uuids::uuid& value) = 0;
    virtual void Set(const LinkInfo& value) = 0;
    virtual void Set(const ObjectId& value) = 0;
    virtual void Set(const BlobInfo& value) = 0;
    virtual void Set(const Binary& value) = 0;
    virtual void MarkValueNotSet() = 0;
    // Sets the not-set state bit (the field is then null); InterfaceNotInitializedException
    // for a field without a value object.
    void MarkNotSet() { MarkValueNotSet(); }
    virtual void ReadFrom(std::istream& in) = 0;
    virtual void ReadFrom(std::wistream& in) = 0;
    virtual void Set(const OptArray<bool>& value) = 0;
    virtual void Set(OptArray<bool>&& value) = 0;
    virtual void Set(const OptArray<boost::uuids::uuid>& value) = 0;
    virtual void Set(OptArray<boost::uuids::uuid>&& value) = 0;
    virtual void Set(const OptArray<short>& value) = 0;
    virtual void Set(const OptArray<int>& value) = 0;
    virtual void Set(const OptArray<long>& value) = 0;
    virtual void Set(OptArray<long>&& value) = 0;
    virtual void Set(const OptArray<float>& value) = 0;
    virtual void Set(const OptArray<double>& value) = 0;
    virtual void Set(OptArray<double>&& value) = 0;
    virtual void Set(const OptArray<std::wstring>& value) = 0;
    virtual void Set(OptArray<std::wstring>&& value) = 0;
    virtual void Set(const OptArray<Decimal>& value) = 0;
    virtual void Set(OptArray<Decimal>&& value) = 0;
    virtual void Set(const OptArray<Date>& value) = 0;
    virtual void Set(OptArray<Date>&& value) = 0;
    virtual void Set(const OptArray<Time>& value) = 0;
    virtual void Set(OptArray<Time>&& value) = 0;
    virtual void Set(const OptArray<DateTime>& value) = 0;
    virtual void Set(OptArray<DateTime>&& value) = 0;
    virtual void Set(const OptArray<TimeInterval>& value) = 0;
    virtual void Set(OptArray<TimeInterval>&& value) = 0;
    virtual void Set(const AnyValue& value) = 0;
    virtual void Set(const HashTable& value) = 0;
    virtual void Set(const RpcFile& value) = 0;
    virtual void Set(RpcFile&& value) = 0;
    virtual void Set(const std::vector<dbi::ColumnSortParameters>& value) = 0;
    virtual void Set(const dbi::NavigationResult& value) = 0;
    // Records (type 20): a record given by reference is copied into a new shared record
    // (nothing happens when the field already holds that very record); a shared pointer is
    // stored as it is, so the field shares the record, and an empty one makes the field
    // null. On a navigation field (53) the record is read as a paging record.
    virtual void Set(const Record& value) = 0;
    virtual void Set(Record&& value) = 0;
    virtual void Set(const std::shared_ptr<Record>& value) = 0;
    void SetSharedRecord(const std::shared_ptr<Record>& value) { Set(value); }
    // Record sets (type 21), by the same rules: a set given by reference becomes a new shared
    // copy (sharing the rows until one side writes), a shared pointer is stored as it is.
    virtual void Set(const RecordSet& value) = 0;
    virtual void Set(RecordSet&& value) = 0;
    virtual void Set(const std::shared_ptr<RecordSet>& value) = 0;
    void SetSharedRecordSet(const std::shared_ptr<RecordSet>& value) { Set(value); }
    virtual void Set(const dbi::Navigation& value) = 0;
    // A field of the record this field holds (Ref<Record>, then the record's operator[]).
    virtual const IField& NestedField(std::size_t index) const = 0;
    virtual IField& NestedField(std::size_t index) = 0;
    virtual const IField& NestedField(const std::wstring& name) const = 0;
    virtual IField& NestedField(const std::wstring& name) = 0;
    virtual const IField& NestedField(const wchar_t* name) const = 0;
    virtual IField& NestedField(const wchar_t* name) = 0;
    // Bytes: a binary field takes them as they are; any other field takes them as
    // Windows-1251 text (count SIZE_MAX: up to the first zero byte).
    virtual void Set(const char* text, std::size_t count) = 0;
    // A binary field reads `count` bytes of the stream (0: all of it).
    virtual void ReadBinary(std::istream& in, std::size_t count) = 0;
    virtual void Set(const std::vector<unsigned char>& bytes) = 0;
    // Sorts an array value (nothing for others, nor for a field without a value object).
    virtual void Sort(bool unique) = 0;
    void SortArray(bool unique) { Sort(unique); }
    // The value written to the stream; the number of bytes written.
    virtual std::streamoff WriteTo(std::ostream& out) const = 0;
    // The bytes of a binary value (FieldTypeMismatchException for other types).
    virtual void ToBytes(std::vector<unsigned char>& bytes) const = 0;
    virtual const char* BinaryData() const = 0;
    virtual unsigned long BinarySize() const = 0;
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
    void SetNullUnchecked() { ForceNull(); }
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

    // A pointer would otherwise pick the bool setter (a narrow literal would become `true`);
    // text goes through From (L"...") or Set(StringView).
    template <class T>
    void Set(T*) = delete;  // text: From(L"...") or Set(StringView)
    // A wide character is text of one character; a narrow one would become its code.
    void Set(wchar_t c) { Set(StringView(&c, 1)); }
    template <detail::NarrowChar C>
    void Set(C) = delete;  // narrow character: write L'x' for text, or an int for its code

    // Typed access (ifield_access.h): From writes a value (null from a holder without one),
    // As hands out the value object of the type that holds T, Ref the stored value, To a
    // copy converted where the field's type differs, Optional an empty optional for a null
    // field.
    template <class T>
    void From(const FieldValue<T>& source);
    void From(const std::wstring& text) { Set(StringView(text)); }
    // A null pointer stores the empty text.
    void From(const wchar_t* text) { Set(text ? StringView(text) : StringView()); }
    // A wide character is text of one character; a narrow one would become its code.
    void From(wchar_t c) { Set(c); }
    template <detail::NarrowChar C>
    void From(C) = delete;  // narrow character: write L'x' for text, or an int for its code
    // A number above the signed 64-bit range is refused with the range error rather than
    // stored as a negative one.
    void From(unsigned long value);
    template <class T>
    FieldValue<T>& As();
    template <class T>
    const FieldValue<T>& As() const;
    template <class T>
    T& Ref();
    template <class T>
    const T& Ref() const;
    template <class T>
    struct FldGetter;
    template <class T>
    T To() const;
    template <class T>
    boost::optional<T> Optional() const;
    boost::optional<long> ParentId() const;
    // Appends the other array field's elements (a null other changes nothing; a null field
    // is assigned the other). The arrays must be of one family.
    void Append(const IField& other);
    // Appends the values the enumerator yields (T, or an optional T for null elements),
    // converted to the field's element type; `count` only reserves room. A null field is
    // given the new array through its setter.
    template <class T>
    void AppendByEnumerator(IEnumerator<T>& values, std::optional<unsigned long> count);
    // The hierarchy roles of a node field (HierarchyInfo): true a branch, false a hidden
    // branch, null a leaf. A field that is not null must be boolean.
    bool IsBranch() const;
    bool IsHiddenBranch() const;
    bool IsLeaf() const;
    IField& operator=(const IField& other) {
        Assign(other);
        return *this;
    }

    // Fields of the nested record; an int index is sign-extended, so a negative one is out
    // of range there.
    const IField& operator[](unsigned long index) const { return NestedField(index); }
    IField& operator[](unsigned long index) { return NestedField(index); }
    const IField& operator[](int index) const {
        return NestedField(static_cast<unsigned long>(static_cast<long>(index)));
    }
    IField& operator[](int index) {
        return NestedField(static_cast<unsigned long>(static_cast<long>(index)));
    }
    const IField& operator[](const std::wstring& name) const { return NestedField(name); }
    IField& operator[](const std::wstring& name) { return NestedField(name); }
    const IField& operator[](const wchar_t* name) const { return NestedField(name); }
    IField& operator[](const wchar_t* name) { return NestedField(name); }

    bool operator==(const IField& other) const { return Equal(other); }
    bool operator!=(const IField& other) const { return !Equal(other); }
    bool operator<(const IField& other) const { return Less(other); }

protected:
    // The value object, owned and managed by Field; null without one. Kept in the interface
    // so that a typed read of the common case reaches it without a call (To<long>).
    FieldData* value_ = nullptr;

private:
    // To<long> for every other case: the value asserted, then converted. Out of line, so
    // that the fast path stays small enough to be inlined at every read.
    long CheckedLong() const;
};

}  // namespace ovra

// The definitions of the typed accessors.
#include "base/fields/ifield_access.h"  // IWYU pragma: export
