// The HTTP client's readings of header values ("RANGE\0CONTENT-RANGE\0HEADER LINES"): a
// "Range" value, a server's "Content-Range" and the charset of a "Content-Type". Numbers
// read are never below -1; a range read writes back as a "Range" value, and a Content-Range
// as "bytes first-last/total", that read again to the same values; the charset is the
// fallback unless "Content-Type" names one.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/http/http_headers.h"
#include "base/text/exception.h"
#include "communication/client/byte_range.h"
#include "communication/client/network_utils.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace ovra;
using namespace ovra::communication;

void CheckRange(const std::wstring& value) {
    const ByteRange range = ParseRangeHeader(value);
    OVRA_FUZZ_CHECK(range.from >= -1 && range.to >= -1);
    // "bytes=-0" asks for no byte at all and is written as the whole document.
    if (range.from == -1 && range.to == 0) return;
    OVRA_FUZZ_CHECK(ParseRangeHeader(RangeHeaderValue(range)) == range);
    HttpHeaders headers;
    headers.Add(L"Range", L"bytes=0-0");
    const auto saved = SetRangeHeader(headers, range);
    OVRA_FUZZ_CHECK(saved && *saved == L"bytes=0-0");
    OVRA_FUZZ_CHECK(RangeOf(headers) == range);
}

void CheckContentRange(const std::wstring& value) {
    const ContentRange range = ParseContentRange(value);
    OVRA_FUZZ_CHECK(range.first >= -1 && range.last >= -1 && range.total >= -1);
    if (range.first < 0 || range.last < 0) return;
    const std::wstring written = L"bytes " + std::to_wstring(range.first) + L"-" +
                                 std::to_wstring(range.last) + L"/" +
                                 (range.total < 0 ? L"*" : std::to_wstring(range.total));
    OVRA_FUZZ_CHECK(ParseContentRange(written) == range);
}

void CheckCharset(const std::wstring& lines) {
    HttpHeaders headers;
    for (const auto& [name, value] : fuzz::HeaderLines(lines)) {
        try {
            headers.Add(StringView(name), StringView(value));
        } catch (const Exception&) {
            // a name or value the set refuses
        }
    }
    const Encoding::Type found = GetEncFromHeaders(headers, Encoding::KOI8R);
    if (found == Encoding::KOI8R) return;
    OVRA_FUZZ_CHECK(found == Encoding::Windows1251 || found == Encoding::UTF8 ||
                    found == Encoding::UTF16LE || found == Encoding::CP866);
    const auto type = headers.TryGet(L"Content-Type");
    OVRA_FUZZ_CHECK(type && type->to_string().find(L'=') != std::wstring::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const auto parts = fuzz::Split(data, size, 3);
    CheckRange(fuzz::Wide(parts[0]));
    CheckContentRange(fuzz::Wide(parts[1]));
    CheckCharset(fuzz::Wide(parts[2]));
    return 0;
}
