// Punycode and the URL utilities on any text: Punycode fails only with its own error and
// gives at most 256 basic characters; percent coding decodes what it encoded; the checks and
// rewrites of addresses, session ids and names never fail.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/text/punycode.h"
#include "base/text/url_utils.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace ovra;

void CheckPunycode(const std::wstring& text) {
    try {
        const std::wstring label = Punycode(StringView(text));
        OVRA_FUZZ_CHECK(label.size() <= 256);
        for (const wchar_t c : label) OVRA_FUZZ_CHECK(c >= 0 && c < 0x80);
    } catch (const PunycodeException&) {
    }
    try {
        std::wstring host;
        (void)ConvertAddressToIdn(StlContainerAllocator<std::wstring>(host), StringView(text));
    } catch (const PunycodeException&) {
    }
}

void CheckUrl(const std::string& bytes, std::wstring text) {
    std::string encoded;
    str_utils::UrlEncode(bytes, encoded);
    std::string decoded;
    OVRA_FUZZ_CHECK(str_utils::UrlDecode(encoded, decoded));
    OVRA_FUZZ_CHECK(decoded == bytes);
    (void)str_utils::UrlDecode(bytes, decoded);
    std::wstring wide;
    (void)str_utils::UrlDecode(StringView(text), wide);

    const std::wstring uri = str_utils::MakeURIPathFromStd(text);
    (void)str_utils::MakeStdPathFromURI(uri);
    (void)str_utils::MakeStdPathFromURI(text);
    (void)str_utils::ReverseSlashesInStr(text, true);
    std::wstring slashes = text;
    str_utils::UrlRemoveDoubleSlashes(slashes);
    (void)str_utils::IsGreySubnetIp(StringView(text));
    (void)str_utils::CheckSIDFormat(text.c_str());
    (void)str_utils::CheckSIDFormat(bytes.c_str());
    std::wstring site = text, event = text;
    (void)str_utils::CheckAndFixSiteName(site);
    (void)str_utils::CheckAndFixEventName(event);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::wstring text = fuzz::Wide(bytes);
    CheckPunycode(text);
    CheckPunycode(fuzz::RawWide(bytes));
    CheckUrl(bytes, text);
    return 0;
}
