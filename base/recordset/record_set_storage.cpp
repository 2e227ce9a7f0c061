// The record set's implementation object: construction, copying, reading a cursor,
// comparison and the bounds errors.
#include <stdexcept>

#include "base/recordset/record_set_impl.h"
#include "base/text/error_log.h"
#include "base/text/format.h"
#include "base/text/translation.h"

namespace ovra {
namespace detail {

namespace {

// Builds, copies and compares the state behind a record set, and raises its bounds errors. Both
// cursor constructors end in FillFromCursor, which takes over the cursor's format before it
// inserts rows. The copy constructor shares the format but clones every row. Each bounds error
// passes through the function below, which formats the text once, logs it and then throws it.
[[noreturn]] void ThrowBoundsFormatted(int code, const StringView& pattern, unsigned long first,
                                       unsigned long second) {
    const std::wstring message = Format(pattern, first, second);
    ErrorMsg(message);
    throw CheckBoundsException(code, message, rk(INTERNAL_SERVER_ERROR_MSG));
}

}  // namespace

void ThrowBounds(int code, const wchar_t* pattern, unsigned long first, unsigned long second) {
    ThrowBoundsFormatted(code, StringView(pattern), first, second);
}

template <>
void ThrowErrorFormat<CheckBoundsException>(const StringView& pattern, unsigned long first,
                                            unsigned long second) {
    ThrowBoundsFormatted(0, pattern, first, second);
}

void ThrowRowBounds(unsigned long row, unsigned long count) {
    ThrowErrorFormat<CheckBoundsException>(
        StringView(L"Выход за границы набора данных. Запрошена строка %1%, всего строк %2%"), row,
        count);
}

void ThrowColumnBounds(unsigned long column, unsigned long count) {
    ThrowErrorFormat<CheckBoundsException>(
        StringView(L"Выход за границы набора данных. Запрошен столбец %1%, всего столбцов %2%"),
        column, count);
}

}  // namespace detail

RecordSet::RSImpl::RSImpl() : format(std::make_shared<RecordFormat>()) {}

// A null format is replaced by a new empty one, so Equals can dereference format without a check.
RecordSet::RSImpl::RSImpl(std::shared_ptr<const RecordFormat> format_in,
                          const std::wstring& key_name)
    : format(format_in ? std::move(format_in) : std::make_shared<RecordFormat>()),
      keyName(key_name) {}

RecordSet::RSImpl::RSImpl(const std::shared_ptr<ICursor>& cursor, const std::wstring& key_name)
    : format(std::make_shared<RecordFormat>()), keyName(key_name) {
    if (!cursor) {
        detail::ThrowInternalError(
            L"Ошибка конструирования списка записей! Отсутствуют требуемые входные данные!");
    }
    FillFromCursor(*cursor);
}

// Reading goes on from where the caller's cursor stands and uses it up; rows it has already passed
// are not included.
RecordSet::RSImpl::RSImpl(ICursor& cursor, const std::wstring& key_name)
    : format(std::make_shared<RecordFormat>()), keyName(key_name) {
    FillFromCursor(cursor);
}

RecordSet::RSImpl::RSImpl(const RSImpl& other)
    : format(other.format), keyName(other.keyName), keyIndex(other.keyIndex) {
    rows.reserve(other.rows.size());
    for (const auto& row : other.rows) {
        rows.push_back(std::make_unique<Record>(*row, false, nullptr, true, nullptr));
    }
    // The copied hints name the other set's records; these rows stand at the same positions.
    keyIndex.PointHintsAt(rows);
}

RecordSet::RSImpl::~RSImpl() = default;

void RecordSet::RSImpl::FillFromCursor(ICursor& cursor) {
    // A cursor without a format yields rows of an empty format, so the set keeps one.
    std::shared_ptr<const RecordFormat> cursor_format = cursor.Format();
    format = cursor_format ? std::move(cursor_format) : std::make_shared<RecordFormat>();
    const unsigned long expected = cursor.CurrentAvailableRows();
    // The announced count is checked before it is added to rows.size(), so an absurd value ends in
    // length_error instead of wrapping the sum.
    if (expected > (1ul << 60) - 1) throw std::length_error("vector::reserve");
    rows.reserve(rows.size() + expected);
    // Next() alone decides how many rows are read; the announced count only sizes the reservation.
    // Positions start at the current row count, so new rows go after existing ones.
    for (unsigned long position = rows.size(); cursor.Next(); ++position) {
        InsertRow(position, cursor.Data());
    }
}

// Formats are compared first, then row counts, so the loop can index both sets with one i. Key
// names take no part, and order matters: ids 1, 2 differ from 2, 1.
bool RecordSet::RSImpl::Equals(const RecordSet& other) const {
    const RSImpl& theirs = other.Impl();
    if (!format->Equal(*theirs.format)) return false;
    if (rows.size() != theirs.rows.size()) return false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!(*rows[i] == *theirs.rows[i])) return false;
    }
    return true;
}

// Valid rows run from 0 to size - 1. With one row, row 1 throws; an empty set rejects every row.
void RecordSet::RSImpl::CheckRow(unsigned long row) const {
    if (row >= rows.size()) detail::ThrowRowBounds(row, rows.size());
}

}  // namespace ovra
