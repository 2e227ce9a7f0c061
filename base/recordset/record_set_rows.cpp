// Rows of a record set: insertion, appending, removal and sorting, and the key index that
// follows every one of them.
#include <algorithm>

#include "base/recordset/record_set_impl.h"
#include "base/recordset/row_order_sort.h"
#include "base/text/error_log.h"

namespace ovra {
namespace {

// p may equal the row count (append); otherwise the row before p must exist.
void CheckInsertPosition(unsigned long position, unsigned long count) {
    if (position != 0 && position - 1 >= count) detail::ThrowRowBounds(position - 1, count);
}

// Copies the source's fields by name into a new row of the format; a source field the format
// lacks is refused before the row joins the set.
std::unique_ptr<Record> CopyByName(const std::shared_ptr<const RecordFormat>& format,
                                   const Record& source) {
    std::unique_ptr<Record> row = RecordSet::RSImpl::NewRow(format);
    for (unsigned long i = 0; i < source.Count(); ++i) {
        const IField& field = source[i];
        IField* target = row->TestField(field.Name());
        if (target == nullptr) {
            detail::ThrowInternalErrorFormat(
                L"Поле \"%1%\" отсутствует в RecordSet'е! В RecordSet можно добавлять только "
                L"записи, имеющие тот же формат, что и RecordSet.",
                field.Name());
        }
        target->Assign(field);
    }
    return row;
}

}  // namespace

std::unique_ptr<Record> RecordSet::RSImpl::NewRow(
    const std::shared_ptr<const RecordFormat>& format) {
    return std::make_unique<Record>(format, nullptr, false, nullptr);
}

std::unique_ptr<Record> RecordSet::RSImpl::MakeRow(
    const std::shared_ptr<const RecordFormat>& format, const Record& row) {
    if (row.Format().get() == format.get()) {
        return std::make_unique<Record>(row, true, nullptr, false, nullptr);
    }
    return CopyByName(format, row);
}

std::unique_ptr<Record> RecordSet::RSImpl::MakeRow(
    const std::shared_ptr<const RecordFormat>& format, Record&& row) {
    if (row.Format().get() == format.get()) return std::make_unique<Record>(std::move(row));
    return CopyByName(format, row);
}

RecordSet::RSImpl::Rows& RecordSet::RSImpl::EditRows() {
    Rows& all = rows.Edit();
    // The tag has come round: hints seen under its last use must not pass for current ones.
    if (rows.Tag() == 1) keyIndex.ForgetHints();
    return all;
}

Record& RecordSet::RSImpl::PlaceRow(unsigned long position, std::unique_ptr<Record> row) {
    if (position == rows.size()) {
        rows.push_back(std::move(row));
    } else {
        Rows& all = EditRows();
        all.insert(all.begin() + static_cast<std::ptrdiff_t>(position), std::move(row));
    }
    ReindexFrom(position);
    return *rows[position];
}

Record& RecordSet::RSImpl::InsertRow(unsigned long position, const Record& row) {
    CheckInsertPosition(position, rows.size());
    return PlaceRow(position, MakeRow(format, row));
}

Record& RecordSet::RSImpl::InsertRow(unsigned long position, Record&& row) {
    CheckInsertPosition(position, rows.size());
    return PlaceRow(position, MakeRow(format, std::move(row)));
}

Record& RecordSet::RSImpl::InsertRow(unsigned long position, std::unique_ptr<Record>& row) {
    if (!row) detail::ThrowInternalError(L"Передана пустая запись для вставки в RecordSet");
    CheckInsertPosition(position, rows.size());
    return PlaceRow(position, MakeRow(format, std::move(*row)));
}

Record& RecordSet::RSImpl::InsertEmptyRow(unsigned long position) {
    CheckInsertPosition(position, rows.size());
    return PlaceRow(position, NewRow(format));
}

Record& RecordSet::RSImpl::AppendEmptyRow() {
    rows.push_back(NewRow(format));
    return *rows.back();
}

Record& RecordSet::RSImpl::AppendRow(const Record& row) {
    rows.push_back(MakeRow(format, row));
    IndexRow(rows.size() - 1);
    return *rows.back();
}

Record& RecordSet::RSImpl::AppendRow(Record&& row) {
    rows.push_back(MakeRow(format, std::move(row)));
    IndexRow(rows.size() - 1);
    return *rows.back();
}

void RecordSet::RSImpl::DeleteRow(unsigned long position) {
    CheckRow(position);
    RemoveRows(position, position + 1);
}

void RecordSet::RSImpl::DeleteRows(unsigned long first, unsigned long end) {
    const unsigned long count = rows.size();
    if (first == end) {
        if (first != 0 && first - 1 >= count) detail::ThrowRowBounds(first - 1, count);
        return;
    }
    if (first >= count) detail::ThrowRowBounds(first, count);
    if (first > end) {
        detail::ThrowBounds(-1,
                            L"Ошибочная пара индексов передана в RecordSet::DelRows. Индекс "
                            L"начала интервала %1% больше индекса конца интервала %2%",
                            first, end);
    }
    if (end - 1 >= count) detail::ThrowRowBounds(end - 1, count);
    RemoveRows(first, end);
}

void RecordSet::RSImpl::RemoveRows(unsigned long first, unsigned long end) {
    const std::optional<unsigned long> column = KeyColumn();
    std::vector<long> removed_keys;
    if (column && !keyIndex.empty()) {
        for (unsigned long row = first; row < end; ++row) {
            if (const std::optional<long> key = KeyValue(row, *column)) {
                keyIndex.erase(*key);
                removed_keys.push_back(*key);
            }
        }
    }
    Rows& all = EditRows();
    all.erase(all.begin() + static_cast<std::ptrdiff_t>(first),
              all.begin() + static_cast<std::ptrdiff_t>(end));
    ReindexFrom(first);
    // A removed key may still be carried by an earlier row; the index must keep finding it
    // there rather than lose the row.
    for (const long key : removed_keys) {
        if (keyIndex.count(key) != 0) continue;
        if (const std::optional<unsigned long> row = LastRowWithKey(key, *column, first))
            IndexKey(key, *row);
    }
}

std::optional<unsigned long> RecordSet::RSImpl::LastRowWithKey(long key, unsigned long column,
                                                               unsigned long end) {
    for (unsigned long row = end; row-- > 0;) {
        if (KeyValue(row, column) == key) return row;
    }
    return std::nullopt;
}

void RecordSet::RSImpl::RekeyRow(unsigned long row, unsigned long column,
                                 std::optional<long> before) {
    const std::optional<long> after = KeyValue(row, column);
    if (before == after) return;
    if (before) {
        const auto found = keyIndex.find(*before);
        if (found != keyIndex.end() && found->second == row) {
            keyIndex.erase(found);
            if (const std::optional<unsigned long> earlier = LastRowWithKey(*before, column, row))
                IndexKey(*before, *earlier);
        }
    }
    if (after) {
        const auto [entry, inserted] = keyIndex.try_emplace(*after, row);
        if (!inserted && entry->second < row) entry->second = row;
        keyIndex.SetHint(entry, rows[entry->second].get(), rows.Tag());
    }
}

void RecordSet::RSImpl::SwapRows(unsigned long first, unsigned long second) {
    CheckRow(first);
    CheckRow(second);
    Rows& all = EditRows();
    std::swap(all[first], all[second]);
    // Indexing only the two rows would let a row moved forward win over a later row with the
    // same key; indexing every row from the first of them keeps the last row the one found.
    ReindexFrom(std::min(first, second));
}

void RecordSet::RSImpl::SortRows(const Comparator& less) {
    // An empty comparator fails at its first call: a set of fewer than two rows compares
    // nothing and stays as it is.
    if (rows.size() < 2) return;
    // A comparator that throws during the sort leaves the rows as they were, and a finished
    // order is put in place without a failure point.
    std::vector<const Record*> order(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) order[i] = rows[i].get();
    detail::SortRowOrder(order, less);
    Rows& all = EditRows();
    for (std::unique_ptr<Record>& row : all) static_cast<void>(row.release());
    for (std::size_t i = 0; i < all.size(); ++i) all[i].reset(const_cast<Record*>(order[i]));
    CheckOrderAndReindex(less);
}

void RecordSet::RSImpl::CheckOrderAndReindex(const Comparator& less) {
    // A comparator claiming a < b and b < a leaves such a pair side by side; the second
    // question is asked only for a pair that looks out of order. One pass does this and the
    // index, as the rows have to be fetched for both; the index is whole before anything
    // fails.
    const std::optional<unsigned long> column = KeyColumn();
    bool contradicted = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i + detail::kRowsAhead < rows.size())
            detail::PrefetchRow(rows[i + detail::kRowsAhead].get());
        if (column) {
            if (const std::optional<long> key = KeyValue(i, *column)) IndexKey(*key, i);
        }
        if (i == 0 || contradicted) continue;
        try {
            const Record& previous = *rows[i - 1];
            const Record& next = *rows[i];
            contradicted = less(next, previous) && less(previous, next);
        } catch (...) {
            ReindexFrom(i + 1);
            throw;
        }
    }
    if (contradicted) {
        ErrorMsg(L"Ошибка сортировки.");
        throw Exception(-1, L"Противоречивая сравнивающая функция.");
    }
}

void RecordSet::RSImpl::SetKeyName(const std::wstring& name) {
    keyName = name;
    RebuildKeyIndex(false);
}

void RecordSet::RSImpl::RebuildKeyIndex(bool lenient) {
    keyIndex.clear();
    const std::optional<unsigned long> column = KeyColumn();
    if (!column) return;
    keyIndex.reserve(rows.size());
    if (!lenient) {
        ReindexFrom(0);
        return;
    }
    for (unsigned long row = 0; row < rows.size(); ++row) {
        try {
            if (const std::optional<long> key = KeyValue(row, *column)) IndexKey(*key, row);
        } catch (const Exception&) {
            // Not an integer: no key can find this row.
        }
    }
}

std::optional<unsigned long> RecordSet::RSImpl::KeyColumn() const {
    if (keyName.empty()) return std::nullopt;
    const unsigned long column = format->TestName(keyName);
    if (column >= format->Count()) return std::nullopt;
    return column;
}

std::optional<long> RecordSet::RSImpl::KeyValue(unsigned long row, unsigned long column) {
    // Read through a const record: a read needs no data of the row's own, and leaves the
    // fields it finds for the look-ups that follow.
    const Record& record = *rows[row];
    const IField& field = record[column];
    if (!field.IsNotNull()) return std::nullopt;
    return field.To<long>();
}

void RecordSet::RSImpl::IndexKey(long key, unsigned long row) {
    const KeyIndex::iterator slot = keyIndex.try_emplace(key, row).first;
    slot->second = row;
    keyIndex.SetHint(slot, rows[row].get(), rows.Tag());
}

void RecordSet::RSImpl::IndexRow(unsigned long row) {
    const std::optional<unsigned long> column = KeyColumn();
    if (!column) return;
    if (const std::optional<long> key = KeyValue(row, *column)) IndexKey(*key, row);
}

void RecordSet::RSImpl::ReindexFrom(unsigned long first) {
    const std::optional<unsigned long> column = KeyColumn();
    if (!column) return;
    for (unsigned long row = first; row < rows.size(); ++row) {
        if (row + detail::kRowsAhead < rows.size())
            detail::PrefetchRow(rows[row + detail::kRowsAhead].get());
        if (const std::optional<long> key = KeyValue(row, *column)) IndexKey(*key, row);
    }
}

}  // namespace ovra
