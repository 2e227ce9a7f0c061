// Inserting and removing columns: a new format is built, every row is rebuilt in it with its
// values copied by position, then format and rows are swapped in together.
#include <algorithm>
#include <functional>

#include "base/config/container_enumerator.h"
#include "base/recordset/record_set_impl.h"
#include "base/text/error_log.h"

namespace ovra {
namespace {

using Rows = RecordSet::RSImpl::Rows;

// Tells RebuildRows that there is no column to make null. As the largest unsigned long it lies
// above the position of an existing column.
constexpr unsigned long kNoColumn = ~0ul;

// The elements of a vector or array view the caller keeps, one by one.
template <class Container, class Element>
class ContainerEnumerator final : public IEnumerator<Element> {
public:
    // Only the address is stored, so the container must outlive the enumerator. The size is taken
    // once here, so the container must not grow or shrink during the walk.
    explicit ContainerEnumerator(const Container& items)
        : items_(&items), position_(items.size()) {}
    Element GetCurrent() const override { return items_->data()[position_.Current()]; }
    bool MoveNext() override { return position_.MoveNext(); }

private:
    const Container* items_;
    detail::ContainerPosition position_;
};

// Rebuilds each row in `format`, moving old column `from` to new column `to` and making
// `null_column` null first. The set is untouched until every row is built.
Rows RebuildRows(const detail::RowStore& rows, const std::shared_ptr<const RecordFormat>& format,
                 const std::vector<std::pair<unsigned long, unsigned long>>& moves,
                 unsigned long null_column) {
    Rows rebuilt;
    // Room for all rows is reserved up front, so the list itself does not reallocate while rows
    // are added.
    rebuilt.reserve(rows.size());
    for (const auto& old_row : rows) {
        // A column that is neither the target of a move nor `null_column` keeps the state NewRow
        // gave it.
        std::unique_ptr<Record> row = RecordSet::RSImpl::NewRow(format);
        // Throws for a column that refuses null, such as one with foVALUE_ONLY. With no rows the
        // loop body never runs, so the same column can be inserted into an empty set.
        if (null_column != kNoColumn) (*row)[null_column].SetNull();
        const Record& source = *old_row;
        // Values are copied and the old row stays intact, so a throw here only discards `rebuilt`.
        for (const auto& [from, to] : moves) (*row)[to].Assign(source[from]);
        rebuilt.push_back(std::move(row));
    }
    return rebuilt;
}

}  // namespace

// Appends a field like `source` to the end of `target`. The type picks the overload of Add,
// because a dictionary, nested format or precision has to be handed over separately; a type that
// falls to the default branch is rebuilt from name, type and options alone.
void AppendFieldFormatCopy(RecordFormat& target, const IFldFormat& source) {
    const std::wstring& name = source.Name();
    const FieldType type = source.Type();
    // Add takes the options as an int, so only the low 32 bits are carried over.
    const int options = static_cast<int>(source.Options() & 0xFFFFFFFFu);
    switch (type) {
        case ftFLAGS:
        case ftENUM:
            target.Add(name, type, FieldDictionary(source.Dictionary()), options);
            break;
        case ftRECORD:
        case ftRECORD_SET:
            target.Add(name, type, source.NestedRecordFormat(), options);
            break;
        case ftMONEY:
        case ftMONEY_ARRAY:
            target.Add(name, type, PrecisionSetter{source.Precision()}, options);
            break;
        default:
            target.Add(name, type, options);
            break;
    }
}

// `append_new` must add exactly one field, since the moves shift later columns by one. It runs
// with the mutex held and std::mutex is not recursive, so it must not call anything that locks
// this set again. Inserting at 1 among three columns gives the moves 0 to 0, 1 to 2 and 2 to 3,
// with column 1 made null.
unsigned long RecordSet::RSImpl::InsertColumn(
    unsigned long position, const std::function<void(RecordFormat&)>& append_new) {
    std::lock_guard<std::mutex> lock(mutex);
    const unsigned long count = format->Count();
    // A position equal to the count is accepted and means appending.
    if (position > count) detail::ThrowColumnBounds(position, count);
    auto rebuilt_format = std::make_shared<RecordFormat>(format->Name());
    for (unsigned long i = 0; i < position; ++i)
        AppendFieldFormatCopy(*rebuilt_format, format->GetUnchecked(i));
    // A name already in the format makes Add throw, here or in the next loop when the older field
    // comes after the new one. Either way only the unfinished format is lost.
    append_new(*rebuilt_format);
    for (unsigned long i = position; i < count; ++i)
        AppendFieldFormatCopy(*rebuilt_format, format->GetUnchecked(i));
    std::vector<std::pair<unsigned long, unsigned long>> moves;
    for (unsigned long i = 0; i < count; ++i) moves.emplace_back(i, i < position ? i : i + 1);
    // A column inserted before others starts null; an appended one as a new record leaves it.
    const unsigned long null_column = position < count ? position : kNoColumn;
    // From here the format is read-only, because the set and all its rows share this one object.
    std::shared_ptr<const RecordFormat> shared_format = std::move(rebuilt_format);
    // Up to and including this step only locals have changed, so a throw leaves the set with its
    // old format and rows.
    Rows rebuilt = RebuildRows(rows, shared_format, moves, null_column);
    // Must be read before `format` is replaced, as it asks about the old columns.
    const bool had_key = KeyColumn().has_value();
    // After the swap `rebuilt` holds the old records, which keeps them alive until this method
    // returns.
    EditRows().swap(rebuilt);
    // Each row's new record stands where the old one stood.
    keyIndex.PointHintsAt(rows);
    format = std::move(shared_format);
    // A new column of the key's name becomes the key column.
    if (!had_key) RebuildKeyIndex(true);
    return position;
}

// `positions` must be strictly ascending, because a single walk over the columns matches them
// against one advancing iterator. Removing {0, 2} of three columns keeps only column 1, with the
// move 1 to 0.
void RecordSet::RSImpl::DeleteColumns(const std::vector<unsigned long>& positions) {
    std::lock_guard<std::mutex> lock(mutex);
    const unsigned long count = format->Count();
    auto rebuilt_format = std::make_shared<RecordFormat>(format->Name());
    std::vector<std::pair<unsigned long, unsigned long>> moves;
    auto next = positions.begin();
    for (unsigned long i = 0; i < count; ++i) {
        if (next != positions.end() && *next == i) {
            ++next;
            continue;
        }
        AppendFieldFormatCopy(*rebuilt_format, format->GetUnchecked(i));
        // The number of moves so far is also the number of columns kept so far, hence the new
        // index of this one.
        moves.emplace_back(i, moves.size());
    }
    // A position left over was never met. With three columns, {2, 1} stops at 1, which exists but
    // came too late, and {1, 1} stops at its repeat; both are order errors. {1, 5} stops at 5,
    // which is out of bounds. The check stands before any row is rebuilt.
    if (next != positions.end()) {
        if (*next < count) {
            detail::ThrowInternalError(
                L"Индексы колонок для удаления должены быть строго упорядочены по возрастанию");
        }
        detail::ThrowColumnBounds(*next, count);
    }
    std::shared_ptr<const RecordFormat> shared_format = std::move(rebuilt_format);
    Rows rebuilt = RebuildRows(rows, shared_format, moves, kNoColumn);
    // As in InsertColumn, this has to be asked while the old format is still in place.
    const bool had_key = KeyColumn().has_value();
    EditRows().swap(rebuilt);
    // Each row's new record stands where the old one stood.
    keyIndex.PointHintsAt(rows);
    format = std::move(shared_format);
    // Without its key column the set finds no row by key.
    if (had_key && !KeyColumn()) RebuildKeyIndex(true);
}

namespace {

// Captures by value, so the returned function owns its copy of the name and does not depend on the
// arguments staying alive.
std::function<void(RecordFormat&)> Appender(const std::wstring& name, FieldType type, int options) {
    return [=](RecordFormat& format) { format.Add(name, type, options); };
}

}  // namespace

namespace detail {

// Only logs; the caller goes on and adds the column.
void WarnValueOnlyWithoutDefault(int options) {
    if ((options & foVALUE_ONLY) == 0) return;
    WarningMsg(
        L"RecordFormat::Append<T> с параметром foVALUE_ONLY вызван без задания значения по "
        L"умолчанию, воспользуйтесь перегрузкой с указанием значения по умолчанию!");
}

}  // namespace detail

// No position means after the last column. The count is read from the same implementation object
// that is then changed.
unsigned long RecordSet::InsertColumnAt(std::optional<unsigned long> position,
                                        const std::function<void(RecordFormat&)>& append_new) {
    RSImpl& impl = MutableImpl();
    return impl.InsertColumn(position ? *position : impl.ColumnCount(), append_new);
}

unsigned long RecordSet::InsCol(unsigned long position, const std::wstring& name, FieldType type,
                                int options) {
    return MutableImpl().InsertColumn(position, Appender(name, type, options));
}

unsigned long RecordSet::InsCol(unsigned long position, const std::wstring& name, FieldType type,
                                const FieldDictionary& dictionary, int options) {
    // Capturing by reference is enough here and in the overloads below, because InsertColumn calls
    // the function before it returns and does not keep it.
    return MutableImpl().InsertColumn(position, [&](RecordFormat& format) {
        format.Add(name, type, FieldDictionary(dictionary), options);
    });
}

unsigned long RecordSet::InsCol(unsigned long position, const std::wstring& name, FieldType type,
                                const PrecisionSetter& precision, int options) {
    return MutableImpl().InsertColumn(
        position, [&](RecordFormat& format) { format.Add(name, type, precision, options); });
}

unsigned long RecordSet::InsCol(unsigned long position, const std::wstring& name, FieldType type,
                                std::shared_ptr<const RecordFormat> nested, int options) {
    return MutableImpl().InsertColumn(
        position, [&](RecordFormat& format) { format.Add(name, type, nested, options); });
}

// Inserting at the column count takes the appending path, so existing rows get the new column in a
// new record's state and not as null.
unsigned long RecordSet::AddCol(const std::wstring& name, FieldType type, int options) {
    RSImpl& impl = MutableImpl();
    return impl.InsertColumn(impl.ColumnCount(), Appender(name, type, options));
}

unsigned long RecordSet::AddCol(const std::wstring& name, FieldType type,
                                const FieldDictionary& dictionary, int options) {
    RSImpl& impl = MutableImpl();
    return InsCol(impl.ColumnCount(), name, type, dictionary, options);
}

unsigned long RecordSet::AddCol(const std::wstring& name, FieldType type,
                                const PrecisionSetter& precision, int options) {
    RSImpl& impl = MutableImpl();
    return InsCol(impl.ColumnCount(), name, type, precision, options);
}

// Views the parameter itself as a list of one, which is valid for the length of the call.
void RecordSet::DelCol(unsigned long position) { DelCol(ArrayView<unsigned long>(&position, 1)); }

void RecordSet::DelCol(const ArrayView<unsigned long>& positions) {
    // Returns before MutableImpl, so rows shared with another set stay shared.
    if (positions.empty()) return;
    // Looks for a neighbouring pair whose left value is not less than its right one. Finding none
    // proves the list strictly ascending, as DeleteColumns requires, and saves the sort.
    if (std::adjacent_find(positions.begin(), positions.end(), std::greater_equal<>()) ==
        positions.end()) {
        MutableImpl().DeleteColumns(std::vector<unsigned long>(positions.begin(), positions.end()));
        return;
    }
    // For {2, 0, 2} the pair 2, 0 leads here; sorting gives {0, 2, 2} and dropping repeats gives
    // {0, 2}.
    std::vector<unsigned long> ordered(positions.begin(), positions.end());
    std::sort(ordered.begin(), ordered.end());
    ordered.erase(std::unique(ordered.begin(), ordered.end()), ordered.end());
    MutableImpl().DeleteColumns(ordered);
}

void RecordSet::DelCol(const std::vector<unsigned long>& positions) {
    DelCol(ArrayView<unsigned long>(positions.data(), positions.size()));
}

// The whole list is turned into indexes before the first column goes, so each position refers to
// the columns as they are now.
void RecordSet::DelCol(IEnumerator<unsigned long>& positions) {
    const std::vector<unsigned long> ordered = Format()->MakeIndexes(positions);
    DelCol(ordered);
}

// An unknown name throws; DelColIfPresent is the form that skips it.
void RecordSet::DelCol(const StringView& name) { DelCol(ColumnByName(name)); }

void RecordSet::DelCol(const std::vector<std::wstring>& names) {
    detail::StringContainerEnumeratorImpl each(names);
    DelCol(each);
}

void RecordSet::DelCol(IEnumerator<StringView>& names) {
    const std::vector<unsigned long> ordered = Format()->MakeIndexes(names);
    DelCol(ordered);
}

// A position at or past the column count is ignored, where DelCol would throw.
void RecordSet::DelColIfPresent(unsigned long position) {
    if (position < ColumnCount()) DelCol(position);
}

// For an unknown name TestName gives an index not below the column count, which the positional
// form then skips.
void RecordSet::DelColIfPresent(const StringView& name) {
    DelColIfPresent(Format()->TestName(name));
}

void RecordSet::DelColIfPresent(const ArrayView<StringView>& names) {
    ContainerEnumerator<ArrayView<StringView>, StringView> each(names);
    DelColIfPresent(each);
}

void RecordSet::DelColIfPresent(const std::vector<StringView>& names) {
    ContainerEnumerator<std::vector<StringView>, StringView> each(names);
    DelColIfPresent(each);
}

// Unknown names are dropped while indexes are made. If none remain, DelCol gets an empty list and
// changes nothing.
void RecordSet::DelColIfPresent(IEnumerator<StringView>& names) {
    const std::vector<unsigned long> ordered = Format()->MakeIndexesIfPresent(names);
    DelCol(ordered);
}

void RecordSet::DelColIfPresent(const ArrayView<unsigned long>& positions) {
    ContainerEnumerator<ArrayView<unsigned long>, unsigned long> each(positions);
    DelColIfPresent(each);
}

void RecordSet::DelColIfPresent(const std::vector<unsigned long>& positions) {
    ContainerEnumerator<std::vector<unsigned long>, unsigned long> each(positions);
    DelColIfPresent(each);
}

// Positions past the end are dropped: {2, 7, 0} on three columns removes 2 and 0 and leaves the
// middle one.
void RecordSet::DelColIfPresent(IEnumerator<unsigned long>& positions) {
    const std::vector<unsigned long> ordered = Format()->MakeIndexesIfPresent(positions);
    DelCol(ordered);
}

}  // namespace ovra
