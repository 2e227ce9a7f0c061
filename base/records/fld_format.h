// ovra::IFldFormat, the format of one field: its name, its ovra::FieldType, a 64-bit word of
// option bits, the extras of links, money, flags, enumerations and nested records
// (fld_fmt_data.h) and a default value. ovra::FldFormat is its only implementation;
// CreateFieldFormat makes standalone ones, record formats own the rest.
//
//   ovra::FldFormat format(L"Сумма", ovra::ftMONEY, ovra::foVALUE_ONLY);
//   format.SetPrecision(4);
//   ovra::Field field(format, nullptr, nullptr);   // not nullable, zero with 4 digits
//
// Option bits: 0 foVALUE_ONLY (never null), 1 and 10 stored only, 2 primary key, 3 and 7
// hierarchy field (7 read inverted by IsNotHierarchy), 4 read-only, 5 new values start not
// set, 6 default is the current date or time, 8 default is a random UUID, 12 string field
// named "Текст", 13 date-times without time zone, 14 money exchanged as text.
//
// Errors: an operation on a format without data raises InterfaceNotInitializedException
// "Интерфейс поля используется до инициализации!"; an operation or reset not meant for the
// type, or a type of 60 and above, raises FieldFormatInvalidTypeException "Неверный тип
// данных для формата поля!"; sharing data that lives in the own buffer raises
// InterfaceNoncopiableException "Данные интерфейса защищены от копирования!".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/fields/field.h"
#include "base/records/fld_fmt_data.h"
#include "base/text/string_view.h"

namespace ovra {

inline constexpr uint64_t foVALUE_ONLY = 1u << 0;

class IFldFormat {
public:
    virtual ~IFldFormat() = default;

    // Initialises as a format of the type (0..59) with its empty extras; the data goes into
    // `data_memory` (room for FieldFormatDataSize) or the own buffer, the default value into
    // `value_memory` or storage of its own. A refused type leaves the format uninitialised.
    virtual void Reset(StringView name, FieldType type, int options, void* data_memory,
                       void* value_memory) = 0;
    // A link (23) with its linked table.
    virtual void Reset(StringView name, FieldType type, StringView linked_table, int options,
                       void* data_memory, void* value_memory) = 0;
    // Flags (12) or an enumeration (14) taking the dictionary over.
    virtual void Reset(StringView name, FieldType type, FieldDictionary dictionary, int options,
                       void* data_memory, void* value_memory) = 0;
    // A record (20) or record set (21) with a read-only nested format.
    virtual void Reset(StringView name, FieldType type, std::shared_ptr<const RecordFormat> nested,
                       int options, void* data_memory, void* value_memory) = 0;
    // As above; the format also keeps the nested format writable.
    virtual void Reset(StringView name, FieldType type, std::shared_ptr<RecordFormat>&& nested,
                       int options, void* data_memory, void* value_memory) = 0;
    // A copy of `source`: its data copied (into `data_memory` or the own buffer) or shared
    // (the source must outlive this format), its default value copied or shared.
    virtual void ResetFrom(const IFldFormat& source, bool copy_data, void* data_memory,
                           bool copy_value, void* value_memory) = 0;
    // Back to uninitialised; nothing happens on a format without data.
    virtual void Clear() = 0;
    // Points the data at the source's without copying; the default value stays unbound.
    virtual void ShareData(const IFldFormat& source) = 0;
    // A standalone copy with data and default value copied.
    virtual std::unique_ptr<IFldFormat> Clone(void* data_memory, void* value_memory) const = 0;
    virtual bool IsInitialized() const = 0;
    virtual void CheckInitialized() const = 0;
    // True while the data lives in the own buffer.
    virtual bool OwnsData() const = 0;
    virtual void CheckDataNotOwned() const = 0;
    virtual const std::wstring& Name() const = 0;
    // Through the owning record format (which keeps its name index and refuses a name present)
    // when there is one.
    virtual void SetName(StringView name) = 0;
    virtual FieldType Type() const = 0;
    // The default becomes a copy of the field's value (shares its storage without copy).
    virtual void SetDefaultValue(const IField& value, bool copy_value, void* value_memory) = 0;
    // Bit 6: the current date, time or date-time (types 15, 16, 17; others unchanged); bit 8
    // on type 34: a fresh random UUID (FieldNotWritableException "Запрещена запись данных в
    // поле!" for a read-only or dead target); else the default assigned when it or the target
    // holds a value.
    virtual void ApplyDefaultValue(IField& target) const = 0;
    void FillDefault(IField& target) const { ApplyDefaultValue(target); }
    virtual bool HasDefaultValue() const = 0;
    // A new field of this format given the default.
    virtual std::unique_ptr<IField> CreateDefaultField(void* value_memory) const = 0;
    virtual void SetValueOnly(bool on) = 0;
    virtual void SetReadOnly(bool on) = 0;
    virtual void SetOptionBit10(bool on) = 0;
    virtual void SetOptionBit1(bool on) = 0;
    virtual void SetPrimaryKey(bool on) = 0;
    // Inverted: true clears bit 7.
    virtual void SetNotHierarchy(bool on) = 0;
    virtual void SetStartNotSet(bool on) = 0;
    virtual bool IsValueOnly() const = 0;
    virtual bool IsReadOnly() const = 0;
    virtual bool OptionBit10() const = 0;
    virtual bool OptionBit1() const = 0;
    virtual bool IsPrimaryKey() const = 0;
    // True when bit 7 is clear.
    virtual bool IsNotHierarchy() const = 0;
    virtual bool IsStartNotSet() const = 0;
    virtual const uint64_t& Options() const = 0;
    virtual uint64_t& OptionsRef() = 0;
    // Replace the word or one bit (0..63), then re-initialise the default value: a default
    // set before is lost.
    virtual void SetOptions(const uint64_t& options) = 0;
    virtual void SetOption(int bit, bool on) = 0;
    virtual bool TestOption(int bit) const = 0;
    // `other` must be initialised. True when both share one data object, else the data
    // compare equal (with or without the options).
    virtual bool Equal(const IFldFormat& other) const = 0;
    virtual bool EqualIgnoringOptions(const IFldFormat& other) const = 0;
    // Type 23.
    virtual const std::wstring& LinkTarget() const = 0;
    virtual void SetLinkedTable(StringView table) = 0;
    // Types 20 and 21; the writable one is empty unless the format was reset with one.
    virtual std::shared_ptr<const RecordFormat> NestedRecordFormat() const = 0;
    virtual std::shared_ptr<RecordFormat> MutableNestedRecordFormat() const = 0;
    // The nested format of a record (20) or record-set (21) field format, shared;
    // FieldFormatInvalidTypeException "Неверный тип данных для формата поля!" for other types.
    std::shared_ptr<const RecordFormat> NestedFormat() const { return NestedRecordFormat(); }
    // Types 12 and 14. Lookups run from the first pair and stop at the first match.
    virtual const FieldDictionary& Dictionary() const = 0;
    virtual void SetDictionary(FieldDictionary&& dictionary) = 0;
    virtual std::size_t DictionarySize() const = 0;
    virtual bool DictionaryEmpty() const = 0;
    // Nothing is added when the index or the name is present; otherwise the pair goes before
    // the first greater index.
    virtual void AddDictionaryEntry(int index, StringView name) = 0;
    // ValueIsOutOfRangeException "В поле "%1%" индексу "%2%" не соответствует ни одно имя из
    // словаря флагов/перечисляемого." when missing.
    virtual const std::wstring& DictionaryName(int index) const = 0;
    // ValueIsOutOfRangeException "В поле "%1%" имени "%2%" не соответствует ни один индекс из
    // словаря флагов/перечисляемого." when missing.
    virtual int DictionaryIndex(StringView name) const = 0;
    virtual bool HasDictionaryIndex(int index) const = 0;
    virtual bool HasDictionaryName(StringView name) const = 0;
    // Types 9 and 41: a default holding a value is rounded half away from zero first.
    virtual void SetPrecision(int precision) = 0;
    virtual int Precision() const = 0;
    virtual bool IsNullable() const = 0;

    // Kinds and value checks (fld_format_checks.cpp). IsSimpleType and IsCompatibleWith read
    // the type unchecked; the others need an initialised format.
    virtual bool IsSimpleType() const;
    // Whether a number of the argument's kind fits the type; floating-point arguments are
    // truncated toward zero and must lie strictly inside the integer range.
    virtual bool CanHold(signed char value) const;
    virtual bool CanHold(short value) const;
    virtual bool CanHold(int value) const;
    virtual bool CanHold(long value) const;
    virtual bool CanHold(float value) const;
    virtual bool CanHold(double value) const;
    // Whether the text parses into a default field of this format.
    virtual bool CanParse(const std::wstring& text) const;
    virtual bool CanParse(const wchar_t* text) const;
    virtual bool IsEnum() const;
    virtual bool IsFlags() const;
    virtual bool IsFlagsMask() const;
    virtual bool HasDate() const;
    virtual bool HasTime() const;
    virtual bool IsDateOrTime() const;
    virtual bool IsTimeOrInterval() const;
    virtual bool IsMoney() const;
    virtual bool IsUuid() const;
    virtual bool IsLink() const;
    virtual bool IsBinary() const;
    virtual bool IsFile() const;
    virtual bool IsIdentifier() const;
    virtual bool IsRecord() const;
    virtual bool IsRecordSet() const;
    virtual bool IsBlob() const;
    virtual bool IsBoolArray() const;
    virtual bool IsUuidArray() const;
    virtual bool IsInt16Array() const;
    virtual bool IsInt32Array() const;
    virtual bool IsInt64Array() const;
    virtual bool IsFloatArray() const;
    virtual bool IsDoubleArray() const;
    virtual bool IsTextArray() const;
    virtual bool IsMoneyArray() const;
    virtual bool IsDateArray() const;
    virtual bool IsTimeArray() const;
    virtual bool IsDateTimeArray() const;
    virtual bool IsTimeIntervalArray() const;
    // Whether values of `other` may be stored in a field of this type (not symmetric).
    virtual bool IsCompatibleWith(FieldType other) const;

    // Name forms of the resets.
    void Reset(const std::wstring& name, FieldType type, int options, void* data_memory,
               void* value_memory) {
        Reset(StringView(name), type, options, data_memory, value_memory);
    }
    void Reset(const wchar_t* name, FieldType type, int options, void* data_memory,
               void* value_memory) {
        Reset(StringView(name), type, options, data_memory, value_memory);
    }
    void Reset(const std::wstring& name, FieldType type, const std::wstring& linked_table,
               int options, void* data_memory, void* value_memory) {
        Reset(StringView(name), type, StringView(linked_table), options, data_memory, value_memory);
    }
    void Reset(const std::wstring& name, FieldType type, const FieldDictionary& dictionary,
               int options, void* data_memory, void* value_memory) {
        Reset(StringView(name), type, FieldDictionary(dictionary), options, data_memory,
              value_memory);
    }
    void Reset(const std::wstring& name, FieldType type, std::shared_ptr<const RecordFormat> nested,
               int options, void* data_memory, void* value_memory) {
        Reset(StringView(name), type, std::move(nested), options, data_memory, value_memory);
    }
    void SetName(const std::wstring& name) { SetName(StringView(name)); }
    void SetName(const wchar_t* name) { SetName(StringView(name)); }
    void SetFieldName(const std::wstring& name) { SetName(StringView(name)); }
    void SetLinkedTable(const std::wstring& table) { SetLinkedTable(StringView(table)); }
    void SetLinkedTable(const wchar_t* table) { SetLinkedTable(StringView(table)); }

    // What fields ask: bit 0, bit 5, and the index of a dictionary name.
    bool IsNotNullable() const { return IsValueOnly(); }
    bool StartsNotSet() const { return IsStartNotSet(); }
    int IndexByName(const std::wstring& name) const { return DictionaryIndex(StringView(name)); }
    // True when both are the same object or have equal types and names.
    bool EqualTypeAndName(const IFldFormat& other) const;
};

class FldFormat : public IFldFormat {
public:
    // No owner, no data.
    FldFormat() = default;
    // A standalone format of the type (the first Reset).
    FldFormat(const std::wstring& name, FieldType type, uint64_t options);
    // Formats of a record format: the owner (not owned, may be null), then a reset.
    FldFormat(RecordFormat* owner, StringView name, FieldType type, int options, void* data_memory,
              void* value_memory);
    FldFormat(RecordFormat* owner, StringView name, FieldType type, StringView linked_table,
              int options, void* data_memory, void* value_memory);
    FldFormat(RecordFormat* owner, StringView name, FieldType type, FieldDictionary dictionary,
              int options, void* data_memory, void* value_memory);
    FldFormat(RecordFormat* owner, StringView name, FieldType type,
              std::shared_ptr<const RecordFormat> nested, int options, void* data_memory,
              void* value_memory);
    FldFormat(RecordFormat* owner, StringView name, FieldType type,
              std::shared_ptr<RecordFormat>&& nested, int options, void* data_memory,
              void* value_memory);
    FldFormat(RecordFormat* owner, StringView name, FieldType type,
              const PrecisionSetter& precision, int options, void* data_memory, void* value_memory);
    FldFormat(RecordFormat* owner, const IFldFormat& source, bool copy_data, void* data_memory,
              bool copy_value, void* value_memory);
    // Takes data, buffer and default value; the source is left without data.
    FldFormat(FldFormat&& other) noexcept;
    // Releases its own, takes the other's; keeps its own owner.
    FldFormat& operator=(FldFormat&& other) noexcept;
    FldFormat(const FldFormat&) = delete;
    FldFormat& operator=(const FldFormat&) = delete;
    ~FldFormat() override;

    using IFldFormat::Reset;
    using IFldFormat::SetLinkedTable;
    using IFldFormat::SetName;

    void Reset(StringView name, FieldType type, int options, void* data_memory,
               void* value_memory) override;
    void Reset(StringView name, FieldType type, StringView linked_table, int options,
               void* data_memory, void* value_memory) override;
    void Reset(StringView name, FieldType type, FieldDictionary dictionary, int options,
               void* data_memory, void* value_memory) override;
    void Reset(StringView name, FieldType type, std::shared_ptr<const RecordFormat> nested,
               int options, void* data_memory, void* value_memory) override;
    void Reset(StringView name, FieldType type, std::shared_ptr<RecordFormat>&& nested, int options,
               void* data_memory, void* value_memory) override;
    // Money (9 or 41) with the precision of the setter.
    void Reset(StringView name, FieldType type, const PrecisionSetter& precision, int options,
               void* data_memory, void* value_memory);
    void ResetFrom(const IFldFormat& source, bool copy_data, void* data_memory, bool copy_value,
                   void* value_memory) override;
    void Clear() override;
    void ShareData(const IFldFormat& source) override;
    std::unique_ptr<IFldFormat> Clone(void* data_memory, void* value_memory) const override;
    // A standalone copy built in `place` (room for one FldFormat).
    virtual FldFormat* CloneInto(void* place, void* data_memory, void* value_memory) const;
    bool IsInitialized() const override { return data_ != nullptr; }
    void CheckInitialized() const override;
    bool OwnsData() const override { return data_ && !ownBuffer_.empty() && !shared_; }
    void CheckDataNotOwned() const override;
    const std::wstring& Name() const override;
    void SetName(StringView name) override;
    FieldType Type() const override;
    void SetDefaultValue(const IField& value, bool copy_value, void* value_memory) override;
    void ApplyDefaultValue(IField& target) const override;
    bool HasDefaultValue() const override;
    std::unique_ptr<IField> CreateDefaultField(void* value_memory) const override;
    void SetValueOnly(bool on) override { SetOption(0, on); }
    void SetReadOnly(bool on) override { SetOption(4, on); }
    void SetOptionBit10(bool on) override { SetOption(10, on); }
    void SetOptionBit1(bool on) override { SetOption(1, on); }
    void SetPrimaryKey(bool on) override { SetOption(2, on); }
    void SetNotHierarchy(bool on) override { SetOption(7, !on); }
    void SetStartNotSet(bool on) override { SetOption(5, on); }
    bool IsValueOnly() const override { return TestOption(0); }
    bool IsReadOnly() const override { return TestOption(4); }
    bool OptionBit10() const override { return TestOption(10); }
    bool OptionBit1() const override { return TestOption(1); }
    bool IsPrimaryKey() const override { return TestOption(2); }
    bool IsNotHierarchy() const override { return !TestOption(7); }
    bool IsStartNotSet() const override { return TestOption(5); }
    const uint64_t& Options() const override;
    uint64_t& OptionsRef() override;
    void SetOptions(const uint64_t& options) override;
    void SetOption(int bit, bool on) override;
    bool TestOption(int bit) const override;
    bool Equal(const IFldFormat& other) const override;
    bool EqualIgnoringOptions(const IFldFormat& other) const override;
    const std::wstring& LinkTarget() const override;
    void SetLinkedTable(StringView table) override;
    std::shared_ptr<const RecordFormat> NestedRecordFormat() const override;
    std::shared_ptr<RecordFormat> MutableNestedRecordFormat() const override;
    const FieldDictionary& Dictionary() const override;
    void SetDictionary(FieldDictionary&& dictionary) override;
    std::size_t DictionarySize() const override;
    bool DictionaryEmpty() const override;
    void AddDictionaryEntry(int index, StringView name) override;
    const std::wstring& DictionaryName(int index) const override;
    int DictionaryIndex(StringView name) const override;
    bool HasDictionaryIndex(int index) const override;
    bool HasDictionaryName(StringView name) const override;
    void SetPrecision(int precision) override;
    int Precision() const override;
    bool IsNullable() const override { return !IsValueOnly(); }

    // Exchanges data, buffers and default values (owners stay); record formats replace a
    // format in place with it.
    void Swap(FldFormat& other) noexcept;
    // Renames in the data without asking the owner.
    void SetNameInData(StringView name);
    RecordFormat* Owner() const { return owner_; }
    void SetOwner(RecordFormat* owner) { owner_ = owner; }
    // The default value (unbound after ShareData).
    const Field& DefaultValue() const { return default_; }

private:
    // Destroys the default value and the data, empties the own buffer.
    void Release() noexcept;
    // Where a new data object of the type goes: the caller's memory or the resized own
    // buffer (refusing types of 60 and above).
    void* DataPlace(FieldType type, void* data_memory);
    void Adopt(FldFmtData* data);
    void BindDefault(void* value_memory);
    void RebindDefault();
    const FldFmtData& Checked() const;
    FldFmtData& Checked();
    // The data as the class of a type with extras; FieldFormatInvalidTypeException for a type
    // the class does not accept.
    template <class Data>
    const Data& Special() const;
    template <class Data>
    Data& Special();

    RecordFormat* owner_ = nullptr;
    FldFmtData* data_ = nullptr;
    std::vector<std::max_align_t> ownBuffer_;
    // The data belongs to another format: release forgets it.
    bool shared_ = false;
    Field default_;
};

// Renames a field format of a record format through it (record_format.cpp).
void RenameOwnedField(RecordFormat& owner, const IFldFormat& format, StringView name);

// Standalone formats on the heap, or in caller memory (room for one FldFormat) for the forms
// with a leading place, destroyed there with DeleteFieldFormat.
std::unique_ptr<IFldFormat> CreateFieldFormat();
IFldFormat* CreateFieldFormat(void* place);
std::unique_ptr<IFldFormat> CreateFieldFormat(const std::wstring& name, FieldType type, int options,
                                              void* data_memory = nullptr,
                                              void* value_memory = nullptr);
std::unique_ptr<IFldFormat> CreateFieldFormat(const wchar_t* name, FieldType type, int options,
                                              void* data_memory = nullptr,
                                              void* value_memory = nullptr);
IFldFormat* CreateFieldFormat(void* place, const wchar_t* name, FieldType type, int options,
                              void* data_memory, void* value_memory);
std::unique_ptr<IFldFormat> CreateFieldFormat(const std::wstring& name, FieldType type,
                                              const std::wstring& linked_table, int options,
                                              void* data_memory = nullptr,
                                              void* value_memory = nullptr);
std::unique_ptr<IFldFormat> CreateFieldFormat(const std::wstring& name, FieldType type,
                                              FieldDictionary dictionary, int options,
                                              void* data_memory = nullptr,
                                              void* value_memory = nullptr);
std::unique_ptr<IFldFormat> CreateFieldFormat(const std::wstring& name, FieldType type,
                                              std::shared_ptr<const RecordFormat> nested,
                                              int options, void* data_memory = nullptr,
                                              void* value_memory = nullptr);
std::unique_ptr<IFldFormat> CreateFieldFormat(const IFldFormat& source, bool copy_data,
                                              void* data_memory, bool copy_value,
                                              void* value_memory);
IFldFormat* CreateFieldFormat(void* place, const IFldFormat& source, bool copy_data,
                              void* data_memory, bool copy_value, void* value_memory);
// Runs the format's destructor in place; the memory stays the caller's.
void DeleteFieldFormat(IFldFormat& format);

}  // namespace ovra
