#include "base/serialization/reader_to_writer.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string>

#include "base/serialization/unsigned_beyond_signed.h"
#include "base/text/shortest_floating.h"
#include "base/values/rpc_file.h"

namespace ovra {

namespace {

// Significant digits that a double always tells apart.
constexpr int kDoubleDigits = 17;

// The significant digits of a JSON number (leading zeros not counted), or -1 when the text is
// no JSON number: an optional minus, an integer part without leading zeros, optional
// fraction and exponent.
int SignificantDigits(const std::wstring& text) {
    const auto digit = [](wchar_t c) { return c >= L'0' && c <= L'9'; };
    std::size_t i = 0;
    const std::size_t n = text.size();
    if (i < n && text[i] == L'-') ++i;
    if (i == n || !digit(text[i]) || (text[i] == L'0' && i + 1 < n && digit(text[i + 1])))
        return -1;
    int digits = 0;
    const auto count = [&] {
        const std::size_t first = i;
        for (; i < n && digit(text[i]); ++i)
            if (digits > 0 || text[i] != L'0') ++digits;
        return i > first;
    };
    count();
    if (i < n && text[i] == L'.') {
        ++i;
        if (!count()) return -1;
    }
    if (i < n && (text[i] == L'e' || text[i] == L'E')) {
        ++i;
        if (i < n && (text[i] == L'+' || text[i] == L'-')) ++i;
        if (i == n || !digit(text[i])) return -1;
        while (i < n && digit(text[i])) ++i;
    }
    return i == n ? digits : -1;
}

// Whether the number's text says more than the double: more significant digits than a double
// carries (a money amount, a decimal), or the same double in a form of its own ("1.50",
// "1E5"). Such a text is copied as it is; the double's own text, a text with fewer digits
// than the double needs (a reader's "%.15g") or one of another number is not.
bool TextSaysMore(const std::wstring& text, double value) {
    const int digits = SignificantDigits(text);
    if (digits < 0) return false;
    if (digits > kDoubleDigits) return true;
    wchar_t own[detail::kShortestFloatingMax];
    const auto ownLength = detail::WriteShortestFloatingPoint(own, value);
    const std::wstring_view ownText(own, ownLength);
    // Also without the ".0" of a whole number: the form of writers below protocol 6.
    if (text == ownText || (ownText.ends_with(L".0") && text == ownText.substr(0, ownLength - 2)))
        return false;
    const std::string ascii(text.begin(), text.end());
    double read = 0;
    const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), read);
    return result.ec == std::errc() &&
           std::bit_cast<std::uint64_t>(read) == std::bit_cast<std::uint64_t>(value);
}

// An integer as the reader holds it: signed, or unsigned where only that holds it.
void CopyInteger(const IObjectReader& reader, IObjectWriter& writer) {
    long value = 0;
    try {
        reader.Read(value);
    } catch (const Exception&) {
        const std::optional<unsigned long> wide = detail::UnsignedBeyondSigned(reader);
        if (!wide) throw;
        writer.WriteElem(*wide);
        return;
    }
    writer.WriteElem(value);
}

void CopyScalar(const IObjectReader& reader, IObjectWriter& writer) {
    switch (reader.ScalarType()) {
        case IObjectReader::Bool: {
            bool value = false;
            reader.Read(value);
            writer.WriteElem(value);
            return;
        }
        case IObjectReader::Integer:
            CopyInteger(reader, writer);
            return;
        case IObjectReader::Double: {
            double value = 0;
            reader.Read(value);
            // A reader that keeps the document's digits gives them as the number's text.
            std::wstring text;
            reader.ReadString(text);
            if (TextSaysMore(text, value)) {
                writer.WriteElemAsIs(StringView(text));
            } else {
                writer.WriteElem(value, IObjectWriter::kDefaultDigits);
            }
            return;
        }
        case IObjectReader::String: {
            std::wstring value;
            reader.Read(value);
            writer.WriteElem(StringView(value));
            return;
        }
        case IObjectReader::File: {
            RpcFile value;
            reader.Read(value);
            writer.WriteElem(value);
            return;
        }
        default:
            throw Exception(
                L"Неизвестный тип скалярного содержимого в объекте класса IObjectReader.");
    }
}

}  // namespace

void Reader2Writer(const IObjectReader& reader, IObjectWriter& writer) {
    switch (reader.Type()) {
        case IObjectReader::Object:
            writer.BeginWriteObject();
            reader.IterateObject([&](const StringView& name, const IObjectReader& member) {
                writer.BeginWriteObjectElem(name);
                Reader2Writer(member, writer);
                writer.EndWriteObjectElem(name);
            });
            writer.EndWriteObject();
            return;
        case IObjectReader::Array:
            writer.BeginWriteArray();
            reader.IterateAll([&](boost::optional<StringView>, const IObjectReader& item) {
                Reader2Writer(item, writer);
            });
            writer.EndWriteArray();
            return;
        case IObjectReader::Scalar:
            CopyScalar(reader, writer);
            return;
        case IObjectReader::Null:
            writer.WriteNullElem();
            return;
        default:
            throw Exception(L"Непредусмотренный тип значения в объекте класса IObjectReader");
    }
}

}  // namespace ovra
