// ovra::Record::Data, the field storage of one record: its format (owned, and then open to
// structural changes, or shared read-only), one ovra::Field per field format, one block with
// all values and an optional object name.
//
//   ovra::Record::Data data;                         // an empty format of its own
//   data.AppendField(L"Код", ovra::ftINT64, 0).Set(5L);
//   data[0].ToLong();                                // 5
//
// Values lie in the block one after the other, each RecordValueSlotSize(type) bytes. Every
// structural change needs a format of its own, else RecordMustOwnFormatException "Запись
// должна иметь собственный формат для добавления записей!".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/records/record.h"
#include "base/records/record_format.h"

namespace ovra {

class Record::Data {
public:
    // An empty format of its own.
    Data();
    // Shares the format, or owns a private copy of it.
    Data(const std::shared_ptr<const RecordFormat>& format, bool copy_format, void* ignored);
    // Owns the format handed over.
    explicit Data(std::shared_ptr<RecordFormat>&& format);
    // Values and object name copied; format shared or privately copied.
    Data(const Data& other, bool copy_format, void* ignored);
    Data(const Data&) = delete;
    ~Data();

    // Lets the fields, values and format go; the object name stays.
    void Destroy();
    void SetFormat(const std::shared_ptr<const RecordFormat>& format, bool copy_format,
                   void* ignored);
    void SetFormat(std::shared_ptr<RecordFormat>&& format);
    std::shared_ptr<const RecordFormat> Format() const { return format_; }
    std::shared_ptr<RecordFormat> OwnFormat() const { return format_; }
    const RecordFormat& FormatRef() const { return *format_; }
    bool IsOwnFormat() const { return ownFormat_; }
    void AssertOwnFormat() const;
    // Takes a private copy of a shared format.
    void CopyOwnFormat();
    // Switches to a format of the same count and types, shared; values stay. ovra::Exception
    // "Подмена формата записи невозможна по причине расхождения количества полей." or
    // "... расхождения типов для поля "%1%"" otherwise.
    void SetFormatSameTypes(const std::shared_ptr<const RecordFormat>& format);
    // Re-points fields from `from` on to the format's field formats.
    void RestoreFieldsFormat(unsigned long from);

    unsigned long Count() const { return format_ ? format_->Count() : 0; }
    std::size_t Size() const { return format_ ? format_->RecordSize() : 0; }
    // ovra::Exception "Произошла попытка обратится к полю по индексу %1% превышающему общее
    // количество полей: %2%" for an index not below Count().
    Field& operator[](unsigned long index);
    const Field& operator[](unsigned long index) const;
    // The fields in order, FieldCount() of them; moved by any structural change.
    const Field* Fields() const { return fields_.data(); }
    std::size_t FieldCount() const { return fields_.size(); }
    Field& operator[](const StringView& name) { return (*this)[IndexByName(name)]; }
    const Field& operator[](const StringView& name) const { return (*this)[IndexByName(name)]; }
    unsigned long IndexByName(const StringView& name) const { return format_->IndexByName(name); }
    std::wstring FieldName(unsigned long index) const { return format_->FieldName(index); }
    FieldType TypeOf(unsigned long index) const { return format_->TypeOf(index); }
    FieldType TypeOf(const StringView& name) const { return format_->TypeOf(name); }
    template <class Action>
    void ForEachField(Action&& action) {
        for (Field& field : fields_) action(static_cast<IField&>(field));
    }
    template <class Action>
    void ForEachField(Action&& action) const {
        for (const Field& field : fields_) action(static_cast<const IField&>(field));
    }
    // Equal field formats and equal values; false without a format.
    bool Equal(const Data& other) const;
    const std::wstring& Object() const;
    void SetObject(const StringView& name);

    // For data without fields: the other's format (shared or copied), values and object name.
    void CopyAllFrom(const Data& other, bool copy_format, void* ignored);
    // Values by index when the formats are equal, else by name; format and name stay.
    void CopyFieldsFrom(const Data& other);
    Data& operator=(const Data& other) {
        CopyFieldsFrom(other);
        return *this;
    }

    // Structure; each needs a format of its own and returns the new field.
    IField& AppendField(const IFldFormat& format);
    IField& AppendField(const StringView& name, FieldType type, int options);
    IField& AppendField(const StringView& name, FieldType type, FieldDictionary dictionary,
                        int options);
    IField& AppendField(const StringView& name, FieldType type,
                        std::shared_ptr<const RecordFormat> nested, int options);
    IField& AppendField(const StringView& name, FieldType type,
                        std::shared_ptr<RecordFormat>&& nested, int options);
    IField& AppendField(const StringView& name, FieldType type, const StringView& extra,
                        int options);
    IField& AppendField(const StringView& name, FieldType type, const PrecisionSetter& precision,
                        int options);
    // Gives the data a field for the format's new last field format; values are packed anew.
    IField& OneMoreField();
    // Several fields at once (any order, repeats allowed); values stay where they are.
    void Remove(const ArrayView<unsigned long>& indexes);
    void Remove(const std::vector<unsigned long>& indexes) {
        Remove(ArrayView<unsigned long>(indexes.data(), indexes.size()));
    }
    void RenameField(const StringView& old_name, const StringView& new_name);
    // Money (9, 41): the format's precision and a held value rescaled half away from zero.
    IField& SetPrecision(unsigned long index, int precision);

private:
    // Builds the fields over a fresh block of the format's RecordSize.
    void Initialize();
    template <class AddToFormat>
    IField& Append(AddToFormat&& add);

    std::unique_ptr<unsigned char[]> block_;
    std::vector<Field> fields_;
    std::shared_ptr<RecordFormat> format_;
    std::unique_ptr<std::wstring> object_;
    bool ownFormat_ = false;
};

}  // namespace ovra

// The overlay needs the complete storage class.
#include "base/records/record_overlay.h"
