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

constexpr int kArrayFormProtocol = 3;
constexpr int kFormatNumberProtocol = 6;
constexpr unsigned long kReservedFields = 10;
constexpr wchar_t kDataNotObject[] =
    L"Блок данных должен быть объектом. Убедитесь, что Вы используете стандартный сериализатор "
    L"OVRA и в параметры BLObject().call() передаете объект, построенный по правилам "
    L"внутреннего JSON протокола 2";

std::shared_ptr<RecordFormat> NewFormat() {
    auto format = std::make_shared<RecordFormat>(L"deserialized_record");
    format->Reserve(kReservedFields);
    return format;
}

boost::optional<long> ReadFormatNumber(const IObjectReader& reader) {
    boost::optional<long> number;
    const std::unique_ptr<IObjectReader> member = reader[L"f"];
    if (auto* custom = member->TryGetCustomReader<boost::optional<long>>()) {
        custom->ReadObject(number);
    } else if (member->Type() != IObjectReader::Null) {
        long value = 0;
        member->Read(value);
        number = value;
    }
    return number;
}

void ReadWithGivenFormatLegacy(const IObjectReader& reader, std::unique_ptr<Record>& target,
                               const std::shared_ptr<const RecordFormat>& format) {
    target = std::make_unique<Record>(format);
    const std::unique_ptr<IObjectReader> data = reader[L"d"];
    Record& record = *target;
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
    if (data->Type() == IObjectReader::Array && !data->HasChildItem(0)) {
        target = std::make_unique<Record>();
        ErrorMsg(kDataNotObject);
        return;
    }
    if (data->Type() != IObjectReader::Object) ThrowObjectParseError(kDataNotObject);
    std::shared_ptr<RecordFormat> format = NewFormat();
    if (reader.HasMember(L"s"))
        reader.ApplyTo(StringView(L"s"), [&](const IObjectReader& schema) {
            ReadRecordFormatObject(*format, schema);
        });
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
                 const std::shared_ptr<const RecordFormat>& given,
                 std::shared_ptr<RecordFormat> cached, const boost::optional<long>& number,
                 RecordFormatCache& cache) {
    std::unique_ptr<Record> record;
    if (given) {
        record = std::make_unique<Record>(given);
    } else {
        std::shared_ptr<RecordFormat> format = std::move(cached);
        if (!format) {
            format = NewFormat();
            if (reader.HasMember(L"s"))
                reader.ApplyTo(StringView(L"s"), [&](const IObjectReader& schema) {
                    ReadRecordFormatArray(*format, schema);
                });
            if (number) cache.emplace(*number, std::make_shared<RecordFormat>(*format));
        }
        if (reader.HasMember(L"k"))
            reader.ApplyTo(StringView(L"k"),
                           [&](const IObjectReader& key) { ReadKeyField(*format, key); });
        record = std::make_unique<Record>(std::move(format));
    }
    target = std::move(record);
    const std::unique_ptr<IObjectReader> data = reader[L"d"];
    if (data->Type() != IObjectReader::Array)
        ThrowObjectParseError(L"Блок данных записи (секция \"d\") должен быть массивом");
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
    const ReadDepthGuard guard;
    if (reader.Type() != IObjectReader::Object)
        ThrowObjectParseError(
            L"Во время разбора записи из JSON произошла ошибка: запись должна содержаться внутри "
            L"объекта JSON");
    const int protocol = reader.ProtocolVersion();
    boost::optional<long> number;
    std::shared_ptr<RecordFormat> cached;
    if (protocol >= kFormatNumberProtocol && !format && reader.HasMember(L"f")) {
        number = ReadFormatNumber(reader);
        if (number) cached = FindFormatByNumber(cache, *number);
    }
    if (protocol < kArrayFormProtocol) {
        if (format)
            ReadWithGivenFormatLegacy(reader, target, format);
        else
            ReadLegacy(reader, target, cache);
        return;
    }
    // A number already in the table is not registered again.
    const boost::optional<long> fresh = cached ? boost::none : number;
    ReadCurrent(reader, target, format, std::move(cached), fresh, cache);
}

}  // namespace detail

void ReadValue(const IObjectReader& reader, std::unique_ptr<Record>& target,
               std::shared_ptr<const RecordFormat> format) {
    RecordFormatCache cache;
    detail::ReadRecordObject(reader, target, format, cache);
}

void ReadValue(const IObjectReader& reader, std::shared_ptr<Record>& target,
               std::shared_ptr<const RecordFormat> format) {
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
