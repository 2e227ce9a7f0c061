// The operations that change a record's shape: appending (with or without a value),
// defaults of appended fields, room, removal, renaming, precision and merging.
#include <algorithm>
#include <unordered_map>

#include "base/fields/field_exceptions.h"
#include "base/records/record.h"
#include "base/text/error_log.h"

namespace ovra {
namespace {

// Appends through Record, so the overlay is kept in step, and lets the type of value choose the
// Set overload. If Set throws, the field has already been appended and stays.
template <class Value>
IField& AddWithValue(Record& record, const std::wstring& name, FieldType type, const Value& value) {
    IField& field = record.AppendField(StringView(name), type, 0);
    field.Set(value);
    return field;
}

}  // namespace

// In this and the following overloads the storage grows first, as the argument is evaluated before
// the call. AppendCopyableField therefore finds the new field at Count() - 1.
IField& Record::AppendField(const IFldFormat& format) {
    return AppendCopyableField(WriteData().AppendField(format));
}

IField& Record::AppendField(const StringView& name, FieldType type, int options) {
    return AppendCopyableField(WriteData().AppendField(name, type, options));
}

IField& Record::AppendField(const StringView& name, FieldType type,
                            const PrecisionSetter& precision, int options) {
    return AppendCopyableField(WriteData().AppendField(name, type, precision, options));
}

IField& Record::AppendField(const std::wstring& name, FieldType type, const std::wstring& extra,
                            int options) {
    return AppendCopyableField(
        WriteData().AppendField(StringView(name), type, StringView(extra), options));
}

IField& Record::AppendField(const std::wstring& name, FieldType type,
                            std::shared_ptr<RecordFormat>&& nested, int options) {
    // The nested format is handed down by move through both layers, so the caller's pointer is
    // given up to the new field's format.
    return AppendCopyableField(
        WriteData().AppendField(StringView(name), type, std::move(nested), options));
}

IField& Record::AppendField(const std::wstring& name, FieldType type, FieldDictionary dictionary,
                            int options) {
    return AppendCopyableField(
        WriteData().AppendField(StringView(name), type, std::move(dictionary), options));
}

IField& Record::AppendField(const std::wstring& name, FieldType type,
                            std::shared_ptr<const RecordFormat> nested, int options) {
    return AppendCopyableField(
        WriteData().AppendField(StringView(name), type, std::move(nested), options));
}

IField& Record::AddBoolean(const std::wstring& name, bool value) {
    return AddWithValue(*this, name, ftBOOL, value);
}
IField& Record::AddInt8(const std::wstring& name, signed char value) {
    return AddWithValue(*this, name, ftINT8, value);
}
IField& Record::AddInt16(const std::wstring& name, short value) {
    return AddWithValue(*this, name, ftINT16, value);
}
IField& Record::AddInt32(const std::wstring& name, int value) {
    return AddWithValue(*this, name, ftINT32, value);
}
IField& Record::AddInt64(const std::wstring& name, long value) {
    return AddWithValue(*this, name, ftINT64, value);
}
IField& Record::AddFloat(const std::wstring& name, float value) {
    return AddWithValue(*this, name, ftFLOAT, value);
}
IField& Record::AddDouble(const std::wstring& name, double value) {
    return AddWithValue(*this, name, ftDOUBLE, value);
}
IField& Record::AddString(const std::wstring& name, const std::wstring& value) {
    IField& field = AppendField(StringView(name), ftSTRING, 0);
    field.From(value);
    return field;
}
IField& Record::AddString(const StringView& name, const StringView& value) {
    IField& field = AppendField(name, ftSTRING, 0);
    field.Set(value);
    return field;
}
IField& Record::AddDate(const std::wstring& name, const Date& value) {
    return AddWithValue(*this, name, ftDATE, value);
}
IField& Record::AddTime(const std::wstring& name, const Time& value) {
    return AddWithValue(*this, name, ftTIME, value);
}
IField& Record::AddDateTime(const std::wstring& name, const DateTime& value) {
    return AddWithValue(*this, name, ftDATE_TIME, value);
}
IField& Record::AddTimeInterval(const std::wstring& name, const TimeInterval& value) {
    return AddWithValue(*this, name, ftTIME_INTERVAL, value);
}
IField& Record::AddUuid(const std::wstring& name, const boost::uuids::uuid& value) {
    return AddWithValue(*this, name, ftUUID, value);
}
IField& Record::AddObjectId(const std::wstring& name, const ObjectId& value) {
    return AddWithValue(*this, name, ftOBJECT_ID, value);
}

IField& Record::AddFlags(const std::wstring& name, const FieldDictionary& dictionary,
                         const TriFlags& value) {
    // Passes a copy, so the caller's dictionary is not the object that gets moved from further
    // down.
    IField& field = AppendField(name, ftFLAGS, FieldDictionary(dictionary), 0);
    field.Set(value);
    return field;
}

// The field must be the one appended last: the default goes to the last field format, while the
// value goes to the field passed in. Call it before the next append, or the two would no longer
// belong together.
void Record::SetAppendedDefaultValue(IField& field, const IField& value) {
    Data& data = WriteData();
    const std::shared_ptr<RecordFormat> format = data.OwnFormat();
    // An empty record has no last field: the index wraps and is refused as out of range.
    format->FormatOf(data.Count() - 1).SetDefaultValue(value, true, nullptr);
    // The overlay is told of the default as well, so that it agrees with the format.
    if (overlay_) overlay_->SetLastDefault(field, value);
    field.Assign(value);
}

// Makes room in the format for n field formats without adding fields. A shared format is refused,
// with the reason written to the error log and a general text in the exception.
void Record::Reserve(unsigned long n) {
    Data& data = WriteData();
    if (!data.IsOwnFormat()) {
        ErrorMsg(L"Невозможно изменить формат записи, переданный как константный!");
        detail::ThrowInternalError(L"Data handling error.");
    }
    data.OwnFormat()->Reserve(n);
    // Reserving may move the field formats, and the fields would go on pointing at their old
    // places.
    data.RestoreFieldsFormat(0);
}

void Record::Remove(const ArrayView<unsigned long>& indexes) {
    // An empty list is accepted even for a record with a shared format, because it returns before
    // ownership is checked.
    if (indexes.size() == 0) return;
    // The storage goes first: if it refuses the change by throwing, the overlay is still untouched
    // and matches it.
    WriteData().Remove(indexes);
    if (!overlay_) return;
    // The storage sorts a copy of its own, so the overlay needs the same ascending list without
    // repeats made here.
    std::vector<unsigned long> sorted(indexes.begin(), indexes.end());
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    overlay_->Remove(sorted);
    // Dropping an empty overlay lets later appends of plain fields take the short path in
    // AppendCopyableField again.
    if (overlay_->IsEmpty()) overlay_.reset();
}

void Record::Remove(const std::vector<std::wstring>& names) {
    // The names are turned into indexes against the format as it stands before the removal, so no
    // index can shift halfway.
    Remove(ReadData().FormatRef().MakeIndexes(names));
}

void Record::RemoveIfPresent(unsigned long index) {
    if (index < Count()) Remove(index);
}

void Record::RemoveIfPresent(const StringView& name) {
    const unsigned long index = ReadData().FormatRef().TestName(name);
    // A missing name gives an index not below Count() and is passed over in silence.
    if (index < Count()) Remove(index);
}

// Collects the indexes first and removes them in one call, since removing one at a time would
// shift those after it. With fields a, b, c, d and names c, a, q, c the list is 2, 0, 2: q is
// skipped, the repeat is dropped in Remove, and b and d remain. If no name is found, the empty
// list changes nothing.
void Record::RemoveIfPresent(const std::vector<std::wstring>& names) {
    std::vector<unsigned long> indexes;
    for (const std::wstring& name : names) {
        const unsigned long index = ReadData().FormatRef().TestName(StringView(name));
        if (index < Count()) indexes.push_back(index);
    }
    Remove(indexes);
}

void Record::RenameField(const StringView& old_name, const StringView& new_name) {
    // Comes first so that a refused renaming throws before the overlay takes the new name.
    WriteData().RenameField(old_name, new_name);
    if (overlay_) overlay_->RenameField(old_name, new_name);
}

// Without an overlay a plain field is returned as it is, and the first nested field creates one.
// Once it exists, plain fields are registered with it too, and the caller gets the field that the
// overlay returns.
IField& Record::AppendCopyableField(IField& field) {
    if (!overlay_) {
        if (!FieldOverlay::IsNested(field.Type())) return field;
        overlay_ = std::make_unique<FieldOverlay>();
    }
    return overlay_->AppendField(ReadData().Count() - 1, field);
}

IField& Record::SetPrecision(unsigned long index, int precision) {
    return WriteData().SetPrecision(index, precision);
}

std::shared_ptr<const RecordFormat> Record::NestedRecFormat(const std::wstring& name) const {
    const RecordFormat& format = ReadData().FormatRef();
    return format.FormatOf(format.IndexByName(StringView(name))).NestedRecordFormat();
}

// Goes through WriteData() because the caller may change the format returned; NestedRecFormat only
// reads and gives out a const one.
std::shared_ptr<RecordFormat> Record::OwnNestedRecFormat(const std::wstring& name) {
    const RecordFormat& format = WriteData().FormatRef();
    return format.FormatOf(format.IndexByName(StringView(name))).MutableNestedRecordFormat();
}

// Takes the union of both records by name, in the order of first and then the new names of second.
// For a=1, b=2 merged with b=null, c=3 the result is a=1, b=2, c=3 with not_null_only, and b is
// null without it. The list holds pointers into both records, so neither may change until the
// values are assigned.
Record Record::MergeRecords(const Record& first, const Record& second, bool not_null_only) {
    std::vector<const IField*> fields;
    std::unordered_map<std::wstring, std::size_t> positions;
    first.ForEachField([&](const IField& field) {
        positions.emplace(field.Name(), fields.size());
        fields.push_back(&field);
    });
    second.ForEachField([&](const IField& field) {
        const auto found = positions.find(field.Name());
        if (found == positions.end()) {
            positions.emplace(field.Name(), fields.size());
            // A name found only in second is added even when its value is null; not_null_only
            // matters just for names that both have.
            fields.push_back(&field);
        } else if (!not_null_only || !field.IsNull()) {
            // Keeps the position from first but takes both format and value from second, so the
            // type may change as well.
            fields[found->second] = &field;
        }
    });
    auto format = std::make_shared<RecordFormat>();
    format->Reserve(fields.size());
    for (const IField* field : fields) format->AddFieldFormat(field->Format());
    Record result(std::move(format));
    // The format was built from the same list in the same order, so index k means the same field
    // on both sides.
    for (std::size_t k = 0; k < fields.size(); ++k) result[k].Assign(*fields[k]);
    return result;
}

void Record::MergeWith(const Record& other, bool not_null_only) {
    if (!WriteData().IsOwnFormat())
        throw Exception(-1, L"Невозможно произвести слияние записи не владеющей своим форматом.");
    // The result is built apart from this record, so an exception during the merge leaves the
    // record as it was.
    Record merged = MergeRecords(*this, other, not_null_only);
    data_.swap(merged.data_);
    // Storage and overlay must be swapped together, as the overlay's indexes refer to the fields
    // of its own storage. The former pair leaves with merged on return, so do not hold field
    // references across this call.
    overlay_.swap(merged.overlay_);
    ForgetFields();
}

}  // namespace ovra
