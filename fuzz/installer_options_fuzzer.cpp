// The installer's options: a command line of any words and an options file of any text are
// read without a hang or an exception; a malformed source is only reported; the paths read
// are written as their callers mean them, once: writing them again changes nothing.
//
// Input: one mode byte (bit 0: the rest is an options file, else command-line words), then
// the file's text or up to 16 words separated by NUL bytes.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "installer/app/path_options.h"
#include "installer/app/program_options_parser.h"

namespace {

using ovra::zenkard::InstallerProgramOptionsData;

// The paths of `options` written as meant, and once more: the second pass finds them plain.
void NormalizeTwice(InstallerProgramOptionsData options) {
    ovra::zenkard::NormalizePathOptions(options);
    const InstallerProgramOptionsData once = options;
    ovra::zenkard::NormalizePathOptions(options);
    OVRA_FUZZ_CHECK(options.install_path.value == once.install_path.value);
    OVRA_FUZZ_CHECK(options.archive_file.value == once.archive_file.value);
    OVRA_FUZZ_CHECK(options.installer_archive_file.value == once.installer_archive_file.value);
    OVRA_FUZZ_CHECK(options.log_file.value == once.log_file.value);
}

void ParseCommandLine(std::vector<std::string> words) {
    words.insert(words.begin(), "KvetAdminInstaller_linux");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    ovra::zenkard::BoostCommandLineParser<InstallerProgramOptionsData> parser(
        static_cast<int>(words.size()), argv.data());
    (void)parser.Succeeded();
    NormalizeTwice(parser.Options());
}

void ParseFile(const std::string& text) {
    const std::string file = ovra::fuzz::TemporaryFolder() + "/KvetAdminInstaller.conf";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    InstallerProgramOptionsData options;
    ovra::zenkard::ConfigParser<InstallerProgramOptionsData> parser(options);
    (void)parser.load(file);
    NormalizeTwice(options);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1) {
        ParseFile(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    } else {
        std::vector<std::string> words = ovra::fuzz::Split(data + 1, size - 1, 16);
        while (!words.empty() && words.back().empty()) words.pop_back();
        ParseCommandLine(std::move(words));
    }
    return 0;
}
