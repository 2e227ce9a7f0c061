#include "base/serialization/navigation_serialization.h"

#include "base/records/paging_record.h"
#include "base/serialization/record_reader.h"
#include "base/serialization/record_serialization.h"
#include "base/serialization/record_writing.h"
#include "base/serialization/type_system_error.h"
#include "base/text/destringify.h"
#include "base/text/error_log.h"

namespace ovra {

namespace {

constexpr int kMultiNavigation = 4;

[[noreturn]] void RefuseRecordSetForm() {
    detail::ThrowTypeSystemError(L"Неподдерживаемый формат поля");
}

bool ReadBoolMember(const IObjectReader& reader, const wchar_t* name) {
    bool value = false;
    reader[StringView(name)]->Read(value);
    return value;
}

}  // namespace

void Serialization<dbi::NavigationResult>::Write(IObjectWriter& writer,
                                                 const dbi::NavigationResult& result) {
    switch (result.GetType()) {
        case dbi::NavigationResult::nrIS_NEXT:
            return writer.WriteElem(result.GetIsNext());
        case dbi::NavigationResult::nrREC_COUNT:
            return writer.WriteElem(static_cast<unsigned long>(result.GetRecCount()));
        case dbi::NavigationResult::nrHAVE_DATA:
            writer.BeginWriteObject();
            writer.BeginWriteObjectElem(L"before");
            writer.WriteElem(result.HaveDataBefore());
            writer.EndWriteObjectElem(L"before");
            writer.BeginWriteObjectElem(L"after");
            writer.WriteElem(result.HaveDataAfter());
            writer.EndWriteObjectElem(L"after");
            writer.EndWriteObject();
            return;
        case dbi::NavigationResult::nrMULTI_ROOT:
            RefuseRecordSetForm();
        default:
            return writer.WriteNullElem();
    }
}

void Serialization<dbi::NavigationResult>::Read(const IObjectReader& reader,
                                                dbi::NavigationResult& result) {
    switch (reader.Type()) {
        case IObjectReader::Scalar: {
            std::wstring text;
            reader.ReadString(text);
            if (text == L"true")
                result = dbi::NavigationResult(true);
            else if (text == L"false")
                result = dbi::NavigationResult(false);
            else
                result =
                    dbi::NavigationResult(DeStringify<unsigned long>::FromString(StringView(text)));
            return;
        }
        case IObjectReader::Object:
            if (reader.HasMember(L"s")) RefuseRecordSetForm();
            result = dbi::NavigationResult(ReadBoolMember(reader, L"before"),
                                           ReadBoolMember(reader, L"after"));
            return;
        default:
            detail::ThrowInternalError(
                L"Неожиданный тип объекта сериализации при чтении результата навигации");
    }
}

void Serialization<dbi::Navigation>::Write(IObjectWriter& writer,
                                           const dbi::Navigation& navigation) {
    if (navigation.IsNull()) return writer.WriteNullElem();
    if (navigation.Type() == kMultiNavigation) RefuseRecordSetForm();
    detail::FormatNumbering numbering;
    detail::WriteRecordObject(writer, bl::CreateNavigationParam(navigation), numbering);
}

void Serialization<dbi::Navigation>::Read(const IObjectReader& reader,
                                          dbi::Navigation& navigation) {
    if (reader.Type() == IObjectReader::Null) {
        navigation = dbi::Navigation();
        return;
    }
    if (reader.Type() != IObjectReader::Object)
        detail::ThrowInternalError(L"Параметр \"Навигация\" не является объектом!");
    if (reader.HasMember(L"_type")) {
        std::wstring kind;
        reader[L"_type"]->Read(kind);
        if (kind == L"recordset") RefuseRecordSetForm();
    }
    Record record;
    ReadValue(reader, record, nullptr);
    navigation = bl::GetNavigationParam(record);
}

}  // namespace ovra
