// The code-page converters on any bytes and any wide characters: they fail only with their
// own errors, replacement never fails, and text decoded from a single-byte code page, ASCII
// or UTF-8 encodes back to the same bytes. The encoding detector answers for any bytes.
#include <boost/optional/optional.hpp>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/text/encoding.h"
#include "base/text/encoding_detector.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace ovra;

bool RoundTrips(Encoding::Type type) {
    return type == Encoding::UTF8 || type == Encoding::Windows1251 || type == Encoding::CP866 ||
           type == Encoding::KOI8R || type == Encoding::ASCII;
}

void CheckDecoding(const std::string& bytes, Encoding::Type type) {
    (void)DecodeString(bytes.data(), bytes.size(), type, detail::BaseReplacePolicy<wchar_t>(L'?'));
    std::wstring text;
    try {
        text = DecodeString(bytes.data(), bytes.size(), type, ExceptionThrowPolicy());
    } catch (const EncodeException&) {
        return;
    }
    // The UTF-8 encoder drops U+FEFF by design.
    if (!RoundTrips(type) || text.find(L'\xFEFF') != std::wstring::npos) return;
    try {
        const std::string back =
            EncodeString(text.data(), text.size(), type, ExceptionThrowPolicy());
        OVRA_FUZZ_CHECK(back == bytes);
    } catch (const EncodeException&) {
        OVRA_FUZZ_CHECK(!"decoded text does not encode back");
    }
}

void CheckEncoding(const std::wstring& text, Encoding::Type type) {
    (void)EncodeString(text.data(), text.size(), type, detail::BaseReplacePolicy<char>('?'));
    try {
        (void)EncodeString(text.data(), text.size(), type, ExceptionThrowPolicy());
    } catch (const EncodeException&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::wstring raw = fuzz::RawWide(bytes);
    for (int type = Encoding::FileSystem; type <= Encoding::KOI8R; ++type) {
        CheckDecoding(bytes, static_cast<Encoding::Type>(type));
        CheckEncoding(raw, static_cast<Encoding::Type>(type));
    }
    const BinaryStringView view(bytes.data(), bytes.size());
    (void)EncodingDetector::DetectEncoding(view, boost::none);
    try {
        (void)EncodingDetector::DecodeString(view, boost::none);
    } catch (const Exception&) {
    }
    (void)DecodeExceptionMessage(view);
    return 0;
}
