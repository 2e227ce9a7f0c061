// The update server's documents on any bytes: a version text that reads is written and read
// again to the same version; a schema document reads or fails with the library's errors, and
// one that reads has one or two entries.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/text/encoding.h"
#include "base/text/exception.h"
#include "fuzz/fuzz_support.h"
#include "installer/app/application_version.h"
#include "libs/installer/implementation/stages/schema_json.h"

namespace {

using namespace ovra;
using zenkard::ApplicationVersion;

void CheckVersion(const std::string& text) {
    const auto version = ApplicationVersion::Parse(text);
    if (!version) return;
    const std::wstring written = version->ToString();
    const auto copy = ApplicationVersion::Parse(
        EncodeString<Encoding::UTF8>(written.data(), written.size(), ExceptionThrowPolicy()));
    OVRA_FUZZ_CHECK(copy && *copy == *version);
}

void CheckSchema(const std::string& text) {
    try {
        const auto schema = zenkard::SchemaFromJson(text);
        if (schema) OVRA_FUZZ_CHECK(!schema->files.empty() && schema->files.size() <= 2);
    } catch (const Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckVersion(text);
    CheckSchema(text);
    return 0;
}
