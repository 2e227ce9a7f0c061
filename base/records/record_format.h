// ovra::RecordFormat, the ordered field formats of a record with a hashed name index. The
// field formats' data objects and default values lie in two blocks the format owns; every
// field format has the record format as its owner, so renaming one keeps the index exact.
//
//   auto format = ovra::CreateRecFormat(L"Товар");
//   format->Add(ovra::StringView(L"Код"), ovra::ftINT64, ovra::foVALUE_ONLY);
//   format->Add(ovra::StringView(L"Цена"), ovra::ftMONEY, ovra::PrecisionSetter{4}, 0);
//   format->IndexByName(L"Цена");                      // 1
//
// Field formats returned by reference stay valid until the next append, Reserve, removal or
// reset. A format has no lock: concurrent reads are safe, changes need exclusive access.
//
// Errors (code -1): an index not below Count() raises ValueIsOutOfRangeException "Индекс %1%
// выходит за пределы количества полей записи: %2%"; an unknown name FieldNameNotFoundException
// "Ошибка! Имя поля "name" не найдено в формате записи!"; appending a present name
// ovra::Exception "Ошибка! Поле с именем "%1%" уже входит в формат записи!"; renaming to (or
// filling with) a present name ovra::Exception "Ошибка! Поле с именем "%1%" уже присутствует
// в формате записи!"; a type of 60 and above FieldFormatInvalidTypeException. Every refused
// operation leaves the format as it was.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/records/fld_format.h"
#include "base/text/array_view.h"
#include "base/text/string_view.h"

namespace ovra {

class RecordFormat {
public:
    using FormatList = std::vector<std::unique_ptr<IFldFormat>>;

    class Iterator {
    public:
        Iterator(const RecordFormat* format, unsigned long position)
            : format_(format), position_(position) {}
        const IFldFormat& operator*() const { return format_->GetUnchecked(position_); }
        const IFldFormat* operator->() const { return &**this; }
        Iterator& operator++() {
            ++position_;
            return *this;
        }
        bool operator==(const Iterator& other) const { return position_ == other.position_; }
        bool operator!=(const Iterator& other) const { return position_ != other.position_; }

    private:
        const RecordFormat* format_;
        unsigned long position_;
    };

    RecordFormat();
    explicit RecordFormat(const std::wstring& name);
    // A null name raises std::logic_error.
    explicit RecordFormat(const wchar_t* name);
    explicit RecordFormat(const StringView& name);
    explicit RecordFormat(const FormatList& formats, void* ignored = nullptr);
    RecordFormat(const std::wstring& name, const FormatList& formats, void* ignored = nullptr);
    RecordFormat(const wchar_t* name, const FormatList& formats, void* ignored = nullptr);
    RecordFormat(const RecordFormat& other);
    RecordFormat(const RecordFormat& other, bool ignored, void* ignored_memory);
    RecordFormat& operator=(const RecordFormat& other);
    ~RecordFormat();

    // Deep copies, built completely before the old content goes.
    void CopyFrom(const RecordFormat& other) { *this = other; }
    void Reset(const RecordFormat& other) { *this = other; }
    // Replaces the content by copies of the list; the name becomes empty.
    void Reset(const FormatList& formats);
    // Releases the implementation; the object may then only be destroyed.
    void Destroy();
    std::shared_ptr<RecordFormat> Clone() const;
    std::shared_ptr<RecordFormat> Clone(void*) const { return Clone(); }
    RecordFormat* Clone(void* place, void* ignored) const;

    unsigned long Count() const;
    bool IsEmpty() const { return Count() == 0; }
    const std::wstring& Name() const;
    void SetName(const std::wstring& name);
    IFldFormat& GetUnchecked(unsigned long index);
    const IFldFormat& GetUnchecked(unsigned long index) const;
    IFldFormat& FormatOf(unsigned long index);
    const IFldFormat& FormatOf(unsigned long index) const;
    IFldFormat& FormatOf(const std::wstring& name);
    const IFldFormat& FormatOf(const std::wstring& name) const;
    IFldFormat& operator[](unsigned long index) { return FormatOf(index); }
    const IFldFormat& operator[](unsigned long index) const { return FormatOf(index); }
    IFldFormat& operator[](const StringView& name) { return FormatOf(IndexByName(name)); }
    const IFldFormat& operator[](const StringView& name) const {
        return FormatOf(IndexByName(name));
    }
    FieldType TypeOf(unsigned long index) const { return FormatOf(index).Type(); }
    FieldType TypeOf(const StringView& name) const { return TypeOf(IndexByName(name)); }
    FieldType TypeOf(const std::wstring& name) const { return TypeOf(IndexByName(name)); }
    FieldType TypeOf(const wchar_t* name) const { return TypeOf(IndexByName(name)); }
    std::wstring FieldName(unsigned long index) const { return FormatOf(index).Name(); }
    // The index of the field bearing the name; FieldNameNotFoundException "Ошибка! Имя поля
    // "name" не найдено в формате записи!" when none does.
    unsigned long IndexByNameOrThrow(const StringView& name) const;
    unsigned long IndexByName(const StringView& name) const { return IndexByNameOrThrow(name); }
    unsigned long IndexByName(const wchar_t* name) const { return IndexByName(StringView(name)); }
    unsigned long IndexByName(const std::wstring& name) const {
        return IndexByName(StringView(name));
    }
    // The index, or Count() when no field bears the name.
    unsigned long TestName(const StringView& name) const;
    unsigned long TestName(const std::wstring& name) const { return TestName(StringView(name)); }
    unsigned long TestName(const wchar_t* name) const { return TestName(StringView(name)); }
    void AssertIndexInRange(unsigned long index) const;
    // The size of the default-value block; records size their value blocks with it.
    std::size_t RecordSize() const;
    // Same count and pairwise Equal field formats; the names of the formats are not compared.
    bool Equal(const RecordFormat& other) const;
    bool operator==(const RecordFormat& other) const { return Equal(other); }
    bool operator!=(const RecordFormat& other) const { return !Equal(other); }
    Iterator begin() const { return Iterator(this, 0); }
    Iterator end() const { return Iterator(this, Count()); }
    Iterator Begin() const { return begin(); }
    Iterator End() const { return end(); }
    Iterator cbegin() const { return begin(); }
    Iterator cend() const { return end(); }
    void ForEachFormat(const std::function<void(const IFldFormat&)>& action) const;
    bool IsNotSet() const { return false; }
    void AssertIsSet() const {}
    bool Copiable() const { return true; }

    // Appending: each returns the new field format.
    IFldFormat& Add(const StringView& name, FieldType type, int options);
    IFldFormat& Add(const std::wstring& name, FieldType type, int options) {
        return Add(StringView(name), type, options);
    }
    // Flags (12) or enumeration (14); an enumeration with foVALUE_ONLY defaults to its first
    // pair's index.
    IFldFormat& Add(const StringView& name, FieldType type, FieldDictionary dictionary,
                    int options);
    IFldFormat& Add(const std::wstring& name, FieldType type, FieldDictionary dictionary,
                    int options) {
        return Add(StringView(name), type, std::move(dictionary), options);
    }
    IFldFormat& Add(const StringView& name, FieldType type,
                    std::shared_ptr<const RecordFormat> nested, int options);
    IFldFormat& Add(const std::wstring& name, FieldType type,
                    std::shared_ptr<const RecordFormat> nested, int options) {
        return Add(StringView(name), type, std::move(nested), options);
    }
    IFldFormat& Add(const StringView& name, FieldType type, std::shared_ptr<RecordFormat>&& nested,
                    int options);
    IFldFormat& Add(const std::wstring& name, FieldType type,
                    std::shared_ptr<RecordFormat>&& nested, int options) {
        return Add(StringView(name), type, std::move(nested), options);
    }
    // A link (23) with its linked table.
    IFldFormat& Add(const StringView& name, FieldType type, const StringView& extra, int options);
    IFldFormat& Add(const std::wstring& name, FieldType type, const std::wstring& extra,
                    int options) {
        return Add(StringView(name), type, StringView(extra), options);
    }
    IFldFormat& Add(const StringView& name, FieldType type, const PrecisionSetter& precision,
                    int options);
    IFldFormat& Add(const std::wstring& name, FieldType type, const PrecisionSetter& precision,
                    int options) {
        return Add(StringView(name), type, precision, options);
    }
    // A copy of the field format (data and default value) under its own name.
    IFldFormat& AppendFormatCopy(const IFldFormat& format);
    IFldFormat& AddFieldFormat(const IFldFormat& format) { return AppendFormatCopy(format); }
    RecordFormat& operator+=(const IFldFormat& format) {
        AddFieldFormat(format);
        return *this;
    }
    RecordFormat& operator+=(const std::unique_ptr<IFldFormat>& format) {
        AddFieldFormat(*format);
        return *this;
    }
    // Copies of the other's field formats in order; a present name stops it (those appended
    // before stay).
    void AddRecordFormat(const RecordFormat& other);
    RecordFormat& operator+=(const RecordFormat& other) {
        AddRecordFormat(other);
        return *this;
    }
    RecordFormat& operator+=(const std::shared_ptr<RecordFormat>& other) {
        AddRecordFormat(*other);
        return *this;
    }
    // Room for n field formats; a non-empty format rebuilds every field format.
    void Reserve(unsigned long n);
    // Warns when foVALUE_ONLY is asked for without a default value.
    void EnsureAllowNullWhenNoDefaultValue(int options) const;

    void SetFieldName(unsigned long index, const std::wstring& name) {
        SetFieldName(index, StringView(name));
    }
    void SetFieldName(unsigned long index, const StringView& name);
    void RenameField(const StringView& old_name, const StringView& new_name);
    void RenameField(const std::wstring& old_name, const std::wstring& new_name) {
        RenameField(StringView(old_name), StringView(new_name));
    }
    void RenameField(const wchar_t* old_name, const wchar_t* new_name) {
        RenameField(StringView(old_name), StringView(new_name));
    }

    void Remove(unsigned long index);
    void Remove(const std::wstring& name) { Remove(IndexByName(StringView(name))); }
    void Remove(const StringView& name) { Remove(IndexByName(name)); }
    // Several fields at once, in any order, repeats allowed; an index out of range removes
    // nothing.
    void Remove(const ArrayView<unsigned long>& indexes);
    void Remove(const std::vector<unsigned long>& indexes) {
        Remove(ArrayView<unsigned long>(indexes.data(), indexes.size()));
    }
    void Remove(IEnumerator<unsigned long>& indexes) { Remove(MakeIndexes(indexes)); }
    void Remove(const std::vector<std::wstring>& names) { Remove(MakeIndexes(names)); }
    void Remove(IEnumerator<StringView>& names) { Remove(MakeIndexes(names)); }
    // Field indexes, ascending, without repeats; every element must exist.
    std::vector<unsigned long> MakeIndexes(IEnumerator<unsigned long>& indexes) const;
    std::vector<unsigned long> MakeIndexes(IEnumerator<StringView>& names) const;
    std::vector<unsigned long> MakeIndexes(const std::vector<std::wstring>& names) const;
    // The same, skipping unknown names and indexes not below Count().
    std::vector<unsigned long> MakeIndexesIfPresent(IEnumerator<StringView>& names) const;
    std::vector<unsigned long> MakeIndexesIfPresent(IEnumerator<unsigned long>& indexes) const;

    // The field format's default value from a field (its storage shared).
    void SetByDefault(unsigned long index, const IField& value);
    void SetByDefault(const std::wstring& name, const IField& value) {
        SetByDefault(IndexByName(StringView(name)), value);
    }
    // The field given its format's default; the index form does no range check.
    void InitByDefault(unsigned long index, IField& field) const;
    void InitByDefault(const std::wstring& name, IField& field) const {
        InitByDefault(IndexByName(StringView(name)), field);
    }

    // The hash of the name index.
    static uint64_t HashName(const StringView& name);

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

// The bytes a record gives the value of a field of the type: FieldValueSize rounded up to
// the alignment of operator new (types outside 1..58 take the 64-bit integer's size).
std::size_t RecordValueSlotSize(FieldType type);

std::shared_ptr<RecordFormat> CreateRecordFormat();
std::shared_ptr<RecordFormat> CreateRecordFormat(const std::wstring& name);
std::shared_ptr<RecordFormat> CreateRecordFormat(const wchar_t* name);
std::shared_ptr<RecordFormat> CreateRecordFormat(const StringView& name);
std::shared_ptr<RecordFormat> CreateRecordFormat(const RecordFormat::FormatList& formats,
                                                 void* ignored);
std::shared_ptr<RecordFormat> CreateRecordFormat(const std::wstring& name,
                                                 const RecordFormat::FormatList& formats,
                                                 void* ignored);
std::shared_ptr<RecordFormat> CreateRecordFormat(const RecordFormat& source, bool ignored,
                                                 void* ignored_memory);
// Made in one allocation with the control block.
std::shared_ptr<RecordFormat> CreateRecFormat();
std::shared_ptr<RecordFormat> CreateRecFormat(const wchar_t* name);
std::shared_ptr<RecordFormat> CreateRecFormat(const std::wstring& name);
std::shared_ptr<RecordFormat> CreateRecFormat(const StringView& name);
// Built in caller memory (room for one RecordFormat), destroyed with DeleteRecordFormat.
RecordFormat* CreateRecordFormat(void* place);
RecordFormat* CreateRecordFormat(void* place, const std::wstring& name);
RecordFormat* CreateRecordFormat(void* place, const RecordFormat& source);
void DeleteRecordFormat(RecordFormat& format);

}  // namespace ovra
