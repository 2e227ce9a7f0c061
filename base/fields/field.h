// ovra::Field, the implementation of ovra::IField: a format-or-type word, the value object
// and whether the field owns the value object's storage; and the factories CreateField and
// DeleteField.
//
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

class Field : public IField {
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
    Field& operator=(const Field&) = delete;
    ~Field() override;

    // Exchanges the three members.
    void Swap(Field& other) noexcept;
    // Destroys the value object, frees owned storage and clears the members.
    void Release() noexcept;
    // Replaces the format-or-type word only.
    void SetFormat(const IFldFormat* format) {
        formatOrType_ = reinterpret_cast<uintptr_t>(format);
    }

    StringView GetName() const override;
    bool IsNull() const override;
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
    void MarkValueNotSet() override;
    void ReadFrom(std::istream& in) override;
    void ReadFrom(std::wistream& in) override;
    void Sort(bool unique) override;
    std::streamoff WriteTo(std::ostream& out) const override;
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
    // The value object; InterfaceNotInitializedException without one.
    const FieldData& Checked() const;
    FieldData& Checked();
    const IFldFormat* FormatPointer() const;
    // Destroys the value object and frees owned storage; answers null for `storage` when it
    // was that very block.
    void* DropValue(void* storage) noexcept;
    void ApplyMoneyPrecision(const IFldFormat& format);
    // The scalar conversions, one algorithm over the target type.
    template <class Target>
    Target ConvertNumber(const wchar_t* target_name) const;
    template <class Element>
    OptArray<Element> ConvertArray(const wchar_t* target_name) const;

    uintptr_t formatOrType_ = 0;
    FieldData* value_ = nullptr;
    bool ownsStorage_ = false;
    // Set by a shallow copy: the value object belongs to the source field, which destroys
    // it; this field only lets go of it.
    bool borrowsValue_ = false;
};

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
