// ovra::RecordSet, rows of one record format with typed cell access, an optional key column
// and its index, column editing and format migration. Copies share the rows until one of
// them writes; the writer then takes a copy of its own (copy on write).
//
//   auto format = ovra::CreateRecFormat();
//   format->Add(ovra::StringView(L"id"), ovra::ftINT64, 0);
//   ovra::RecordSet set(format, L"id");
//   ovra::Record row(format);
//   row[0ul].Set(42L);
//   set.AddRow(row);
//   set.RowByKey(42);                                   // the row, found by its key
//
// One record set object is used by one thread at a time; even reading a cell may un-share a
// row's field storage. Errors are exceptions: every bounds check raises ovra::Exception
// (CheckBoundsException) "Выход за границы набора данных. Запрошена строка %1%, всего строк
// %2%" or "... Запрошен столбец %1%, всего столбцов %2%" before anything changes.
#pragma once

#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "base/records/cursor.h"
#include "base/records/record.h"
#include "base/recordset/column_types.h"
#include "base/recordset/record_set_iterator.h"
#include "base/text/function_view.h"
#include "base/values/navigation_result.h"

namespace ovra {

class RecordSet : public ICursor {
public:
    class RSImpl;
    using Comparator = std::function<bool(const Record&, const Record&)>;
    using RenameMap = std::map<std::wstring, std::wstring>;

    // No rows and, on first use, an empty format.
    RecordSet();
    // An empty set of the format (an empty pointer gives an empty format); `key_name` names
    // the key column, empty for none.
    explicit RecordSet(std::shared_ptr<const RecordFormat> format,
                       const std::wstring& key_name = std::wstring());
    // Every row the cursor yields from its position on, in its format. An empty pointer
    // raises ovra::Exception "Ошибка конструирования списка записей! Отсутствуют требуемые
    // входные данные!".
    RecordSet(const std::shared_ptr<ICursor>& cursor, const std::wstring& key_name);
    // The same; the caller's cursor ends at its end.
    RecordSet(ICursor& cursor, const std::wstring& key_name);
    // Shares the rows (copied on the first write), the metadata record (copied on its first
    // write) and the static cursor. There are no move operations: moving copies, so a set
    // moved from keeps its rows.
    RecordSet(const RecordSet& other);
    // Shares the rows and the static cursor; the metadata record is copied at once.
    RecordSet& operator=(const RecordSet& other);
    ~RecordSet() override;

    static RecordSet CreateObject(std::shared_ptr<const RecordFormat> format,
                                  const std::wstring& key_name);
    static std::shared_ptr<RecordSet> Create(std::shared_ptr<const RecordFormat> format,
                                             const std::wstring& key_name);
    static std::shared_ptr<RecordSet> Create(const std::shared_ptr<ICursor>& cursor,
                                             const std::wstring& key_name);
    // Reads a clone of the cursor, so the caller's cursor stays where it is.
    static std::shared_ptr<RecordSet> Create(const ICursor& cursor, const std::wstring& key_name);
    // A shared copy (the rows stay shared until one side writes).
    std::shared_ptr<RecordSet> Clone() const;

    // The shared implementation: created empty on demand; MutableImpl also un-shares it.
    // Inline: every read of a row or a cell begins here.
    void CreateImpl() const {
        if (!impl_) MakeEmptyImpl();
    }
    RSImpl& MutableImpl();
    const RSImpl& Impl() const;
    // Whether another record set shares this one's rows (for tests and diagnostics).
    bool SharesImpl() const;

    std::shared_ptr<const RecordFormat> Format() const;
    std::shared_ptr<const RecordFormat> ImplFormat() const override { return Format(); }
    unsigned long Size() const override;
    bool IsEmpty() const override { return Size() == 0; }
    bool ImplIsEmpty() const override { return IsEmpty(); }
    const RecordSet& InnerRecordSet() const { return *this; }
    unsigned long ColumnCount() const;
    bool operator==(const RecordSet& other) const;
    bool operator!=(const RecordSet& other) const { return !(*this == other); }
    // The rows' texts in brackets, separated by ", " (record_set_text.h).
    std::wstring ToString() const;

    // Cells. A column is a position or a field name (FieldNameNotFoundException "Ошибка! Имя
    // поля "name" не найдено в формате записи!", raised before the row is checked).
    unsigned long ColumnByName(const StringView& name) const;
    unsigned long ColumnByName(const std::wstring& name) const {
        return ColumnByName(StringView(name));
    }
    unsigned long ColumnByName(const wchar_t* name) const { return ColumnByName(StringView(name)); }
    // The field of a cell; reading un-shares the row's field storage as writing does.
    const IField& Cell(unsigned long row, unsigned long column) const;
    IField& MutableCell(unsigned long row, unsigned long column);
    // The value converted to T as IField::To converts it (FieldReadNullException for a cell
    // without a value, FieldTypeMismatchException or InvalidCastFieldException for a type
    // that does not convert). With T a const reference, the stored value itself, valid while
    // the cell is not written and the rows are not replaced.
    template <class T>
    T Get(unsigned long row, unsigned long column) const {
        if constexpr (std::is_reference_v<T>) {
            return Cell(row, column).template Ref<std::remove_cvref_t<T>>();
        } else if constexpr (std::is_same_v<T, char>) {
            // char is read as the 8-bit integer it stands for.
            return static_cast<char>(Cell(row, column).template To<signed char>());
        } else {
            return Cell(row, column).template To<T>();
        }
    }
    template <class T>
    T Get(unsigned long row, const std::wstring& column) const {
        const unsigned long position = ColumnByName(column);
        return Get<T>(row, position);
    }
    template <class T>
    const T& GetRef(unsigned long row, unsigned long column) const {
        return Get<const T&>(row, column);
    }
    template <class T>
    const T& GetRef(unsigned long row, const std::wstring& column) const {
        return Get<const T&>(row, column);
    }
    // The record a cell holds (type 20), as Get<const Record&>.
    const Record& NestedRec(unsigned long row, unsigned long column) const;
    // The record set a cell holds (type 21), not copied: changes made through the pointer
    // change the cell's set. The non-const forms make this set's rows its own first, so the
    // set reached is held by these rows only; treat the const forms' result as read-only.
    std::shared_ptr<RecordSet> Child(unsigned long row, unsigned long column);
    std::shared_ptr<RecordSet> Child(unsigned long row, const std::wstring& column);
    std::shared_ptr<RecordSet> Child(unsigned long row, unsigned long column) const;
    std::shared_ptr<RecordSet> Child(unsigned long row, const std::wstring& column) const;
    // The value's stream form written to `out`; false, writing nothing, for a null cell.
    bool Get(unsigned long row, unsigned long column, std::ostream& out) const;
    bool Get(unsigned long row, const std::wstring& column, std::ostream& out) const;
    bool IsNull(unsigned long row, unsigned long column) const;
    bool IsNull(unsigned long row, const std::wstring& column) const;
    bool IsUndefined(unsigned long row, unsigned long column) const;
    bool IsUndefined(unsigned long row, const std::wstring& column) const;
    bool IsContainValue(unsigned long row, unsigned long column) const;
    bool IsContainValue(unsigned long row, const std::wstring& column) const;
    // Writes a cell and returns the set, so writes chain: nullptr makes it null, texts are
    // read as the field's type, another field is assigned with conversion, a byte stream is
    // read in the value's stream form, any other value goes through the field's setter for
    // its type. The set's rows are made its own before a name is resolved. Writing the key
    // cell moves the row's key in the key index; a key written through a record or field
    // that Row, RowByKey or MutableCell handed out is seen only after SetKeyName.
    template <class T>
    requires(!std::is_base_of_v<std::istream, T>) RecordSet& operator()(unsigned long row,
                                                                        unsigned long column,
                                                                        const T& value) {
        WriteCellAt(row, column, [&](IField& field) { WriteCell(field, value); });
        return *this;
    }
    template <class T>
    requires(!std::is_base_of_v<std::istream, T>) RecordSet& operator()(unsigned long row,
                                                                        const std::wstring& column,
                                                                        const T& value) {
        MutableImpl();
        const unsigned long position = ColumnByName(column);
        return (*this)(row, position, value);
    }
    RecordSet& operator()(unsigned long row, unsigned long column, const wchar_t* text);
    // A null text raises std::logic_error.
    RecordSet& operator()(unsigned long row, const std::wstring& column, const wchar_t* text);
    RecordSet& operator()(unsigned long row, unsigned long column, std::istream& in);
    RecordSet& operator()(unsigned long row, const std::wstring& column, std::istream& in);

    // Rows. Positions run from 0; an insert position may equal Size() (append).
    Record& Row(unsigned long index);
    const Record& Row(unsigned long index) const;
    Record& operator[](unsigned long index) { return Row(index); }
    const Record& operator[](unsigned long index) const { return Row(index); }
    // Copies the row's values into `target`, whose field formats must equal the set's
    // (ovra::Exception code 1 "Форматы записей не совпадают"). Always true.
    bool Row(unsigned long index, Record& target) const;
    Iterator<RecordSet> begin() { return Iterator<RecordSet>(this, 0); }
    Iterator<RecordSet> end() { return Iterator<RecordSet>(this, Size()); }
    Iterator<const RecordSet> begin() const { return Iterator<const RecordSet>(this, 0); }
    Iterator<const RecordSet> end() const { return Iterator<const RecordSet>(this, Size()); }
    Iterator<RecordSet> Begin() { return begin(); }
    Iterator<RecordSet> End() { return end(); }
    Iterator<const RecordSet> Begin() const { return begin(); }
    Iterator<const RecordSet> End() const { return end(); }
    // An empty row of the set's format (indexed only when its key column has a default).
    Record& AddRow();
    // A copy of the record: shared format object - values copied; another format - fields
    // copied by name (ovra::Exception "Поле "%1%" отсутствует в RecordSet'е! ..." for a field
    // the set lacks). The key index takes the new row.
    Record& AddRow(const Record& row);
    // As AddRow(const Record&), taking over the record's storage when it has the set's
    // format object.
    Record& AddRow(Record&& row);
    Record& InsRow(unsigned long position);
    Record& InsRow(unsigned long position, const Record& row);
    Record& InsRow(unsigned long position, Record&& row);
    // The pointed record moved in, then destroyed with the pointer; an empty pointer raises
    // ovra::Exception before anything changes.
    Record& InsRow(unsigned long position, std::unique_ptr<Record> row);
    // Both positions below Size(); both rows are re-indexed.
    void SwapRows(unsigned long first, unsigned long second);
    void DelRow(unsigned long position);
    // ovra::Exception "RecordSet::DelRow: iterator does not belong to this RecordSet" for an
    // iterator of another set.
    void DelRow(Iterator<const RecordSet> position);
    // The row that is this very record object; ovra::Exception "Ошибка удаления записи:
    // запись не принадлежит данному набору." for any other record.
    void DelRow(Record& row);
    // The half-open range [first, end).
    void DelRows(unsigned long first, unsigned long end);
    void DelRows(Iterator<const RecordSet> first, Iterator<const RecordSet> end);
    // Removes every row; format, key name, metadata and walk position stay.
    void Clear();
    // Stable: rows comparing equal keep their order. A comparator that answers true for both
    // orders of a pair it leaves side by side raises ovra::Exception "Противоречивая
    // сравнивающая функция." (every row stays, in some order); an empty one raises
    // std::bad_function_call at the first comparison. An exception from the comparator
    // leaves the rows where they were, unless it comes from the last pass, which checks the
    // sorted neighbours: the rows are sorted then. Either way the key index follows them.
    void SortRows(bool (*less)(const Record&, const Record&));
    void SortRowsFunc(const Comparator& less);
    // Keeps, in order, the rows the predicate accepts.
    void Filter(FunctionView<bool(const Record&)> keep);
    // A new set of the same format object, no key column, a copy of the metadata and copies
    // of the accepted rows.
    RecordSet FilterCopy(FunctionView<bool(const Record&)> keep);

    // The key column and its index (key value -> row position).
    const std::wstring& KeyName() const;
    // Stores the name and rebuilds the index from every row.
    void SetKeyName(const std::wstring& name);
    // ovra::Exception "Поле ключа записи не задано для данной выборки." without a key column,
    // "Не найдена запись в выборке по указанному ключу: "id" = 42" for an absent key.
    unsigned long IndexByKey(long key) const;
    // The row at the position the index gives, range-tested: a position past the last row
    // raises std::out_of_range.
    const Record& RowByKey(long key) const;
    Record& RowByKey(long key);
    std::optional<unsigned long> TryFindIndexByKey(long key) const;
    const Record* TryFindRowByKey(long key) const;
    Record* TryFindRowByKey(long key);
    // Appends the rows of `other`, fields taken by name (ovra::Exception naming the first
    // field of this set that `other` lacks; nothing is appended then).
    void Extend(const RecordSet& other);
    // The rows whose columns equal the sample's fields (null matching null), with this set's
    // format and key column; a sample field the set lacks gives no rows. Bit 0 of `flags`
    // copies the metadata record into the result.
    RecordSet Filter(const Record& sample, int flags);

    // Columns. Insert positions run from 0 to ColumnCount(); every row is rebuilt. A new
    // column is null in the rows when inserted before another column, and as a new record
    // leaves it when appended.
    unsigned long InsCol(unsigned long position, const std::wstring& name, FieldType type,
                         int options);
    unsigned long InsCol(unsigned long position, const std::wstring& name, FieldType type,
                         const FieldDictionary& dictionary, int options);
    unsigned long InsCol(unsigned long position, const std::wstring& name, FieldType type,
                         const PrecisionSetter& precision, int options);
    unsigned long InsCol(unsigned long position, const std::wstring& name, FieldType type,
                         std::shared_ptr<const RecordFormat> nested, int options);
    // Typed columns: T gives the field type (ColumnFieldType). foVALUE_ONLY is logged as a
    // warning (no default value is given) and, inserted before another column of a set with
    // rows, fails as the new cells cannot be null.
    template <class T>
    unsigned long AddCol(const std::wstring& name, int options) {
        return InsertColumnAt(std::nullopt, [&](RecordFormat& format) {
            AppendTypedField<T>(format, name, options);
        });
    }
    template <class T>
    unsigned long AddCol(const std::wstring& name, FieldDictionary dictionary, int options) {
        return InsertColumnAt(std::nullopt, [&](RecordFormat& format) {
            AppendTypedField<T>(format, name, std::move(dictionary), options);
        });
    }
    template <class T>
    unsigned long AddCol(const std::wstring& name, const PrecisionSetter& precision, int options) {
        return InsertColumnAt(std::nullopt, [&](RecordFormat& format) {
            AppendTypedField<T>(format, name, precision, options);
        });
    }
    template <class T>
    unsigned long InsCol(unsigned long position, const std::wstring& name, int options) {
        return InsertColumnAt(
            position, [&](RecordFormat& format) { AppendTypedField<T>(format, name, options); });
    }
    template <class T>
    requires std::is_same_v<T, TriFlags>
    unsigned long InsCol(unsigned long position, const std::wstring& name,
                         FieldDictionary dictionary, int options) {
        return InsertColumnAt(position, [&](RecordFormat& format) {
            AppendTypedField<T>(format, name, std::move(dictionary), options);
        });
    }
    unsigned long AddCol(const std::wstring& name, FieldType type, int options);
    unsigned long AddCol(const std::wstring& name, FieldType type,
                         const FieldDictionary& dictionary, int options);
    unsigned long AddCol(const std::wstring& name, FieldType type, const PrecisionSetter& precision,
                         int options);
    // Deleting columns. Lists may come in any order with repeats; an empty list changes
    // nothing. The strict forms raise, deleting nothing, for an index not below ColumnCount()
    // (CheckBoundsException; ValueIsOutOfRangeException for an enumerator) or a missing name
    // (FieldNameNotFoundException); the IfPresent forms skip what is absent.
    void DelCol(unsigned long position);
    void DelCol(const ArrayView<unsigned long>& positions);
    void DelCol(const std::vector<unsigned long>& positions);
    void DelCol(IEnumerator<unsigned long>& positions);
    void DelCol(const StringView& name);
    void DelCol(const std::wstring& name) { DelCol(StringView(name)); }
    void DelCol(const wchar_t* name) { DelCol(StringView(name)); }
    void DelCol(const std::vector<std::wstring>& names);
    void DelCol(IEnumerator<StringView>& names);
    void DelColIfPresent(unsigned long position);
    void DelColIfPresent(const StringView& name);
    void DelColIfPresent(const std::wstring& name) { DelColIfPresent(StringView(name)); }
    void DelColIfPresent(const wchar_t* name) { DelColIfPresent(StringView(name)); }
    void DelColIfPresent(const ArrayView<StringView>& names);
    void DelColIfPresent(const std::vector<StringView>& names);
    void DelColIfPresent(IEnumerator<StringView>& names);
    void DelColIfPresent(const ArrayView<unsigned long>& positions);
    void DelColIfPresent(const std::vector<unsigned long>& positions);
    void DelColIfPresent(IEnumerator<unsigned long>& positions);

    // Format changes keeping values by field name (ovra::Exception code 0 "Мигрировать на
    // указанный формат не удалось, ..." when a value does not convert; nothing changes then).
    bool Migrate(std::shared_ptr<const RecordFormat> format);
    bool Migrate(std::shared_ptr<const RecordFormat> format, const RenameMap& renames);
    // The column takes the field format (and its name) and becomes the last column.
    void ChangeColumnFormat(const std::wstring& name, const IFldFormat& format);
    virtual void RenameField(const std::wstring& old_name, const std::wstring& new_name);

    // The metadata record: named items beside the rows. An item set again is removed and
    // appended anew, so it stands last.
    const Record& Metadata() const { return metadata_; }
    Record& Metadata() { return metadata_; }
    // Keys of the fixed items: "__OUTCOME__", "__PATH__", "__NAV_RESULT__".
    static const std::wstring OUTCOME_KEY;
    static const std::wstring PATH_KEY;
    static const std::wstring NAV_RESULT_KEY;
    // Removes the item of the key when present; an empty key raises ovra::Exception
    // "Передан пустой ключ метаданных".
    void CheckMetadata(const StringView& key);
    // The item of the key; ovra::Exception "Метаданные с ключом "key" не заданы" without one.
    const IField& MetadataItem(const std::wstring& key) const;
    // Replaces the metadata record by a copy of `metadata`.
    void SetMetadata(const Record& metadata);
    // Stores a copy of the value as the item named by the field (of the value's type);
    // "Передан пустой ключ метаданных" for a field without a name.
    void SetMetadata(const IField& value);
    // Stores the navigation result as the item of the key (type 59).
    void SetMetadata(const std::wstring& key, const dbi::NavigationResult& result);
    // Stores a copy of the set (sharing its rows until one side writes) as the item of the
    // key (type 21).
    void SetMetadata(const std::wstring& key, const RecordSet& set);
    // Stores the pointer itself as the item of the key (type 20): the item shares the record.
    void SetRecordMetadata(const std::wstring& key, const std::shared_ptr<Record>& record);
    // A new cursor over the record set stored under PATH_KEY; an empty pointer without one.
    std::shared_ptr<ICursor> Path() const;
    // Reads every row the cursor yields into a record set stored under PATH_KEY; an empty
    // pointer removes the item.
    void SetPath(const std::shared_ptr<ICursor>& path);
    // The record stored under OUTCOME_KEY, shared; an empty pointer without one.
    std::shared_ptr<Record> Outcome() const;
    // Stores the pointer under OUTCOME_KEY; an empty pointer removes the item.
    void SetOutcome(const std::shared_ptr<Record>& outcome);
    // The result of a paged query; kind nrNONE when none was stored.
    dbi::NavigationResult NavResult() const;
    void SetNavResult(const dbi::NavigationResult& result);

    // One row per distinct combination of the group fields' values (in the order of each
    // group's first row): the group fields, then a record-set field named `nested_name`
    // holding the group's rows in row order, with the fields of `nested_fields` (null: every
    // field that is not a group field). All nested sets share one format. Errors are
    // ovra::Exception "RecordSet::Aggregate: no field %1% present" and "RecordSet::Aggregate:
    // empty field set for aggregation specified".
    RecordSet AggregateImpl(IEnumerator<StringView>& group_fields, const StringView& nested_name,
                            IEnumerator<StringView>* nested_fields) const;
    // One row per distinct combination of the group fields' values (in the order of each
    // group's first row): the group fields, then an array field named `array_name` with the
    // value field's values of the group's rows in row order (null for a null value). Value
    // fields of types 1, 4-9, 11, 15-17, 34 and 57 only; errors are ovra::Exception
    // "RecordSet::Aggregate: no field %1% present", "RecordSet::ArrayAggregate: empty field
    // set for aggregation specified" and "... type of field "%1%" (%2%) does not support
    // aggregation to array".
    RecordSet ArrayAggregateImpl(IEnumerator<StringView>& group_fields,
                                 const StringView& value_field, const StringView& array_name) const;

    // A cursor over a snapshot of the rows: later changes to this set do not show in it.
    std::shared_ptr<ICursor> Cursor() const;
    // One cursor per set, made over a snapshot at the first call and handed out again in
    // whatever position its users left it; copies of the set share it.
    std::shared_ptr<ICursor> StaticCursor() const;

protected:
    bool ImplNext() override;
    // The current row of the set's own walk (MoveNext, GetCurrent); the first row before the
    // first step.
    const Record& ImplData() const override;
    std::shared_ptr<ICursor> ImplClone() const override { return Cursor(); }

private:
    void MakeEmptyImpl() const;
    // The column appended by `append_new` goes before `position`, or last without one.
    unsigned long InsertColumnAt(std::optional<unsigned long> position,
                                 const std::function<void(RecordFormat&)>& append_new);

    // Writes the cell through `write`, keeping the key index right (record_set_cells.cpp).
    void WriteCellAt(unsigned long row, unsigned long column, FunctionView<void(IField&)> write);
    template <class T>
    static void WriteCell(IField& field, const T& value) {
        if constexpr (std::is_same_v<T, std::nullptr_t>) {
            field.SetNull();
        } else if constexpr (std::is_same_v<T, std::wstring>) {
            field.From(value);
        } else if constexpr (std::is_base_of_v<IField, T>) {
            field.Assign(value);
        } else {
            field.Set(value);
        }
    }

    mutable std::shared_ptr<RSImpl> impl_;
    Record metadata_;
    mutable std::shared_ptr<ICursor> staticCursor_;
};

}  // namespace ovra
