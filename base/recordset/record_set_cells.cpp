// Cells of a record set: the field of one row in one column, with the bounds checks, the
// state queries and the copy of a whole row into a caller's record.
#include <ostream>

#include "base/recordset/record_set_impl.h"
#include "base/text/error_log.h"
#include "base/text/translation.h"

namespace ovra {

// Access to a single cell comes down to CellField, which checks the row, then the column, and
// hands out the field. Readers call CreateImpl before they use impl_, while writers go through
// MutableImpl, which keeps a write out of other copies of the set. Overloads that take a column
// name resolve it first and pass the index on, so an unknown name is reported before a bad row.
// Writes given as callbacks run inside WriteCell, which has the row rekeyed when the cell lies in
// the key column.
IField& RecordSet::RSImpl::CellField(unsigned long row, unsigned long column) {
    CheckRow(row);
    if (column >= format->Count()) detail::ThrowColumnBounds(column, format->Count());
    // The row's own storage is made unique first, so readers un-share it as writers do.
    return (*rows[row])[column];
}

// `write` may change the cell in any way, so the key handling is wrapped around it here and the
// callers needn't know which column is the key.
void RecordSet::RSImpl::WriteCell(unsigned long row, unsigned long column,
                                  FunctionView<void(IField&)> write) {
    IField& field = CellField(row, column);
    const std::optional<unsigned long> key_column = KeyColumn();
    // An empty optional differs from every column number, so a set without a key column takes this
    // short path too.
    if (key_column != column) {
        write(field);
        return;
    }
    // The old key has to be read before the write, since afterwards the field no longer holds it
    // and RekeyRow needs it.
    const std::optional<long> before = KeyValue(row, column);
    try {
        write(field);
    } catch (...) {
        // A write may throw after it has already changed the field, so the row is rekeyed on this
        // path as well before the error goes on to the caller.
        RekeyRow(row, column, before);
        throw;
    }
    RekeyRow(row, column, before);
}

bool RecordSet::RSImpl::IsNull(unsigned long row, unsigned long column) {
    return CellField(row, column).IsNull();
}

// Not the same as IsNull: a cell can be null and still count as set.
bool RecordSet::RSImpl::IsUndefined(unsigned long row, unsigned long column) {
    return !CellField(row, column).IsSetValue();
}

bool RecordSet::RSImpl::IsContainValue(unsigned long row, unsigned long column) {
    return !CellField(row, column).IsNotContainValue();
}

bool RecordSet::RSImpl::ReadBinary(unsigned long row, unsigned long column, std::ostream& out) {
    const IField& field = CellField(row, column);
    // A null cell writes nothing and answers false, which lets the caller tell it from a value
    // whose stream form is empty.
    if (field.IsNull()) return false;
    field.WriteTo(out);
    return true;
}

// Both checks come before the first assignment, so a call refused by them leaves `target` as it
// was. The result is true whenever the method returns; failures come as exceptions.
bool RecordSet::RSImpl::CopyRowTo(unsigned long row, Record& target) const {
    CheckRow(row);
    // Fields are copied by position, so the formats must match as a whole: the same fields in
    // another order would put values into the wrong ones.
    if (!target.Format()->Equal(*format)) {
        const std::wstring message = L"Форматы записей не совпадают";
        ErrorMsg(message);
        throw Exception(1, message, rk(INTERNAL_SERVER_ERROR_MSG));
    }
    const Record& source = *rows[row];
    for (unsigned long i = 0; i < format->Count(); ++i) target[i].Assign(source[i]);
    return true;
}

unsigned long RecordSet::ColumnByName(const StringView& name) const {
    // The local pointer shares ownership of the format for the length of the look-up.
    const std::shared_ptr<const RecordFormat> held = Format();
    return held->IndexByName(name);
}

const IField& RecordSet::Cell(unsigned long row, unsigned long column) const {
    CreateImpl();
    return impl_->CellField(row, column);
}

IField& RecordSet::MutableCell(unsigned long row, unsigned long column) {
    return MutableImpl().CellField(row, column);
}

bool RecordSet::Get(unsigned long row, unsigned long column, std::ostream& out) const {
    CreateImpl();
    return impl_->ReadBinary(row, column, out);
}

bool RecordSet::Get(unsigned long row, const std::wstring& column, std::ostream& out) const {
    const unsigned long position = ColumnByName(column);
    return Get(row, position, out);
}

bool RecordSet::IsNull(unsigned long row, unsigned long column) const {
    CreateImpl();
    return impl_->IsNull(row, column);
}

bool RecordSet::IsNull(unsigned long row, const std::wstring& column) const {
    const unsigned long position = ColumnByName(column);
    return IsNull(row, position);
}

bool RecordSet::IsUndefined(unsigned long row, unsigned long column) const {
    CreateImpl();
    return impl_->IsUndefined(row, column);
}

bool RecordSet::IsUndefined(unsigned long row, const std::wstring& column) const {
    const unsigned long position = ColumnByName(column);
    return IsUndefined(row, position);
}

bool RecordSet::IsContainValue(unsigned long row, unsigned long column) const {
    CreateImpl();
    return impl_->IsContainValue(row, column);
}

bool RecordSet::IsContainValue(unsigned long row, const std::wstring& column) const {
    const unsigned long position = ColumnByName(column);
    return IsContainValue(row, position);
}

// `write` is only a view of the caller's function. It runs before WriteCell returns and isn't
// kept, so the lambdas below may capture their arguments by reference.
void RecordSet::WriteCellAt(unsigned long row, unsigned long column,
                            FunctionView<void(IField&)> write) {
    MutableImpl().WriteCell(row, column, write);
}

RecordSet& RecordSet::operator()(unsigned long row, unsigned long column, const wchar_t* text) {
    WriteCellAt(row, column, [&](IField& field) { field.From(text); });
    return *this;
}

RecordSet& RecordSet::operator()(unsigned long row, const std::wstring& column,
                                 const wchar_t* text) {
    // The text goes on as a std::wstring, so the string is built before the cell is looked up.
    return (*this)(row, column, std::wstring(text));
}

RecordSet& RecordSet::operator()(unsigned long row, unsigned long column, std::istream& in) {
    WriteCellAt(row, column, [&](IField& field) { field.ReadFrom(in); });
    return *this;
}

RecordSet& RecordSet::operator()(unsigned long row, const std::wstring& column, std::istream& in) {
    // Called for its effect alone. It comes before the name is resolved, so it has taken place
    // even when the name is unknown and ColumnByName throws.
    MutableImpl();
    const unsigned long position = ColumnByName(column);
    return (*this)(row, position, in);
}

bool RecordSet::Row(unsigned long index, Record& target) const {
    CreateImpl();
    return impl_->CopyRowTo(index, target);
}

}  // namespace ovra
