// The value objects of text: std::wstring (type 11) and XmlInfo (35). Both carry their text
// as Windows-1251 bytes on narrow streams and read the whole rest of a stream.
#include <istream>
#include <iterator>
#include <ostream>

#include "base/fields/field_value_impl.h"
#include "base/text/encoding.h"
#include "base/text/error_log.h"
#include "base/text/stream_operators.h"
#include "base/text/string_functions.h"

namespace ovra {
namespace {

std::wstring ReadAllWindows1251(std::istream& in) {
    std::string bytes;
    ReadAllFromStreamIntoString(in, bytes);
    return DecodeString<Encoding::Windows1251>(bytes.data(), bytes.size(), ExceptionThrowPolicy());
}

std::wstring ReadAllWide(std::wistream& in) {
    return std::wstring(std::istreambuf_iterator<wchar_t>(in), std::istreambuf_iterator<wchar_t>());
}

}  // namespace

template <>
struct FieldContent<std::wstring> {
    using Value = FieldValue<std::wstring>;

    static std::wstring Default() { return std::wstring(); }
    static std::wstring ToText(const std::wstring& value) { return value; }
    static bool Equal(const std::wstring& a, const std::wstring& b) { return a == b; }
    static bool Less(const std::wstring& a, const std::wstring& b) { return a.compare(b) < 0; }
    static std::size_t Hash(const std::wstring& value) { return std::hash<std::wstring>()(value); }

    // A string has no null text: "null" and the empty text are stored like any other.
    static void FromStringOf(Value& value, const StringView& text) {
        value.CheckWritable();
        value.MarkPresent();
        value.content_.assign(text.data(), text.size());
    }

    static std::streamoff WriteToOf(const Value& value, std::ostream& out) {
        const auto start = out.tellp();
        value.CheckHasValue();
        detail::WriteWindows1251(out, StringView(value.content_));
        return out.tellp() - start;
    }

    // The stream is consumed and decoded before the write check.
    static void ReadNarrowOf(Value& value, std::istream& in) {
        std::wstring text = ReadAllWindows1251(in);
        value.CheckWritable();
        value.MarkPresent();
        value.content_ = std::move(text);
    }

    static void ReadWideOf(Value& value, std::wistream& in) {
        value.CheckWritable();
        value.MarkPresent();
        value.content_ = ReadAllWide(in);
    }
};

template <>
struct FieldContent<XmlInfo> {
    static XmlInfo Default() { return XmlInfo(); }
    static std::wstring ToText(const XmlInfo& value) { return value; }
    // Never refuses: any text is a document, completed with its XML declaration.
    static XmlInfo Parse(const StringView& text) {
        return XmlInfo(std::wstring(text.data(), text.size()));
    }
    static void Write(std::ostream& out, const XmlInfo& value) { out << value; }
    static bool Equal(const XmlInfo& a, const XmlInfo& b) { return a == b; }
    static bool Less(const XmlInfo&, const XmlInfo&) {
        detail::ThrowInternalError(L"No comparison supported for this field type");
    }
    static std::size_t Hash(const XmlInfo& value) {
        return std::hash<std::wstring>()(static_cast<const std::wstring&>(value));
    }

    // The write check comes before the stream is touched.
    static void ReadNarrowOf(FieldValue<XmlInfo>& value, std::istream& in) {
        value.CheckWritable();
        value.MarkPresent();
        value.content_ = ReadAllWindows1251(in);
    }

    static void ReadWideOf(FieldValue<XmlInfo>& value, std::wistream& in) {
        value.CheckWritable();
        value.MarkPresent();
        in >> value.content_;
    }
};

template class FieldValue<std::wstring>;
template class FieldValue<XmlInfo>;

}  // namespace ovra
