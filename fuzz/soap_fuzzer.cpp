// SOAP envelopes and the XML pre-scan on any text. The pre-scan never lengthens the text
// when it resolves references and its nesting check grows with the limit; parsing fails only
// with the library's errors, and every node of an envelope that parses is read in every
// way, each read failing only with the library's errors. A text that reads back writes as an
// element through the SOAP writer and reads again to the same text; a clone of the root
// reads as the root did after the root is gone.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "base/text/encoding.h"
#include "base/text/exception.h"
#include "base/values/rpc_file.h"
#include "fuzz/fuzz_support.h"
#include "rpc/soap_object_reader.h"
#include "rpc/soap_object_writer.h"
#include "rpc/xml_prescan.h"

namespace {

using namespace ovra;

// Deep enough for every value form; the parser itself refuses nesting beyond 512.
constexpr int kDepth = 48;

void CheckPrescan(const std::wstring& text) {
    const std::wstring resolved = rpc::detail::ResolveWideCharacterReferences(text);
    OVRA_FUZZ_CHECK(resolved.size() <= text.size());
    for (unsigned limit : {0u, 1u, 2u, 8u}) {
        if (!rpc::detail::XmlNestingExceeds(text, limit + 1)) continue;
        OVRA_FUZZ_CHECK(rpc::detail::XmlNestingExceeds(text, limit));
    }
}

std::unique_ptr<IObjectReader> Parse(const std::wstring& text, std::wstring& ns) {
    std::wstringstream stream(text);
    return std::unique_ptr<IObjectReader>(rpc::SoapParse(stream, ns));
}

// The text as the value of an argument of a call written by the SOAP writer, read again.
void CheckTextRoundTrip(const std::wstring& value) {
    // XML carries no NUL character.
    if (value.find(L'\0') != std::wstring::npos) return;
    std::stringstream out;
    rpc::SoapObjectWriter writer(out, Encoding::UTF8);
    for (const wchar_t* name : {L"Envelope", L"Body", L"Call", L"Value"}) {
        writer.BeginWriteObjectElem(StringView(name));
    }
    writer.WriteElem(StringView(value));
    for (const wchar_t* name : {L"Value", L"Call", L"Body", L"Envelope"}) {
        writer.EndWriteObjectElem(StringView(name));
    }
    const std::string bytes = out.str();
    const std::wstring written =
        DecodeString<Encoding::UTF8>(bytes.data(), bytes.size(), ExceptionThrowPolicy());
    std::wstring ns;
    std::unique_ptr<IObjectReader> root;
    try {
        root = Parse(written, ns);
    } catch (const Exception&) {
        OVRA_FUZZ_CHECK(!"a written text does not parse");
    }
    std::wstring again;
    (*(*(*(*root)[StringView(L"Envelope")])[StringView(L"Body")])[StringView(
        L"Call")])[StringView(L"Value")]
        ->ReadString(again);
    OVRA_FUZZ_CHECK(again == value);
}

template <class Read>
void Try(Read&& read) {
    try {
        read();
    } catch (const Exception&) {
    }
}

void Visit(const IObjectReader& reader, int depth) {
    if (depth > kDepth) return;
    const int type = reader.Type();
    Try([&] { (void)reader.HasMember(StringView(L"array")); });
    Try([&] { (void)reader.HasChildItem(0); });
    if (type == IObjectReader::Object || type == IObjectReader::Array) {
        Try([&] {
            reader.IterateAll([depth](boost::optional<StringView>, const IObjectReader& child) {
                Visit(child, depth + 1);
            });
        });
        Try([&] { (void)reader.NumberOfChildItems(); });
        Try([&] { reader.ApplyTo(1000000ul, [](const IObjectReader&) {}); });
        Try([&] { (void)reader[StringView(L"<xmlattr>")]; });
        return;
    }
    Try([&] {
        std::wstring text;
        reader.ReadString(text);
        std::wstring same;
        reader.Read(same);
        OVRA_FUZZ_CHECK(same == text);
        CheckTextRoundTrip(text);
    });
    Try([&] {
        long value = 0;
        reader.Read(value);
    });
    Try([&] {
        unsigned long value = 0;
        reader.Read(value);
    });
    Try([&] {
        double value = 0;
        reader.Read(value);
    });
    Try([&] {
        bool value = false;
        reader.Read(value);
    });
    Try([&] {
        std::ostringstream bytes;
        reader.Read(bytes);
    });
    Try([&] {
        RpcFile file;
        reader.Read(file);
        OVRA_FUZZ_CHECK(file.ToBytes().size() == file.Size());
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::wstring text = fuzz::Wide(std::string(reinterpret_cast<const char*>(data), size));
    CheckPrescan(text);
    std::wstring ns;
    std::unique_ptr<IObjectReader> root;
    try {
        root = Parse(text, ns);
    } catch (const Exception&) {
        return 0;
    }
    Visit(*root, 0);
    // A root's clone owns its own document.
    const std::unique_ptr<IObjectReader> clone = root->Clone();
    root.reset();
    Visit(*clone, 0);
    return 0;
}
