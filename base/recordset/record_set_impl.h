// ovra::RecordSet::RSImpl, the shared implementation of a record set: its format, the owned
// rows, the lock of the column operations, the key column and the key index, and the
// position of the set's own enumeration. Included by the record set's sources and tests.
//
// Invariant kept by every row operation: when the key column exists, `keyIndex` maps each
// non-null key to the position of the last row (in row order) that carries it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/records/record_format.h"
#include "base/recordset/key_index.h"
#include "base/recordset/record_set.h"
#include "base/recordset/row_store.h"
#include "base/text/function_view.h"

namespace ovra {

// The record set's bounds error; codes 0 (row or column) and -1 (a reversed row range).
class CheckBoundsException : public Exception {
    OVRA_EXCEPTION_CLASS(CheckBoundsException, Exception)
};

namespace detail {

// Logs the message (pattern with %1% and %2%), then throws CheckBoundsException.
[[noreturn]] void ThrowBounds(int code, const wchar_t* pattern, unsigned long first,
                              unsigned long second);
// The bounds raiser over two numbers; the instance is the one for CheckBoundsException, code 0.
template <class E>
[[noreturn]] void ThrowErrorFormat(const StringView& pattern, unsigned long first,
                                   unsigned long second);
template <>
[[noreturn]] void ThrowErrorFormat<CheckBoundsException>(const StringView& pattern,
                                                         unsigned long first, unsigned long second);
[[noreturn]] void ThrowRowBounds(unsigned long row, unsigned long count);
[[noreturn]] void ThrowColumnBounds(unsigned long column, unsigned long count);

}  // namespace detail

class RecordSet::RSImpl {
public:
    // Hashed: no operation needs the keys in order, and look-ups stay one probe deep.
    using KeyIndex = detail::KeyIndex;
    using Rows = detail::RowStore::Rows;

    RSImpl();
    RSImpl(std::shared_ptr<const RecordFormat> format, const std::wstring& key_name);
    RSImpl(const std::shared_ptr<ICursor>& cursor, const std::wstring& key_name);
    RSImpl(ICursor& cursor, const std::wstring& key_name);
    // Rows copied (a row that owns its format is shared copy on write), key index copied,
    // position 0.
    RSImpl(const RSImpl& other);
    RSImpl& operator=(const RSImpl&) = delete;
    ~RSImpl();

    void FillFromCursor(ICursor& cursor);
    // Equal field formats and equal rows in order; key and position take no part.
    bool Equals(const RecordSet& other) const;

    unsigned long RowCount() const { return rows.size(); }
    unsigned long ColumnCount() const { return format->Count(); }
    void CheckRow(unsigned long row) const;

    // Cells (record_set_cells.cpp): row checked, then column, then the row's field.
    IField& CellField(unsigned long row, unsigned long column);
    bool IsNull(unsigned long row, unsigned long column);
    bool IsUndefined(unsigned long row, unsigned long column);
    bool IsContainValue(unsigned long row, unsigned long column);
    bool ReadBinary(unsigned long row, unsigned long column, std::ostream& out);
    bool CopyRowTo(unsigned long row, Record& target) const;

    // Rows (record_set_rows.cpp).
    // The rows for a change other than an append; the key index's hints no longer hold.
    Rows& EditRows();
    Record& InsertRow(unsigned long position, const Record& row);
    Record& InsertRow(unsigned long position, Record&& row);
    Record& InsertRow(unsigned long position, std::unique_ptr<Record>& row);
    Record& InsertEmptyRow(unsigned long position);
    Record& AppendEmptyRow();
    Record& AppendRow(const Record& row);
    Record& AppendRow(Record&& row);
    static std::unique_ptr<Record> MakeRow(const std::shared_ptr<const RecordFormat>& format,
                                           const Record& row);
    static std::unique_ptr<Record> MakeRow(const std::shared_ptr<const RecordFormat>& format,
                                           Record&& row);
    void SwapRows(unsigned long first, unsigned long second);
    void DeleteRow(unsigned long position);
    void DeleteRows(unsigned long first, unsigned long end);
    void SortRows(const Comparator& less);
    void SetKeyName(const std::wstring& name);

    // Key index upkeep: nothing without a key column.
    std::optional<long> KeyValue(unsigned long row, unsigned long column);
    void IndexRow(unsigned long row);
    void ReindexFrom(unsigned long first);
    // Empties the index and indexes every row: called whenever the key column may have
    // appeared, gone or changed its values, so the index never points at a wrong row.
    // `lenient` leaves out a row whose key does not read as an integer (a column change may
    // have put text there) instead of failing half-way through the change.
    void RebuildKeyIndex(bool lenient);

    // Writes a cell through `write` (cells.cpp); a write to the key column moves the row's key
    // in the index, also when `write` fails part-way.
    void WriteCell(unsigned long row, unsigned long column, FunctionView<void(IField&)> write);

    // Key lookup and extension (record_set_lookup.cpp).
    // Inline and free of error handling on the way to a found row: a look-up is the hash
    // probe and little else.
    std::optional<unsigned long> TryFindIndexByKey(long key) const {
        if (keyName.empty()) ThrowNoKeyName();
        const KeyIndex::const_iterator found = keyIndex.find(key);
        if (found == keyIndex.end()) return std::nullopt;
        return found->second;
    }
    unsigned long IndexByKey(long key) const {
        if (keyName.empty()) ThrowNoKeyName();
        const KeyIndex::const_iterator found = keyIndex.find(key);
        if (found == keyIndex.end()) ThrowKeyNotFound(key);
        return found->second;
    }
    // The row of the key. The record is read through the slot's hint while the rows have the
    // tag it was seen under, without reading the rows: one memory read less on the way to a
    // cell. Any other slot takes the rows' own record.
    const Record& RowByKey(long key) const {
        if (keyName.empty()) ThrowNoKeyName();
        const KeyIndex::const_iterator found = keyIndex.find(key);
        if (found == keyIndex.end()) ThrowKeyNotFound(key);
        return RowOf(found);
    }
    const Record* TryFindRowByKey(long key) const {
        if (keyName.empty()) ThrowNoKeyName();
        const KeyIndex::const_iterator found = keyIndex.find(key);
        return found == keyIndex.end() ? nullptr : &RowOf(found);
    }
    const Record& RowOf(KeyIndex::const_iterator slot) const {
        if (const Record* row = keyIndex.Hint(slot, rows.Tag())) [[likely]]
            return *row;
        return RowAt(slot->second);
    }
    // The rows' own record, read with at(): a position past the last row raises
    // std::out_of_range rather than reading freed memory, whatever the index holds.
    const Record& RowAt(unsigned long position) const;
    void IndexKey(long key, unsigned long row);
    [[noreturn]] static void ThrowNoKeyName();
    [[noreturn]] void ThrowKeyNotFound(long key) const;
    void Extend(const RecordSet& other);

    // Columns (record_set_columns.cpp). `append_new` appends the new column's field format.
    unsigned long InsertColumn(unsigned long position,
                               const std::function<void(RecordFormat&)>& append_new);
    // Strictly increasing positions.
    void DeleteColumns(const std::vector<unsigned long>& positions);
    static std::unique_ptr<Record> NewRow(const std::shared_ptr<const RecordFormat>& format);

    // Format conversion (record_set_migration.cpp).
    bool Migrate(std::shared_ptr<const RecordFormat> target, const RenameMap* renames);
    void ChangeColumnFormat(const std::wstring& name, const IFldFormat& format);
    void RenameField(const std::wstring& old_name, const std::wstring& new_name);

    // Selection by a sample record (record_set_filter.cpp).
    RecordSet Select(const Record& sample) const;

    std::shared_ptr<const RecordFormat> format;
    detail::RowStore rows;
    std::mutex mutex;
    std::wstring keyName;
    KeyIndex keyIndex;
    std::uint64_t position = 0;

private:
    // The key column's position, or none without a key name or such a column.
    std::optional<unsigned long> KeyColumn() const;
    Record& PlaceRow(unsigned long position, std::unique_ptr<Record> row);
    // After a sort: rebuilds the key index and refuses a comparator that put a pair both ways.
    void CheckOrderAndReindex(const Comparator& less);
    // Removes [first, end) (checked by the caller) and brings the key index up to date.
    void RemoveRows(unsigned long first, unsigned long end);
    // The last row before `end` whose key is `key`.
    std::optional<unsigned long> LastRowWithKey(long key, unsigned long column, unsigned long end);
    // After the key cell of `row` changed from `before`: the row's old key falls back to an
    // earlier row that carries it, and its new key points at the row unless a later row
    // carries it too.
    void RekeyRow(unsigned long row, unsigned long column, std::optional<long> before);
};

// Appends a field format equal to `source` (name, type, options and the type's extra:
// dictionary, nested format or precision; not its default value).
void AppendFieldFormatCopy(RecordFormat& target, const IFldFormat& source);

}  // namespace ovra
