// ovra::Record, an ordered list of typed, named fields described by an ovra::RecordFormat.
// Copies share the field storage (ovra::Record::Data) until one of them writes: the writer
// then takes a copy of its own (copy on write), so records are cheap to hand around.
//
//   auto format = ovra::CreateRecFormat();
//   format->Add(ovra::StringView(L"Код"), ovra::ftINT64, 0);
//   ovra::Record record(std::move(format));
//   record[L"Код"].Set(5L);
//   ovra::Record copy(record);                       // shares the data
//   copy[0ul].Set(6L);                               // copies it first; record still holds 5
//
// One record object is used by one thread at a time (even const operations may create its
// data); records sharing data may live on different threads.
//
// Nested fields (types 20 "Запись" and 21 "Выборка") live in the record's field overlay
// (record_overlay.h), so every copy of a record holds copies of its nested records:
//
//   void ChangeCopy(const ovra::Record& outer) {   // `outer` has a nested record "child"
//       ovra::Record copy(outer);
//       copy[L"child"][L"x"].Set(2L);                // outer's child record is unchanged
//   }
//
// Errors: an index not below Count() in operator[] raises ovra::Exception "Произошла попытка
// обратится к полю по индексу %1% превышающему общее количество полей: %2%"; in TypeOf and
// FieldName ValueIsOutOfRangeException; an unknown name FieldNameNotFoundException.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/fields/ifield.h"
#include "base/fields/record_view.h"
#include "base/records/fld_format.h"
#include "base/records/packed_pointer.h"

namespace ovra {

class Field;
class RecordFormat;

class Record : public IRecordView {
public:
    class Data;
    class FieldOverlay;

    template <class RecordT, class FieldT>
    class BasicIterator {
    public:
        BasicIterator(RecordT* record, unsigned long position)
            : record_(record), position_(position) {}
        FieldT& operator*() const { return (*record_)[position_]; }
        FieldT* operator->() const { return &**this; }
        BasicIterator& operator++() {
            ++position_;
            return *this;
        }
        BasicIterator operator++(int) {
            BasicIterator old = *this;
            ++position_;
            return old;
        }
        BasicIterator& operator--() {
            --position_;
            return *this;
        }
        BasicIterator operator--(int) {
            BasicIterator old = *this;
            --position_;
            return old;
        }
        bool operator==(const BasicIterator& other) const {
            return position_ == other.position_ && record_ == other.record_;
        }
        bool operator!=(const BasicIterator& other) const { return !(*this == other); }
        std::wstring FieldName() const { return record_->FieldName(position_); }

    private:
        RecordT* record_;
        unsigned long position_;
    };
    using Iterator = BasicIterator<Record, IField>;
    using ConstIterator = BasicIterator<const Record, const IField>;

    // No fields: an empty format of its own.
    Record();
    // Over the format: shared (the default) or a private copy.
    explicit Record(const std::shared_ptr<const RecordFormat>& format, void* ignored = nullptr,
                    bool copy_format = false, void* memory = nullptr);
    // Owns the format handed over.
    explicit Record(std::shared_ptr<RecordFormat>&& format, void* ignored = nullptr);
    explicit Record(const std::vector<std::unique_ptr<IFldFormat>>& formats);
    // The copy rule: shares the source's data when it owns its format and no copy is forced,
    // else copies the values (format shared or privately copied).
    Record(const Record& source, bool force_copy = false, void* ignored = nullptr,
           bool copy_format = true, void* memory = nullptr);
    // Shares the source's data whatever its format ownership.
    Record(const Record& source, const std::shared_ptr<const RecordFormat>& ignored);
    Record(Record&& source) noexcept;
    ~Record() override;

    void Reset(const std::shared_ptr<const RecordFormat>& format, void* ignored = nullptr,
               bool copy_format = false, void* memory = nullptr);
    void Reset(std::shared_ptr<RecordFormat>&& format, void* ignored = nullptr);
    void Reset(const Record& source, bool force_copy, void* ignored, bool copy_format,
               void* memory);
    // Always copies, with a private copy of the format.
    Record& operator=(const Record& source);
    // Exchanges contents with the source.
    Record& operator=(Record&& source) noexcept;
    // Copies the source's values into this record's own data (by index for equal formats,
    // else by name); format and object name stay.
    void CopyFrom(const Record& source);
    void From(const Record& source) { CopyFrom(source); }

    IField& operator[](unsigned long index);
    // Inline for the common read, a record without nested fields whose fields a read has
    // found before; every other read goes through ReadField.
    const IField& operator[](unsigned long index) const {
        const std::uintptr_t fields = fieldsHint_.load(std::memory_order_relaxed);
        if (!overlay_ && index < detail::PackedNumber(fields)) [[likely]]
            return detail::PackedPointer<Field>(fields)[index];
        return ReadField(index);
    }
    IField& operator[](const StringView& name) { return (*this)[IndexByName(name)]; }
    const IField& operator[](const StringView& name) const { return (*this)[IndexByName(name)]; }
    IField& operator[](const std::wstring& name) { return (*this)[StringView(name)]; }
    const IField& operator[](const std::wstring& name) const { return (*this)[StringView(name)]; }
    IField& operator[](const wchar_t* name) { return (*this)[StringView(name)]; }
    const IField& operator[](const wchar_t* name) const { return (*this)[StringView(name)]; }
    unsigned long IndexByName(const StringView& name) const;
    unsigned long IndexByName(const std::wstring& name) const {
        return IndexByName(StringView(name));
    }
    // Null when no field bears the name.
    const IField* TestField(const StringView& name) const;
    IField* TestField(const StringView& name);
    const IField* TestField(const std::wstring& name) const { return TestField(StringView(name)); }
    IField* TestField(const std::wstring& name) { return TestField(StringView(name)); }
    // Null also when the field's value is null.
    const IField* TestFieldNotNull(const StringView& name) const;
    IField* TestFieldNotNull(const StringView& name);
    FieldType TypeOf(unsigned long index) const;
    FieldType TypeOf(const StringView& name) const;
    FieldType TypeOf(const std::wstring& name) const { return TypeOf(StringView(name)); }
    std::wstring FieldName(unsigned long index) const;
    unsigned long Count() const;
    unsigned long Size() const;
    template <class Action>
    void ForEachField(Action&& action);
    template <class Action>
    void ForEachField(Action&& action) const;

    std::shared_ptr<const RecordFormat> Format() const;
    // Makes the data its own and returns its format (ownership not checked).
    std::shared_ptr<RecordFormat> OwnFormat();
    void CopyOwnFormat();
    void SetFormatSameTypes(const std::shared_ptr<RecordFormat>& format);
    const std::wstring& Object() const;
    void SetObject(const StringView& name);
    void SetObject(const std::wstring& name) { SetObject(StringView(name)); }

    Iterator begin() { return Iterator(this, 0); }
    Iterator end() { return Iterator(this, Count()); }
    ConstIterator begin() const { return ConstIterator(this, 0); }
    ConstIterator end() const { return ConstIterator(this, Count()); }
    Iterator Begin() { return begin(); }
    Iterator End() { return end(); }
    ConstIterator Begin() const { return begin(); }
    ConstIterator End() const { return end(); }
    ConstIterator cbegin() const { return begin(); }
    ConstIterator cend() const { return end(); }

    // Editing (record_editing.cpp). Structural changes need the data to own its format, else
    // RecordMustOwnFormatException "Запись должна иметь собственный формат для добавления
    // записей!"; each append returns the new field.
    IField& AppendField(const IFldFormat& format);
    IField& AppendField(const StringView& name, FieldType type, int options);
    IField& AppendField(const std::wstring& name, FieldType type, int options) {
        return AppendField(StringView(name), type, options);
    }
    IField& AppendField(const wchar_t* name, FieldType type, int options) {
        return AppendField(StringView(name), type, options);
    }
    IField& AppendField(const StringView& name, FieldType type, const PrecisionSetter& precision,
                        int options);
    IField& AppendField(const std::wstring& name, FieldType type, const std::wstring& extra,
                        int options);
    IField& AppendField(const std::wstring& name, FieldType type,
                        std::shared_ptr<RecordFormat>&& nested, int options);
    IField& AppendField(const std::wstring& name, FieldType type, FieldDictionary dictionary,
                        int options);
    IField& AppendField(const std::wstring& name, FieldType type,
                        std::shared_ptr<const RecordFormat> nested, int options);
    IField& AddBoolean(const std::wstring& name, bool value);
    IField& AddInt8(const std::wstring& name, signed char value);
    IField& AddInt16(const std::wstring& name, short value);
    IField& AddInt32(const std::wstring& name, int value);
    IField& AddInt64(const std::wstring& name, long value);
    IField& AddFloat(const std::wstring& name, float value);
    IField& AddDouble(const std::wstring& name, double value);
    IField& AddString(const std::wstring& name, const std::wstring& value);
    IField& AddString(const StringView& name, const StringView& value);
    IField& AddString(const wchar_t* name, const wchar_t* value) {
        return AddString(std::wstring(name), std::wstring(value));
    }
    IField& AddDate(const std::wstring& name, const Date& value);
    IField& AddTime(const std::wstring& name, const Time& value);
    IField& AddDateTime(const std::wstring& name, const DateTime& value);
    IField& AddTimeInterval(const std::wstring& name, const TimeInterval& value);
    IField& AddUuid(const std::wstring& name, const boost::uuids::uuid& value);
    IField& AddObjectId(const std::wstring& name, const ObjectId& value);
    IField& AddFlags(const std::wstring& name, const FieldDictionary& dictionary,
                     const TriFlags& value);
    // The default of the last field format becomes a copy of `value`, then `field` takes it.
    void SetAppendedDefaultValue(IField& field, const IField& value);
    // Room for n field formats; "Data handling error." on a format the record does not own.
    void Reserve(unsigned long n);
    // Any order, repeats allowed; an index out of range or unknown name removes nothing.
    void Remove(const ArrayView<unsigned long>& indexes);
    void Remove(const std::vector<unsigned long>& indexes) {
        Remove(ArrayView<unsigned long>(indexes.data(), indexes.size()));
    }
    void Remove(unsigned long index) { Remove(ArrayView<unsigned long>(&index, 1)); }
    void Remove(const StringView& name) { Remove(IndexByName(name)); }
    void Remove(const std::wstring& name) { Remove(StringView(name)); }
    void Remove(const std::vector<std::wstring>& names);
    void RemoveIfPresent(unsigned long index);
    void RemoveIfPresent(const StringView& name);
    void RemoveIfPresent(const std::vector<std::wstring>& names);
    void RenameField(const StringView& old_name, const StringView& new_name);
    void RenameField(const std::wstring& old_name, const std::wstring& new_name) {
        RenameField(StringView(old_name), StringView(new_name));
    }
    void RenameField(const wchar_t* old_name, const wchar_t* new_name) {
        RenameField(StringView(old_name), StringView(new_name));
    }
    IField& SetPrecision(unsigned long index, int precision);
    IField& SetPrecision(const StringView& name, int precision) {
        return SetPrecision(IndexByName(name), precision);
    }
    std::shared_ptr<const RecordFormat> NestedRecFormat(const std::wstring& name) const;
    std::shared_ptr<RecordFormat> OwnNestedRecFormat(const std::wstring& name);
    // The fields of `first` in order, a same-named field of `second` taking its place (unless
    // null with not_null_only), then the other fields of `second`.
    static Record MergeRecords(const Record& first, const Record& second, bool not_null_only);
    // ovra::Exception "Невозможно произвести слияние записи не владеющей своим форматом." on
    // a format the record does not own.
    void MergeWith(const Record& other, bool not_null_only);

    // The one-line text form (record_text.h): {name: value, ...}, strings and XML quoted,
    // arrays in brackets, "null" for null values.
    std::wstring ToString() const;

    // Equal field formats and equal values; format and object names are not compared.
    bool operator==(const Record& other) const;
    bool operator!=(const Record& other) const { return !(*this == other); }

    // The overlay for a format: one field per nested field, or none without nested fields.
    void ResetCopyable(const std::shared_ptr<const RecordFormat>& format);
    // A copy of the overlay (its format shared, or privately copied), or null.
    std::unique_ptr<FieldOverlay> CloneCopyable(bool copy_format) const;
    // The step every append ends with: a nested field appended last gets its overlay field,
    // which is the answer; any other field is answered as it is.
    IField& AppendCopyableField(IField& field);
    // The overlay, null when the record has no nested field (for tests and diagnostics).
    const FieldOverlay* Overlay() const { return overlay_.get(); }

    // The record's data, created when missing (const operations too).
    static void CreateData(std::shared_ptr<Data>& data);
    // The data made this record's own: created when missing, copied (values and a private
    // format) while another record holds it.
    static Data& MutableData(std::shared_ptr<Data>& data);
    // Whether this record shares its data with another (for tests and diagnostics).
    bool SharesData() const { return data_ && data_.use_count() > 1; }

protected:
    const IFieldView& AtImpl(unsigned long index) const override;
    boost::optional<unsigned long> IndexOfImpl(const StringView& name) const override;
    unsigned long FieldsCountImpl() const override { return Count(); }

private:
    const Data& ReadData() const;
    const IField& ReadField(unsigned long index) const;
    // The data for a change: the fields the last cell read found are forgotten, as the
    // change may move them.
    Data& WriteData() {
        ForgetFields();
        return MutableData(data_);
    }
    // Called whenever `data_` is another or its fields may have moved.
    void ForgetFields() const { fieldsHint_.store(0, std::memory_order_relaxed); }

    // Mutable: const operations create missing data.
    mutable std::shared_ptr<Data> data_;
    // The fields of the data with their count packed above them (detail::PackPointer) as the
    // last cell read found them, or 0: a cell read goes to its field through this without
    // reading the data itself, one memory read less on every read. One word, so that a
    // reader takes fields and count together; atomic, as records whose data is there are
    // read from several threads at once.
    mutable std::atomic<std::uintptr_t> fieldsHint_{0};
    std::unique_ptr<FieldOverlay> overlay_;
};

}  // namespace ovra

// The storage and overlay classes complete the record.
#include "base/records/record_data.h"
