// Header lines and Content-Disposition values on any text. Each line splits at its first ':'
// into a header (one with CR or NUL is refused) the set finds again under its name in any ASCII
// case, and the set writes as text; a Content-Disposition value reads or fails with the library's
// error, and what it read writes back, as wide text and as UTF-8, and reads again to the same
// value.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/http/content_disposition.h"
#include "base/http/http_headers.h"
#include "base/http/http_headers_forms.h"
#include "base/text/encoding.h"
#include "base/text/exception.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace ovra;

void CheckHeaderLines(const std::wstring& text) {
    HttpHeaders headers;
    for (const auto& [name, value] : fuzz::HeaderLines(text)) {
        const bool known = headers.IsSet(StringView(name));
        try {
            headers.Add(StringView(name), StringView(value));
        } catch (const Exception&) {
            const std::wstring refused(L"\r\0", 2);
            OVRA_FUZZ_CHECK(name.find_first_of(refused) != std::wstring::npos ||
                            value.find_first_of(refused) != std::wstring::npos);
            continue;
        }
        // Header names are ASCII tokens: their case is ASCII case.
        std::wstring lower = name;
        for (wchar_t& c : lower) {
            if (c >= L'A' && c <= L'Z') c = c - L'A' + L'a';
        }
        const auto found = headers.TryGet(StringView(lower));
        OVRA_FUZZ_CHECK(found);
        if (!known) OVRA_FUZZ_CHECK(std::wstring(found->data(), found->size()) == value);
    }
    (void)ToWString(headers);
    HttpHeaders copy(headers);
    OVRA_FUZZ_CHECK(copy.Count() == headers.Count());
    for (unsigned long i = 0; i < copy.Count(); ++i) {
        OVRA_FUZZ_CHECK(copy.GetName(i) == headers.GetName(i));
        OVRA_FUZZ_CHECK(copy.GetValue(i) == headers.GetValue(i));
    }
}

void CheckContentDisposition(const std::wstring& text) {
    ContentDisposition value;
    try {
        value = DeStringify<ContentDisposition>::FromString(StringView(text));
    } catch (const Exception&) {
        return;
    }
    const std::wstring written = ToWString(value);
    ContentDisposition copy;
    try {
        copy = ParseContentDispositionChecked(StringView(written));
    } catch (const Exception&) {
        OVRA_FUZZ_CHECK(!"a written Content-Disposition does not read back");
    }
    OVRA_FUZZ_CHECK(copy == value);
    std::string bytes;
    Stringify<ContentDisposition>::ToString(StlContainerAllocator<std::string>(bytes), value);
    OVRA_FUZZ_CHECK(EncodeString<Encoding::UTF8>(written.data(), written.size(),
                                                 ExceptionThrowPolicy()) == bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::wstring text = fuzz::Wide(std::string(reinterpret_cast<const char*>(data), size));
    CheckHeaderLines(text);
    CheckContentDisposition(text);
    return 0;
}
