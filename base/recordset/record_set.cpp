// The record set's own operations: construction, copy on write of the implementation, and
// the row operations that forward to it.
#include "base/recordset/record_set.h"

#include "base/recordset/record_set_cursor.h"
#include "base/recordset/record_set_impl.h"
#include "base/text/error_log.h"

namespace ovra {

// Row operations reach a reference-counted implementation by two routes: reads take it through
// Impl as it stands, while writes take it through MutableImpl, which first gives this set a copy
// of its own if another holder shares it. The implementation carries the rows, the key index and
// also the walk position, so copies share these until one side writes or steps. Metadata and the
// static cursor sit outside it and follow their own copying rules. A default-constructed set has
// no implementation until first use.
RecordSet::RecordSet() = default;

RecordSet::RecordSet(std::shared_ptr<const RecordFormat> format, const std::wstring& key_name)
    : impl_(std::make_shared<RSImpl>(std::move(format), key_name)) {}

RecordSet::RecordSet(const std::shared_ptr<ICursor>& cursor, const std::wstring& key_name)
    : impl_(std::make_shared<RSImpl>(cursor, key_name)) {}

RecordSet::RecordSet(ICursor& cursor, const std::wstring& key_name)
    : impl_(std::make_shared<RSImpl>(cursor, key_name)) {}

RecordSet::RecordSet(const RecordSet& other)
    : ICursor(other),
      impl_(other.impl_),
      metadata_(other.metadata_),
      staticCursor_(other.staticCursor_) {}

RecordSet& RecordSet::operator=(const RecordSet& other) {
    // Self-assignment leaves here so that metadata_ is never reset from itself.
    if (this == &other) return *this;
    impl_ = other.impl_;
    metadata_.Reset(other.metadata_, true, nullptr, true, nullptr);
    staticCursor_ = other.staticCursor_;
    return *this;
}

RecordSet::~RecordSet() = default;

RecordSet RecordSet::CreateObject(std::shared_ptr<const RecordFormat> format,
                                  const std::wstring& key_name) {
    return RecordSet(std::move(format), key_name);
}

std::shared_ptr<RecordSet> RecordSet::Create(std::shared_ptr<const RecordFormat> format,
                                             const std::wstring& key_name) {
    return std::make_shared<RecordSet>(std::move(format), key_name);
}

std::shared_ptr<RecordSet> RecordSet::Create(const std::shared_ptr<ICursor>& cursor,
                                             const std::wstring& key_name) {
    return std::make_shared<RecordSet>(cursor, key_name);
}

std::shared_ptr<RecordSet> RecordSet::Create(const ICursor& cursor, const std::wstring& key_name) {
    return std::make_shared<RecordSet>(cursor.Clone(), key_name);
}

std::shared_ptr<RecordSet> RecordSet::Clone() const { return std::make_shared<RecordSet>(*this); }

void RecordSet::MakeEmptyImpl() const { impl_ = std::make_shared<RSImpl>(); }

// Call this before taking a row reference or position for writing, since it may replace impl_.
// With sets A and B sharing, the count is 2: A's write copies and leaves both counts at 1, so B's
// next write copies nothing.
RecordSet::RSImpl& RecordSet::MutableImpl() {
    CreateImpl();
    if (impl_.use_count() != 1) impl_ = std::make_shared<RSImpl>(*impl_);
    return *impl_;
}

// Though const, this may assign the mutable impl_ on first use. It never un-shares.
const RecordSet::RSImpl& RecordSet::Impl() const {
    CreateImpl();
    return *impl_;
}

// The count covers every holder, including the snapshot Cursor makes, not just sets the caller can
// see.
bool RecordSet::SharesImpl() const { return impl_ && impl_.use_count() > 1; }

std::shared_ptr<const RecordFormat> RecordSet::Format() const { return Impl().format; }

unsigned long RecordSet::Size() const { return Impl().RowCount(); }

unsigned long RecordSet::ColumnCount() const { return Impl().ColumnCount(); }

bool RecordSet::operator==(const RecordSet& other) const { return Impl().Equals(other); }

// Un-shares even if the caller only reads, because the returned reference allows writing; reading
// through a const set avoids that copy.
Record& RecordSet::Row(unsigned long index) {
    RSImpl& impl = MutableImpl();
    impl.CheckRow(index);
    return *impl.rows[index];
}

const Record& RecordSet::Row(unsigned long index) const {
    const RSImpl& impl = Impl();
    impl.CheckRow(index);
    return *impl.rows[index];
}

// The new row is last, so its index position is the count less one: with 3 rows before, it is row
// 3.
Record& RecordSet::AddRow() {
    RSImpl& impl = MutableImpl();
    Record& row = impl.AppendEmptyRow();
    // A key column with a default value gives the new row a key at once.
    impl.IndexRow(impl.RowCount() - 1);
    return row;
}

Record& RecordSet::AddRow(const Record& row) { return MutableImpl().AppendRow(row); }

Record& RecordSet::AddRow(Record&& row) { return MutableImpl().AppendRow(std::move(row)); }

Record& RecordSet::InsRow(unsigned long position) { return MutableImpl().InsertEmptyRow(position); }

Record& RecordSet::InsRow(unsigned long position, const Record& row) {
    return MutableImpl().InsertRow(position, row);
}

Record& RecordSet::InsRow(unsigned long position, Record&& row) {
    return MutableImpl().InsertRow(position, std::move(row));
}

Record& RecordSet::InsRow(unsigned long position, std::unique_ptr<Record> row) {
    return MutableImpl().InsertRow(position, row);
}

void RecordSet::SwapRows(unsigned long first, unsigned long second) {
    MutableImpl().SwapRows(first, second);
}

void RecordSet::DelRow(unsigned long position) { MutableImpl().DeleteRow(position); }

void RecordSet::DelRow(Iterator<const RecordSet> position) {
    // Ownership is by object identity: an iterator of a copy is refused even while both sets share
    // rows.
    if (position.Owner() != this) {
        detail::ThrowInternalError(
            L"RecordSet::DelRow: iterator does not belong to this RecordSet");
    }
    DelRow(position.Position());
}

void RecordSet::DelRow(Record& row) {
    RSImpl& impl = MutableImpl();
    for (unsigned long i = 0; i < impl.RowCount(); ++i) {
        // Matches by address, so a record with equal values does not count. Returning at once also
        // ends the loop before the deletion shifts later rows.
        if (impl.rows[i].get() == &row) return impl.DeleteRow(i);
    }
    detail::ThrowInternalError(L"Ошибка удаления записи: запись не принадлежит данному набору.");
}

void RecordSet::DelRows(unsigned long first, unsigned long end) {
    MutableImpl().DeleteRows(first, end);
}

void RecordSet::DelRows(Iterator<const RecordSet> first, Iterator<const RecordSet> end) {
    if (first.Owner() != this) {
        detail::ThrowInternalError(
            L"RecordSet::DelRows: 'from' iterator does not belong to this RecordSet");
    }
    if (end.Owner() != first.Owner()) {
        detail::ThrowInternalError(
            L"RecordSet::DelRows: 'to' iterator does not belong to this RecordSet");
    }
    DelRows(first.Position(), end.Position());
}

void RecordSet::Clear() {
    RSImpl& impl = MutableImpl();
    // Rows and key index must be emptied together, or keys would still lead to removed positions.
    impl.EditRows().clear();
    impl.keyIndex.clear();
}

void RecordSet::SortRows(bool (*less)(const Record&, const Record&)) {
    // A null function becomes an empty comparator, which fails only when two rows are compared.
    MutableImpl().SortRows(less ? Comparator(less) : Comparator());
}

void RecordSet::SortRowsFunc(const Comparator& less) { MutableImpl().SortRows(less); }

const std::wstring& RecordSet::KeyName() const { return Impl().keyName; }

void RecordSet::SetKeyName(const std::wstring& name) { MutableImpl().SetKeyName(name); }

std::shared_ptr<ICursor> RecordSet::Cursor() const {
    // The inner copy shares the implementation, so no row is copied here; this set's next write
    // does that if the snapshot still shares it.
    return std::make_shared<CursorFromRecordSet>(std::make_shared<RecordSet>(*this));
}

std::shared_ptr<ICursor> RecordSet::StaticCursor() const {
    // Later writes do not refresh the cached cursor: made over 2 rows, it still shows 2 after a
    // third is added.
    if (!staticCursor_) staticCursor_ = Cursor();
    return staticCursor_;
}

// The position counts steps taken: with 2 rows it goes 0, 1, 2, then the call returns false and it
// stays at 2. Stepping un-shares, so a copy's walk is not moved.
bool RecordSet::ImplNext() {
    RSImpl& impl = MutableImpl();
    // Not an equality test, because deletions can leave the position beyond the row count.
    if (impl.position >= impl.RowCount()) return false;
    ++impl.position;
    return true;
}

const Record& RecordSet::ImplData() const {
    const RSImpl& impl = Impl();
    // Positions 0 and 1 both give row 0, and 2 gives row 1. The check that follows raises for an
    // empty set or a current row past the end after deletions.
    const unsigned long row = impl.position == 0 ? 0 : impl.position - 1;
    impl.CheckRow(row);
    return *impl.rows[row];
}

}  // namespace ovra
