#include "base/serialization/decimal_serialization.h"

#include <rapidjson/encodings.h>
#include <rapidjson/reader.h>

#include <cstddef>

#include "base/records/fld_format.h"
#include "base/text/allocator.h"
#include "base/text/char_class.h"
#include "base/text/error_log.h"
#include "base/text/format.h"

namespace ovra {

namespace {

constexpr int kTextFormPrecision = 4;
constexpr int kTextFormProtocol = 4;
// With at most 308 characters a number stays below 1e308, which a double holds.
constexpr std::size_t kLongestSureBareNumber = 308;

// JSON readers refuse the whole document when a number lies beyond the double's range, and
// give every other bare number back as its own text, all digits kept. The parser itself
// decides, so that every number it takes keeps its bare form.
bool ReadsAsBareNumber(const std::wstring& text) {
    if (text.size() <= kLongestSureBareNumber) return true;
    using Utf32 = rapidjson::UTF32<wchar_t>;
    rapidjson::GenericStringStream<Utf32> stream(text.c_str());
    rapidjson::BaseReaderHandler<Utf32> accept;
    rapidjson::GenericReader<Utf32, Utf32> reader;
    return reader.Parse(stream, accept).Code() != rapidjson::kParseErrorNumberTooBig;
}

void ReadUnrounded(const IObjectReader& reader, Decimal& value) {
    std::wstring text;
    reader.ReadString(text);
    value.SetPrecision(-1, drHALF_AWAY_FROM_ZERO);
    value.From(text);
}

}  // namespace

void detail::WriteDecimalText(IObjectWriter& writer, const std::wstring& text, bool asText) {
    if (asText || !ReadsAsBareNumber(text))
        writer.WriteElem(StringView(text));
    else
        writer.WriteElemAsIs(StringView(text));
}

void Serialization<Decimal>::Write(IObjectWriter& writer, const Decimal& value) {
    LocaleChanger c_locale("C");
    detail::WriteDecimalText(
        writer, value.ToString(),
        writer.ProtocolVersion() >= kTextFormProtocol && value.Precision() >= kTextFormPrecision);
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
    detail::WriteDecimalText(writer, text, asText);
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
