// Base64 and UUID text: the decoders agree with each other on what is valid and never fail
// other than through their own errors; what decodes encodes and decodes back to the same
// bytes; a UUID read writes as a text that reads back to it.
#include <boost/optional/optional.hpp>
#include <boost/uuid/uuid.hpp>
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/values/base64.h"
#include "base/values/uuid.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace ovra;

// Puts one text through the optional decoder, the validity check and the throwing decoder, then
// compares their verdicts.
void CheckBase64(const std::wstring& text) {
    const boost::optional<std::string> decoded = TryBase64ToStr(text);
    const bool valid = IsBase64Valid(text.data(), text.size());
    // This holds one way only: decoded text must be valid, but valid text is not required to
    // decode.
    if (decoded) OVRA_FUZZ_CHECK(valid);
    std::string thrown;
    bool threw = false;
    try {
        thrown = Base64ToStr(text);
    } catch (const Exception&) {
        threw = true;
    }
    if (decoded) {
        OVRA_FUZZ_CHECK(!threw && thrown == *decoded);
        for (const bool lineBreaks : {false, true}) {
            const std::wstring again = StrToBase64(*decoded, lineBreaks);
            // The predicted length must be exact, with and without line breaks, not just an upper
            // bound.
            OVRA_FUZZ_CHECK(again.size() == BinToBase64RequiredLength(decoded->size(), lineBreaks));
            const boost::optional<std::string> back = TryBase64ToStr(again);
            // For empty bytes the decoder may report either no value or an empty one; other bytes
            // must come back unchanged.
            OVRA_FUZZ_CHECK(decoded->empty() ? !back || back->empty() : back && *back == *decoded);
        }
    }
    // The result does not matter here: an Exception is accepted, and anything else thrown ends the
    // run.
    try {
        (void)Base64ToStr(text, Encoding::UTF8);
    } catch (const Exception&) {
    }
}

void CheckUuid(const std::wstring& text, const std::string& bytes) {
    const boost::optional<boost::uuids::uuid> wide = TryUUIDFromString(StringView(text));
    const boost::optional<boost::uuids::uuid> narrow =
        TryUUIDFromString(BinaryStringView(bytes.data(), bytes.size()));
    // The throwing and the optional parser must agree both ways, on success and on failure.
    try {
        const boost::uuids::uuid thrown = UUIDFromString(StringView(text));
        OVRA_FUZZ_CHECK(wide && *wide == thrown);
    } catch (const Exception&) {
        OVRA_FUZZ_CHECK(!wide);
    }
    if (!wide) return;
    for (const std::wstring& form :
         {UUIDToStringWithHyphen(*wide), UUIDToStringWithoutHyphen(*wide)}) {
        const boost::optional<boost::uuids::uuid> back = TryUUIDFromString(StringView(form));
        OVRA_FUZZ_CHECK(back && *back == *wide);
    }
    // The narrow result is compared only when both parsers succeed; either may accept a text that
    // the other refuses.
    if (narrow) OVRA_FUZZ_CHECK(*narrow == *wide);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::wstring text = fuzz::Wide(bytes);
    CheckBase64(text);
    // The same bytes are widened in a second way for Base64 only; the UUID check pairs the first
    // form with the raw bytes.
    CheckBase64(fuzz::RawWide(bytes));
    CheckUuid(text, bytes);
    return 0;
}
