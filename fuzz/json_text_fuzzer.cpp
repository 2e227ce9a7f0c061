// JSON text of the dynamic values, as UTF-8 bytes and as wide text: reading never fails
// other than through its own error, and what was read is written and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/values/any_value.h"
#include "base/values/hash_table.h"
#include "base/values/mixed_array.h"
#include "fuzz/fuzz_support.h"

namespace {

using ovra::AnyValue;

void IgnoreError(const std::wstring&) {}

// Writes the value and reads the text back, twice. Numbers are written with 15 digits, so
// the first copy may be rounded; the second must equal the first. Infinities are written in
// a form the reader refuses by design.
void CheckRoundTrip(const AnyValue& value) {
    const std::wstring text = value.ToString();
    if (text.find(L"inf") != std::wstring::npos || text.find(L"nan") != std::wstring::npos) return;
    bool failed = false;
    const auto fail = [&failed](const std::wstring&) { failed = true; };
    AnyValue copy;
    copy.FromString(text, fail);
    OVRA_FUZZ_CHECK(!failed);
    AnyValue second;
    second.FromString(copy.ToString(), fail);
    OVRA_FUZZ_CHECK(!failed);
    OVRA_FUZZ_CHECK(second == copy);
}

template <class Container>
void ReadContainer(const std::wstring& text) {
    try {
        Container container;
        container.FromString(text, IgnoreError);
    } catch (const ovra::Exception&) {
        // A malformed \u escape is reported by exception.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        AnyValue value;
        bool failed = false;
        value.FromString(bytes, ovra::Encoding::UTF8,
                         [&failed](const std::wstring&) { failed = true; });
        if (!failed) CheckRoundTrip(value);
    } catch (const ovra::Exception&) {
        // Bytes that are not UTF-8, or a malformed \u escape.
    }
    const std::wstring text = ovra::fuzz::Wide(bytes);
    try {
        AnyValue value;
        const unsigned long end = value.ReadFrom(text, 0, IgnoreError);
        if (end != AnyValue::NPOS) {
            OVRA_FUZZ_CHECK(end < text.size());
            CheckRoundTrip(value);
        }
    } catch (const ovra::Exception&) {
    }
    ReadContainer<ovra::HashTable>(text);
    ReadContainer<ovra::MixedArray>(text);
    return 0;
}
