// ovra::Field, the implementation of ovra::IField: a format-or-type word, the value object
// and whether the field owns the value object's storage; and the factories CreateField and
// DeleteField.
//
//   #include "base/records/fld_format.h"
//   ovra::Field loose(ovra::ftSTRING, false);          // null string, owns its value block
//   ovra::FldFormat format(L"Код", ovra::ftINT64, ovra::foVALUE_ONLY);
//   ovra::Field bound(format, nullptr, nullptr);       // not nullable, 0
//
// A word below 60 is a bare type code; a larger one is the address of the format, which the
// record format owns and which must outlive the field.
#pragma once

#include <cstdint>

#include "base/fields/ifield.h"

namespace ovra {

// Final: calls a field makes on itself (type, state checks) bind directly.
class Field final : public IField {
public:
    // No format, no value object.
    Field() = default;
    // A value of the bare type in a block of its own: null, or with the type's default
    // content when not nullable. A nullable type 54 leaves the field without a value
    // object; a type without one raises InvalidFieldTypeException.
    Field(FieldType type, bool not_nullable);
    Field(const IFldFormat& format, void* storage, const void* default_value);
    Field(const IField& source, bool deep, void* storage, const IFldFormat* format);
    Field(Field&& other) noexcept;
    Field& operator=(Field&& other) noexcept;
    Field(const Field&) = delete;
    // Assigns the value as Assign does (conversions included); the format stays.
    Field& operator=(const Field& other) {
        Assign(other);
        return *this;
    }
    using IField::operator=;
    ~Field() override;

    // Exchanges the three members.
    void Swap(Field& other) noexcept;
    // Destroys the value object, frees owned storage and clears the members.
    void Release() noexcept;
    // Replaces the format-or-type word only (the value object stays as it is).
    void SetFormat(const IFldFormat* format);

    StringView GetName() const override;
    bool IsNull() const override;
    bool GetBool() const override;
    signed char GetSignedChar() const override;
    short GetShort() const override;
    int GetInt() const override;
    long GetLong() const override;
    float GetFloat() const override;
    double GetDouble() const override;
    std::wstring GetString() const override;
    AnyValue GetAnyValue() const override;
    Decimal GetDecimal() const override;
    Date GetDate() const override;
    Time GetTime() const override;
    DateTime GetDateTime() const override;
    TimeInterval GetTimeInterval() const override;
    boost::uuids::uuid GetUuid() const override;
    Binary GetBinary() const override;
    OptArray<bool> GetBoolArray() const override;
    OptArray<short> GetShortArray() const override;
    OptArray<int> GetIntArray() const override;
    OptArray<long> GetLongArray() const override;
    OptArray<float> GetFloatArray() const override;
    OptArray<double> GetDoubleArray() const override;
    OptArray<std::wstring> GetStringArray() const override;
    OptArray<Date> GetDateArray() const override;
    OptArray<Time> GetTimeArray() const override;
    OptArray<DateTime> GetDateTimeArray() const override;
    OptArray<TimeInterval> GetTimeIntervalArray() const override;
    OptArray<boost::uuids::uuid> GetUuidArray() const override;
    OptArray<Decimal> GetDecimalArray() const override;
    std::pair<Encoding::Type, std::string> GetBytes() const override;
    void Init(const IFldFormat& format, void* storage, const void* default_value) override;
    void InitCopy(const IField& source, bool deep, void* storage,
                  const IFldFormat* format) override;
    bool IsInitialized() const override { return value_ != nullptr; }
    bool HasOwnData() const override { return ownsStorage_; }
    std::size_t ValueSize() const override;
    bool Equal(const IField& other) const override;
    bool EqualOrBothNull(const IField& other) const override;
    bool EqualWithName(const IField& other) const override;
    bool LessWithNulls(const IField& other, bool nulls_last) const override;
    std::unique_ptr<IField> Clone(void* storage) const override;
    IField* Clone(void* place, void* storage) const override;
    void AssignFormatted(const IField& source) override;
    const IFldFormat& Format() const override;
    FieldType Type() const override;
    const std::wstring& Name() const override;
    bool IsNotNullable() const override;
    bool IsReadOnly() const override;
    bool IsValueNotSet() const override;
    bool ContainsValue() const override;
    bool HasFormat() const override { return formatOrType_ >= kFieldTypeCount; }
    void SetNull() override;
    void MarkValueSet() override;
    void SetNull(bool) override { SetNull(); }
    template <class T>
    void Set(T*) = delete;  // text: From(L"...") or Set(StringView)
    // A wide character is text of one character; a narrow one would become its code.
    void Set(wchar_t c) { Set(StringView(&c, 1)); }
    template <detail::NarrowChar C>
    void Set(C) = delete;  // narrow character: write L'x' for text, or an int for its code
    void Set(bool value) override;
    void Set(signed char value) override;
    void Set(short value) override;
    void Set(int value) override;
    void Set(long value) override;
    void Set(float value) override;
    void Set(double value) override;
    void Set(const StringView& text) override;
    void Assign(const IField& source) override;
    void Set(const EnumInfo& value) override;
    void Set(const TriFlags& value) override;
    void Set(const FlagsMask& value) override;
    void Set(const Date& value) override;
    void Set(const Time& value) override;
    void Set(const DateTime& value) override;
    void Set(const TimeInterval& value) override;
    void Set(const Decimal& value) override;
    void Set(const boost::uuids::uuid& value) override;
    void Set(const LinkInfo& value) override;
    void Set(const ObjectId& value) override;
    void Set(const BlobInfo& value) override;
    void Set(const Binary& value) override;
    void MarkValueNotSet() override;
    void ReadFrom(std::istream& in) override;
    void ReadFrom(std::wistream& in) override;
    void Set(const OptArray<bool>& value) override;
    void Set(OptArray<bool>&& value) override;
    void Set(const OptArray<boost::uuids::uuid>& value) override;
    void Set(OptArray<boost::uuids::uuid>&& value) override;
    void Set(const OptArray<short>& value) override;
    void Set(const OptArray<int>& value) override;
    void Set(const OptArray<long>& value) override;
    void Set(OptArray<long>&& value) override;
    void Set(const OptArray<float>& value) override;
    void Set(const OptArray<double>& value) override;
    void Set(OptArray<double>&& value) override;
    void Set(const OptArray<std::wstring>& value) override;
    void Set(OptArray<std::wstring>&& value) override;
    void Set(const OptArray<Decimal>& value) override;
    void Set(OptArray<Decimal>&& value) override;
    void Set(const OptArray<Date>& value) override;
    void Set(OptArray<Date>&& value) override;
    void Set(const OptArray<Time>& value) override;
    void Set(OptArray<Time>&& value) override;
    void Set(const OptArray<DateTime>& value) override;
    void Set(OptArray<DateTime>&& value) override;
    void Set(const OptArray<TimeInterval>& value) override;
    void Set(OptArray<TimeInterval>&& value) override;
    void Set(const AnyValue& value) override;
    void Set(const HashTable& value) override;
    void Set(const RpcFile& value) override;
    void Set(RpcFile&& value) override;
    void Set(const std::vector<dbi::ColumnSortParameters>& value) override;
    void Set(const dbi::NavigationResult& value) override;
    void Set(const Record& value) override;
    void Set(Record&& value) override;
    void Set(const std::shared_ptr<Record>& value) override;
    void Set(const RecordSet& value) override;
    void Set(RecordSet&& value) override;
    void Set(const std::shared_ptr<RecordSet>& value) override;
    void Set(const dbi::Navigation& value) override;
    const IField& NestedField(std::size_t index) const override;
    IField& NestedField(std::size_t index) override;
    const IField& NestedField(const std::wstring& name) const override;
    IField& NestedField(const std::wstring& name) override;
    const IField& NestedField(const wchar_t* name) const override;
    IField& NestedField(const wchar_t* name) override;
    void Set(const char* text, std::size_t count) override;
    void ReadBinary(std::istream& in, std::size_t count) override;
    void Set(const std::vector<unsigned char>& bytes) override;
    void Sort(bool unique) override;
    std::streamoff WriteTo(std::ostream& out) const override;
    void ToBytes(std::vector<unsigned char>& bytes) const override;
    const char* BinaryData() const override;
    unsigned long BinarySize() const override;
    std::wstring ToString() const override;
    const FieldData& Value() const override { return *value_; }
    FieldData& Value() override { return *value_; }
    short ToShort() const override;
    int ToInt() const override;
    long ToLong() const override;
    double ToDouble() const override;
    OptArray<short> ToShortArray() const override;
    OptArray<int> ToIntArray() const override;
    OptArray<long> ToLongArray() const override;
    OptArray<float> ToFloatArray() const override;
    OptArray<double> ToDoubleArray() const override;
    void AssertHasValue() const override;
    void AssertNullable() const override;
    void AssertCopiableByReference() const override;
    void AssertType(FieldType expected) const override;
    void AssertType(FieldType first, FieldType second) const override;
    void ForceNull() override;
    bool Less(const IField& other) const override;

private:
    // The value object; InterfaceNotInitializedException without one. Inline: every read
    // and write of a value passes here first.
    const FieldData& Checked() const {
        if (!value_) ThrowNotInitialized();
        return *value_;
    }
    FieldData& Checked() {
        if (!value_) ThrowNotInitialized();
        return *value_;
    }
    [[noreturn]] static void ThrowNotInitialized();
    const IFldFormat* FormatPointer() const {
        return HasFormat() ? reinterpret_cast<const IFldFormat*>(formatOrType_) : nullptr;
    }
    // Destroys the value object and frees owned storage; answers null for `storage` when it
    // was that very block.
    void* DropValue(void* storage) noexcept;
    void ApplyMoneyPrecision(const IFldFormat& format);
    // The scalar conversions, one algorithm over the target type.
    template <class Target>
    Target ConvertNumber(const wchar_t* target_name) const;
    template <class Element>
    OptArray<Element> ConvertArray(const wchar_t* target_name) const;
    // The value object of the type that holds T, after the type assertion for `demanded`.
    template <class T>
    FieldValue<T>& Holder(FieldType demanded);
    void SetInteger(long value, const char* type_name, bool checked_for_real);
    void SetReal(double value, const char* type_name, const std::wstring& text);
    void SetEnumValue(int value);
    void ApplyFormatPrecision();
    void ApplyArrayPrecision(OptArray<Decimal>& array) const;
    // The binary value object ready for a write: present, its content kept.
    FieldValue<Binary>& WritableBinary();
    const Binary& StoredBinary() const;
    [[noreturn]] void RefuseValue(const std::wstring& text, const char* type_name, bool cast) const;

    // The value object is IField::value_.
    uintptr_t formatOrType_ = 0;
    bool ownsStorage_ = false;
    // Set by a shallow copy: the value object belongs to the source field, which destroys
    // it; this field only lets go of it.
    bool borrowsValue_ = false;
};

template <class T>
FieldValue<T>& Field::Holder(FieldType demanded) {
    AssertType(demanded);
    return static_cast<FieldValue<T>&>(*value_);
}

// Fields on the heap.
std::unique_ptr<IField> CreateField();
std::unique_ptr<IField> CreateField(FieldType type);
std::unique_ptr<IField> CreateField(FieldType type, bool not_nullable);
std::unique_ptr<IField> CreateField(const IFldFormat& format, void* storage,
                                    const void* default_value);
std::unique_ptr<IField> CreateField(const IField& source, bool deep, void* storage,
                                    const IFldFormat* format);
// Fields built in caller memory (room for one Field), destroyed with DeleteField.
IField* CreateField(void* place);
IField* CreateField(void* place, const IFldFormat& format, void* storage,
                    const void* default_value);
IField* CreateField(void* place, const IField& source, bool deep, void* storage,
                    const IFldFormat* format);
// Runs the field's destructor in place; the memory of the field stays the caller's.
void DeleteField(IField& field);

}  // namespace ovra
