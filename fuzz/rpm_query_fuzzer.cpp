// What rpm prints, read by the installer's rpm commands: a stand-in "rpm" first on PATH
// prints the input's output and error texts and ends with its exit code. Queries answer
// only for code 0: the install location is the output's first line, the records are its
// non-empty lines, the package name the whole output. An install succeeds only for code 0
// and collects the lines of standard error that begin with "error:", and those that begin
// with a tab (a refused transaction's problems), without their tabs.
//
// Input: one byte with the exit code (low two bits) and the command (bits 2 and 3: install
// location, records, package name, install), then "STANDARD OUTPUT\0STANDARD ERROR".
#include <sys/stat.h>

#include <boost/filesystem.hpp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "installer/platform/rpm_commands.h"

namespace {

namespace fs = boost::filesystem;
using namespace ovra::zenkard;

struct StandIn {
    fs::path output, error, code;
};

// Puts the stand-in rpm first on PATH, once; its database folder exists, so no rpmdb runs.
const StandIn& MakeStandIn() {
    static const StandIn standIn = [] {
        const fs::path root = ovra::fuzz::TemporaryFolder();
        const fs::path bin = root / "bin";
        fs::create_directories(bin);
        fs::create_directories(root / "rpmdb");
        StandIn files{root / "output", root / "error", root / "code"};
        const fs::path script = bin / "rpm";
        std::ofstream(script.string(), std::ios::trunc)
            << "#!/bin/sh\n"
            << "if [ \"$1\" = --eval ]; then echo '" << (root / "rpmdb").string()
            << "'; exit 0; fi\n"
            << "cat '" << files.output.string() << "'\n"
            << "cat '" << files.error.string() << "' >&2\n"
            << "exit $(cat '" << files.code.string() << "')\n";
        ::chmod(script.c_str(), 0755);
        const char* path = std::getenv("PATH");
        ::setenv("PATH", (bin.string() + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);
        return files;
    }();
    return standIn;
}

void Put(const fs::path& file, const std::string& text) {
    std::ofstream(file.string(), std::ios::binary | std::ios::trunc) << text;
}

std::vector<std::string> NonEmptyLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin <= text.size()) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        if (end > begin) lines.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const StandIn& standIn = MakeStandIn();
    const int code = data[0] & 3;
    const auto parts = ovra::fuzz::Split(data + 1, size - 1, 2);
    Put(standIn.output, parts[0]);
    Put(standIn.error, parts[1]);
    Put(standIn.code, std::to_string(code));

    // One command an input: each run of the stand-in costs a process start.
    switch ((data[0] >> 2) & 3) {
        case 0: {
            const auto location = RpmQuery("app", false).GetInstallLocation();
            OVRA_FUZZ_CHECK(location.has_value() == (code == 0));
            if (location) {
                OVRA_FUZZ_CHECK(location->string() == parts[0].substr(0, parts[0].find('\n')));
            }
            break;
        }
        case 1: {
            const auto records = RpmQuery("app", false).GetRecorded();
            OVRA_FUZZ_CHECK(records.has_value() == (code == 0));
            if (records) OVRA_FUZZ_CHECK(*records == NonEmptyLines(parts[0]));
            break;
        }
        case 2: {
            const auto name = RpmQueryPackageFile("/nonexistent/app.rpm", false).GetName();
            OVRA_FUZZ_CHECK(name.has_value() == (code == 0));
            if (name) OVRA_FUZZ_CHECK(*name == parts[0]);
            break;
        }
        default: {
            RpmInstall install("/nonexistent/app.rpm", "/nonexistent/prefix", false);
            OVRA_FUZZ_CHECK(install.Run() == (code == 0));
            std::string errors;
            for (const std::string& line : NonEmptyLines(parts[1])) {
                const std::size_t text = line.find_first_not_of('\t');
                std::string kept;
                if (line.rfind("error:", 0) == 0) {
                    kept = line;
                } else if (text != 0 && text != std::string::npos) {
                    kept = line.substr(text);
                } else {
                    continue;
                }
                if (!errors.empty()) errors += "; ";
                errors += kept;
            }
            OVRA_FUZZ_CHECK(install.Errors() == errors);
            break;
        }
    }
    return 0;
}
