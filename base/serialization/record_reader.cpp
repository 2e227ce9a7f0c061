/*
 * Turns a record object into a Record along one of three paths, chosen by the reader's protocol
 * and by whether the caller brought a format. Below protocol 3 values are matched to fields by
 * member name, from 3 by position in an array. The ReadValue overloads lead to
 * detail::ReadRecordObject with a RecordFormatCache created per call, so format numbers do not
 * carry over between top-level reads. On each path the record is created as soon as its format is
 * complete and is then filled in place.
 */
#include "base/serialization/record_reader.h"

#include <vector>

#include "base/serialization/field_serialization.h"
#include "base/serialization/object_parse_error.h"
#include "base/serialization/read_depth_guard.h"
#include "base/serialization/record_data_readers.h"
#include "base/text/error_log.h"

namespace ovra {

namespace detail {

namespace {

// Lowest protocol with a positional "d": 2 still takes the by-name paths, 3 takes ReadCurrent.
constexpr int kCurrentReadFormProtocol = 3;
constexpr wchar_t kFormatName[] = L"deserialized_record";
constexpr wchar_t kDataNotObject[] =
    L"Блок данных должен быть объектом. Убедитесь, что Вы используете стандартный сериализатор "
    L"OVRA и в параметры BLObject().call() передаете объект, построенный по правилам "
    L"внутреннего JSON протокола 2";

void ReadWithGivenFormatLegacy(const IObjectReader& reader, std::unique_ptr<Record>& target,
                               const std::shared_ptr<const RecordFormat>& format) {
    target = std::make_unique<Record>(format);
    const std::unique_ptr<IObjectReader> data = reader[L"d"];
    Record& record = *target;
    // The format drives the loop, so a member of "d" that no field names is never visited.
    for (unsigned long i = 0; i < record.Count(); ++i) {
        IField& field = record[i];
        const std::unique_ptr<IObjectReader> member = (*data)[StringView(field.Name())];
        if (auto* custom = member->TryGetCustomReader<IField>())
            custom->ReadObject(field);
        else
            Serialization<IField>::Read(*member, field);
    }
}

void ReadLegacy(const IObjectReader& reader, std::unique_ptr<Record>& target,
                RecordFormatCache& cache) {
    const std::unique_ptr<IObjectReader> data = reader[L"d"];
    // This has to precede the type check below, which would refuse the array: [] is logged and
    // gives an empty record, while [1] falls through and throws.
    if (data->Type() == IObjectReader::Array && !data->HasChildItem(0)) {
        target = std::make_unique<Record>();
        ErrorMsg(kDataNotObject);
        return;
    }
    if (data->Type() != IObjectReader::Object) ThrowObjectParseError(kDataNotObject);
    std::shared_ptr<RecordFormat> format = NewObjectFormat(kFormatName);
    if (reader.HasMember(L"s"))
        reader.ApplyTo(StringView(L"s"), [&](const IObjectReader& schema) {
            ReadRecordFormatObject(*format, schema);
        });
    // Values wait here because the record cannot exist yet: the key is still to be applied to the
    // format, which is then moved into the record.
    std::vector<LegacyFieldValue> values;
    values.reserve(format->Count());
    data->IterateObject([&](const StringView& name, const IObjectReader& member) {
        ReadFieldValueByType(*format, cache, values, name, member);
    });
    if (reader.HasMember(L"k"))
        reader.ApplyTo(StringView(L"k"),
                       [&](const IObjectReader& key) { ReadKeyField(*format, key); });
    target = std::make_unique<Record>(std::move(format));
    for (LegacyFieldValue& entry : values) AssignLegacyFieldValue(*target, entry);
}

void ReadCurrent(const IObjectReader& reader, std::unique_ptr<Record>& target,
                 const std::shared_ptr<const RecordFormat>& given, RecordFormatCache& cache) {
    if (given)
        target = std::make_unique<Record>(given);
    else
        target = std::make_unique<Record>(ReadObjectFormat(reader, cache, kFormatName));
    const std::unique_ptr<IObjectReader> data = reader[L"d"];
    if (data->Type() != IObjectReader::Array)
        ThrowObjectParseError(L"Блок данных записи (секция \"d\") должен быть массивом");
    // One counter serves the whole array. The lambda does not advance it, so moving on to the next
    // field is up to ReadRecordDataElement.
    unsigned long position = 0;
    data->IterateAll([&](boost::optional<StringView>, const IObjectReader& element) {
        ReadRecordDataElement(*target, position, cache, element);
    });
}

}  // namespace

void ReadRecordObject(const IObjectReader& reader, std::unique_ptr<Record>& target,
                      const std::shared_ptr<const RecordFormat>& format, RecordFormatCache& cache) {
    if (reader.Type() == IObjectReader::Null) {
        target.reset();
        return;
    }
    // Held until return, so records nested in this one are read while it still counts.
    const ReadDepthGuard guard;
    if (reader.Type() != IObjectReader::Object)
        ThrowObjectParseError(
            L"Во время разбора записи из JSON произошла ошибка: запись должна содержаться внутри "
            L"объекта JSON");
    if (reader.ProtocolVersion() < kCurrentReadFormProtocol) {
        if (format)
            ReadWithGivenFormatLegacy(reader, target, format);
        else
            ReadLegacy(reader, target, cache);
        return;
    }
    ReadCurrent(reader, target, format, cache);
}

}  // namespace detail

void ReadValue(const IObjectReader& reader, std::unique_ptr<Record>& target,
               std::shared_ptr<const RecordFormat> format) {
    RecordFormatCache cache;
    detail::ReadRecordObject(reader, target, format, cache);
}

void ReadValue(const IObjectReader& reader, std::shared_ptr<Record>& target,
               std::shared_ptr<const RecordFormat> format) {
    // Reading into a local first keeps the caller's old record if the read throws; a null object
    // still clears it.
    std::unique_ptr<Record> record;
    ReadValue(reader, record, std::move(format));
    target = std::move(record);
}

void ReadValue(const IObjectReader& reader, Record& target,
               std::shared_ptr<const RecordFormat> format) {
    std::unique_ptr<Record> record;
    ReadValue(reader, record, std::move(format));
    target = record ? std::move(*record) : Record();
}

}  // namespace ovra
