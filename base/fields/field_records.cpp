// The field operations that take records: the record, record-set and navigation setters and the
// access to the fields of a nested record.
#include "base/fields/field.h"
#include "base/records/paging_record.h"
#include "base/records/record.h"
#include "base/recordset/record_set.h"

namespace ovra {
namespace {

// Whether the field, of the given type, already holds that very object.
template <class R>
bool HoldsObject(const Field& field, FieldType type, const R& object) {
    return field.Type() == type && field.ContainsValue() &&
           field.As<std::shared_ptr<R>>().Content().get() == &object;
}

}  // namespace

void Field::Set(const Record& value) {
    Checked();
    if (HoldsObject(*this, ftRECORD, value)) return;
    Set(std::make_shared<Record>(value, false, nullptr, true, nullptr));
}

void Field::Set(Record&& value) {
    Checked();
    if (HoldsObject(*this, ftRECORD, value)) return;
    Set(std::make_shared<Record>(std::move(value)));
}

void Field::Set(const std::shared_ptr<Record>& value) {
    Checked();
    if (!value) return SetNull();
    if (Type() == ftNAVIGATION)
        return Holder<dbi::Navigation>(ftNAVIGATION).Store(bl::GetNavigationParam(*value));
    Holder<std::shared_ptr<Record>>(ftRECORD).Store(value);
}

void Field::Set(const RecordSet& value) {
    Checked();
    if (HoldsObject(*this, ftRECORD_SET, value)) return;
    Set(std::make_shared<RecordSet>(value));
}

// Record sets have no move: the new set shares the source's rows, which stays intact.
void Field::Set(RecordSet&& value) { Set(static_cast<const RecordSet&>(value)); }

void Field::Set(const std::shared_ptr<RecordSet>& value) {
    Checked();
    if (!value) return SetNull();
    Holder<std::shared_ptr<RecordSet>>(ftRECORD_SET).Store(value);
}

void Field::Set(const dbi::Navigation& value) {
    Checked();
    Holder<dbi::Navigation>(ftNAVIGATION).Store(value);
}

const IField& Field::NestedField(std::size_t index) const { return Ref<Record>()[index]; }

IField& Field::NestedField(std::size_t index) { return Ref<Record>()[index]; }

const IField& Field::NestedField(const std::wstring& name) const { return Ref<Record>()[name]; }

IField& Field::NestedField(const std::wstring& name) { return Ref<Record>()[name]; }

const IField& Field::NestedField(const wchar_t* name) const {
    return NestedField(std::wstring(name));
}

IField& Field::NestedField(const wchar_t* name) { return NestedField(std::wstring(name)); }

}  // namespace ovra
