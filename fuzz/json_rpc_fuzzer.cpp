// JSON-RPC bodies and JSON text on any bytes. The first byte picks the content type (UTF-8,
// Windows-1251 or multipart); the rest is the body, read as a request and as a response,
// which fail only with ParseError. The body as UTF-8 text is parsed from wide text and from
// bytes: both fail only with ParseError, agree with each other, and a text IsJsonValid
// accepts parses.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "base/text/encoding.h"
#include "fuzz/fuzz_support.h"
#include "rpc/json_parse.h"
#include "rpc/json_rpc_parse.h"
#include "rpc/rpc_errors.h"

namespace {

using namespace ovra;

const wchar_t* const kContentTypes[] = {
    L"application/json; charset=utf-8",
    L"application/json",
    L"multipart/form-data; boundary=b",
};

void CheckRpc(const std::string& body, const wchar_t* contentType) {
    try {
        std::wstring method;
        AnyValue id;
        (void)rpc::JsonParseRequest(ArrayView<char>(body.data(), body.size()),
                                    StringView(contentType), method, &id);
    } catch (const rpc::ParseError&) {
    }
    try {
        bool isError = false;
        (void)rpc::JsonParseResponse(body.data(), body.size(), StringView(contentType), isError);
    } catch (const rpc::ParseError&) {
    }
}

void CheckJson(const std::string& bytes) {
    const std::wstring text = fuzz::Wide(bytes);
    const std::string utf8 =
        EncodeString<Encoding::UTF8>(text.data(), text.size(), ExceptionThrowPolicy());
    bool wideRead = false, bytesRead = false;
    try {
        std::unique_ptr<IObjectReader>(rpc::JsonParse(text, 0));
        wideRead = true;
    } catch (const rpc::ParseError&) {
    }
    try {
        std::unique_ptr<IObjectReader>(rpc::JsonParseUtf8(utf8.data(), utf8.size(), 0));
        bytesRead = true;
    } catch (const rpc::ParseError&) {
    }
    OVRA_FUZZ_CHECK(wideRead == bytesRead);
    if (text.find(L'\0') == std::wstring::npos && rpc::IsJsonValid(StringView(text))) {
        OVRA_FUZZ_CHECK(wideRead);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
    CheckRpc(body, kContentTypes[data[0] % 3]);
    CheckJson(body);
    return 0;
}
