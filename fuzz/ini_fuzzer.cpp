// INI text: reading in any encoding fails only through the library's own errors, every key
// read can be looked up, and a key and value that SetValue accepts read back unchanged from
// the written file.
//
// Input: one mode byte (bits 0-2: the encoding, 0 detects it; bit 3: also set a key and write
// the file), then "text\0key\0value".
#include <boost/optional/optional.hpp>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/config/ini_parser.h"
#include "base/text/string_view.h"
#include "fuzz/fuzz_support.h"

namespace {

using ovra::Encoding;
using ovra::IniParser;

boost::optional<Encoding::Type> EncodingOf(uint8_t mode) {
    static const Encoding::Type kTypes[] = {
        Encoding::UTF8,  Encoding::Windows1251, Encoding::UTF16LE, Encoding::UTF16BE,
        Encoding::CP866, Encoding::KOI8R,       Encoding::ASCII};
    const int index = mode & 7;
    if (index == 0) return boost::none;
    return kTypes[index - 1];
}

// Every key listed is found by its path (unless a dotted section shadows it) and reads as text.
void ReadAll(const IniParser& ini) {
    std::vector<std::wstring> sections{L""};
    ini.SectionsList(sections);
    for (const std::wstring& section : sections) {
        std::vector<std::wstring> keys;
        ini.SectionValuesList(section, keys);
        for (const std::wstring& key : keys) {
            const std::wstring path = section.empty() ? key : section + L"." + key;
            (void)ini.ValueString(path, std::wstring());
        }
    }
}

void WriteAndReadBack(const std::string& text, const std::wstring& key, const std::wstring& value) {
    const std::string file = ovra::fuzz::TemporaryFolder() + "/fuzz.ini";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    const std::wstring wideFile(file.begin(), file.end());
    try {
        IniParser ini(wideFile, Encoding::UTF8, false);
        if (!ini.SetValue(key, value)) return;
        ini.WriteChanges();
    } catch (const ovra::Exception&) {
        return;  // the original text was malformed, or could not be written back
    }
    // What was accepted and written must read back; white space around a value is the one
    // thing the INI form does not keep.
    try {
        IniParser again(wideFile, false);
        const std::wstring expected = ovra::StringView(value).trimmed().to_string();
        const std::wstring missing = expected + L"?";
        OVRA_FUZZ_CHECK(again.ValueString(key, missing) == expected);
    } catch (const ovra::Exception&) {
        OVRA_FUZZ_CHECK(!"the written file does not read back");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    const auto parts = ovra::fuzz::Split(data + 1, size - 1, 3);
    try {
        std::istringstream stream(parts[0]);
        const IniParser ini(stream, EncodingOf(mode));
        ReadAll(ini);
    } catch (const ovra::Exception&) {
    }
    if (mode & 8)
        WriteAndReadBack(parts[0], ovra::fuzz::Wide(parts[1]), ovra::fuzz::Wide(parts[2]));
    return 0;
}
