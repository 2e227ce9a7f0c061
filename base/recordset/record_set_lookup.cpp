// Finding rows by the value of the key column, and extending a set by the rows of another.
#include <vector>

#include "base/recordset/format_field_list.h"
#include "base/recordset/record_set_impl.h"
#include "base/text/error_log.h"

namespace ovra {

void RecordSet::RSImpl::ThrowNoKeyName() {
    throw Exception(-1, L"Поле ключа записи не задано для данной выборки.");
}

void RecordSet::RSImpl::ThrowKeyNotFound(long key) const {
    throw Exception(-1, L"Не найдена запись в выборке по указанному ключу: \"" + keyName +
                            L"\" = " + std::to_wstring(key));
}

void RecordSet::RSImpl::Extend(const RecordSet& other) {
    const RSImpl& source = other.Impl();
    // Taken before any row is appended: extending a set by itself appends its earlier rows.
    const std::shared_ptr<const RecordFormat> source_format = source.format;
    const unsigned long source_rows = source.rows.size();
    std::vector<unsigned long> field_map;
    field_map.reserve(format->Count());
    for (unsigned long i = 0; i < format->Count(); ++i) {
        const std::wstring& name = format->GetUnchecked(i).Name();
        const unsigned long position = source_format->TestName(name);
        if (position >= source_format->Count()) {
            detail::ThrowInternalErrorFormat(
                L"RecordSet with fields \"%1%\" cannot be extended with recordset with fields "
                L"\"%2%\" because there is no field \"%3%\"",
                FormatFieldList(*format), FormatFieldList(*source_format), name);
        }
        field_map.push_back(position);
    }
    const unsigned long first_new = rows.size();
    try {
        for (unsigned long row = 0; row < source_rows; ++row) {
            source.CheckRow(row);
            // Appending may reallocate `rows`, which is also the source's when they are one set.
            Record& target = AppendEmptyRow();
            const Record& from = *source.rows[row];
            for (unsigned long i = 0; i < field_map.size(); ++i)
                target[i].Assign(from[field_map[i]]);
        }
    } catch (...) {
        // The rows appended before the failure stay, and so must be found by their keys.
        ReindexFrom(first_new);
        throw;
    }
    ReindexFrom(first_new);
}

std::optional<unsigned long> RecordSet::TryFindIndexByKey(long key) const {
    CreateImpl();
    return impl_->TryFindIndexByKey(key);
}

unsigned long RecordSet::IndexByKey(long key) const {
    CreateImpl();
    return impl_->IndexByKey(key);
}

const Record& RecordSet::RSImpl::RowAt(unsigned long position) const { return *rows.at(position); }

const Record& RecordSet::RowByKey(long key) const {
    CreateImpl();
    return impl_->RowByKey(key);
}

Record& RecordSet::RowByKey(long key) {
    // MutableImpl made the records this set's own; the look-up itself is the const one.
    return const_cast<Record&>(MutableImpl().RowByKey(key));
}

const Record* RecordSet::TryFindRowByKey(long key) const {
    CreateImpl();
    return impl_->TryFindRowByKey(key);
}

Record* RecordSet::TryFindRowByKey(long key) {
    return const_cast<Record*>(MutableImpl().TryFindRowByKey(key));
}

void RecordSet::Extend(const RecordSet& other) {
    // `other` may be this very set: MutableImpl must run first so both read one object.
    RSImpl& impl = MutableImpl();
    impl.Extend(other);
}

}  // namespace ovra
