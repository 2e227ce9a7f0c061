#include "base/serialization/decimal_serialization.h"

#include "base/records/fld_format.h"
#include "base/text/allocator.h"
#include "base/text/char_class.h"
#include "base/text/error_log.h"
#include "base/text/format.h"

namespace ovra {

namespace {

constexpr int kTextFormPrecision = 4;
constexpr int kTextFormProtocol = 4;

void ReadUnrounded(const IObjectReader& reader, Decimal& value) {
    std::wstring text;
    reader.ReadString(text);
    value.SetPrecision(-1, drHALF_AWAY_FROM_ZERO);
    value.From(text);
}

}  // namespace

void Serialization<Decimal>::Write(IObjectWriter& writer, const Decimal& value) {
    LocaleChanger c_locale("C");
    const std::wstring text = value.ToString();
    if (writer.ProtocolVersion() < kTextFormProtocol || value.Precision() < kTextFormPrecision)
        writer.WriteElemAsIs(StringView(text));
    else
        writer.WriteElem(StringView(text));
}

void Serialization<Decimal>::Write(IObjectWriter& writer, const IFldFormat& format,
                                   const Decimal& value) {
    LocaleChanger c_locale("C");
    const std::wstring text = value.ToString();
    if (format.Type() != ftMONEY && format.Type() != ftMONEY_ARRAY) {
        std::wstring message = Format(
            L"Ошибка сериализации значения \"%1%\": тип %2% поля формата \"%3%\" не "
            L"соответствует типу \"Decimal\"",
            text, static_cast<long>(format.Type()), format.Name());
        detail::ThrowTracedError(-1, message);
    }
    bool asText = true;
    if (writer.ProtocolVersion() < kTextFormProtocol)
        asText = false;
    else if (format.Precision() < kTextFormPrecision)
        asText = format.TestOption(14);
    if (asText)
        writer.WriteElem(StringView(text));
    else
        writer.WriteElemAsIs(StringView(text));
}

void Serialization<Decimal>::Read(const IObjectReader& reader, Decimal& value) {
    LocaleChanger c_locale("C");
    ReadUnrounded(reader, value);
}

void detail::ReadDecimalAsString(Decimal& target, const IObjectReader& reader,
                                 const IFldFormat* format) {
    ReadUnrounded(reader, target);
    if (format) target.SetPrecision(format->Precision(), drHALF_AWAY_FROM_ZERO);
}

}  // namespace ovra
