// Giving a record set another format while keeping its values: migration by field name (with
// optional renames), the change of one column's field format, and renaming a column.
#include <exception>
#include <vector>

#include "base/recordset/record_set_impl.h"
#include "base/text/error_log.h"
#include "base/text/format.h"
#include "base/text/translation.h"

namespace ovra {
namespace {

using ColumnPairs = std::vector<std::pair<unsigned long, unsigned long>>;

// Pairs source positions with target positions. A rename entry wins over an equal name, and one
// naming a field the target lacks throws; a source column without a match is left out, so its
// values are dropped. With source (id, name) and target (name, extra) the result is the one pair
// (1, 0), and `extra` stays as NewRow made it.
ColumnPairs PairColumns(const RecordFormat& source, const RecordFormat& target,
                        const RecordSet::RenameMap* renames) {
    ColumnPairs pairs;
    for (unsigned long u = 0; u < source.Count(); ++u) {
        const std::wstring& name = source.GetUnchecked(u).Name();
        if (renames != nullptr) {
            const auto renamed = renames->find(name);
            if (renamed != renames->end()) {
                const unsigned long t = target.TestName(renamed->second);
                if (t >= target.Count()) {
                    detail::ThrowInternalErrorFormat(
                        L"Неверно указано поле для переименования при преобразовании форматов. "
                        L"Исходное поле: \"%1%\" новое имя поля: %2%",
                        name, renamed->second);
                }
                pairs.emplace_back(u, t);
                continue;
            }
        }
        const unsigned long t = target.TestName(name);
        if (t < target.Count()) pairs.emplace_back(u, t);
    }
    return pairs;
}

}  // namespace

// Returns true or throws; no path returns false.
bool RecordSet::RSImpl::Migrate(std::shared_ptr<const RecordFormat> target,
                                const RenameMap* renames) {
    // The mutex is not recursive, so a caller such as ChangeColumnFormat must not hold it here.
    std::lock_guard<std::mutex> lock(mutex);
    const ColumnPairs pairs = PairColumns(*format, *target, renames);
    // The new rows are built aside: if a value fails to convert, the set still has its old rows,
    // format and key index.
    Rows rebuilt;
    rebuilt.reserve(rows.size());
    for (const auto& old_row : rows) {
        std::unique_ptr<Record> row = NewRow(target);
        const Record& source = *old_row;
        for (const auto& [from, to] : pairs) {
            try {
                (*row)[to].Assign(source[from]);
            } catch (const std::exception&) {
                // `format` is still the old one at this point, so `from` gives the name of the
                // source column.
                const std::wstring message =
                    ::ovra::Format(StringView(L"Мигрировать на указанный формат не удалось, ввиду "
                                              L"несовместимостипреобразования типов поля %1%!"),
                                   format->GetUnchecked(from).Name());
                ErrorMsg(message);
                throw Exception(0, message, rk(INTERNAL_SERVER_ERROR_MSG));
            }
        }
        rebuilt.push_back(std::move(row));
    }
    // Taken through EditRows so that the key index stops trusting the records it remembers; after
    // the swap `rebuilt` holds the old rows and frees them on return.
    EditRows().swap(rebuilt);
    // Rows and format must both be the new ones before the index is rebuilt, as the key column is
    // looked up in the format and its values are read from the rows.
    format = std::move(target);
    // The key column may be gone, new, or hold converted values.
    RebuildKeyIndex(true);
    return true;
}

void RecordSet::RSImpl::ChangeColumnFormat(const std::wstring& name, const IFldFormat& changed) {
    auto copy = std::make_shared<RecordFormat>(*format);
    const unsigned long position = copy->IndexByName(name);
    // Removed before the changed format is added, so that a change of type alone does not put two
    // fields of one name in the copy. Migrate matches by name, so the column need not keep its
    // position.
    copy->Remove(position);
    copy->AddFieldFormat(changed);
    RenameMap renames;
    // Without this entry a column that also changes its name would find no partner in the target,
    // and its values would be lost.
    if (changed.Name() != name) renames[name] = changed.Name();
    Migrate(std::move(copy), &renames);
}

void RecordSet::RSImpl::RenameField(const std::wstring& old_name, const std::wstring& new_name) {
    auto copy = std::make_shared<RecordFormat>(*format);
    copy->SetFieldName(copy->IndexByName(old_name), new_name);
    // Read while `format` still has the old names. With key "id" at 0, renaming it to "ID" turns 0
    // into none and forces a rebuild; renaming another column leaves 0 and the index stays valid.
    const std::optional<unsigned long> key_before = KeyColumn();
    // Every row takes the renamed format; values stay where they are.
    for (const auto& row : rows) row->SetFormatSameTypes(copy);
    // Moved only after the loop, which gives the same format object to each row.
    format = std::move(copy);
    // Renaming the key column away drops the index; naming a column after the key builds it.
    if (KeyColumn() != key_before) RebuildKeyIndex(true);
}

bool RecordSet::Migrate(std::shared_ptr<const RecordFormat> format) {
    // Null renames means columns are matched by equal names alone.
    return MutableImpl().Migrate(std::move(format), nullptr);
}

bool RecordSet::Migrate(std::shared_ptr<const RecordFormat> format, const RenameMap& renames) {
    return MutableImpl().Migrate(std::move(format), &renames);
}

void RecordSet::ChangeColumnFormat(const std::wstring& name, const IFldFormat& format) {
    MutableImpl().ChangeColumnFormat(name, format);
}

void RecordSet::RenameField(const std::wstring& old_name, const std::wstring& new_name) {
    MutableImpl().RenameField(old_name, new_name);
}

}  // namespace ovra
