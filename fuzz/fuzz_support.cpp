/*
 * Cuts raw fuzzer input into byte strings, turns those into wide text and header lines, and
 * prepares the process for a run. The text helpers keep no state between calls. The one shared
 * object is the temporary folder, which the initializer creates through its first call to
 * TemporaryFolder, so it exists before any input is handled. A failed check aborts the process.
 */
#include "fuzz/fuzz_support.h"

#include <stdlib.h>

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/log/logger.h"
#include "base/log/pipeline.h"
#include "base/text/encoding.h"

namespace ovra::fuzz {

std::vector<std::string> Split(const uint8_t* data, std::size_t size, std::size_t count) {
    std::vector<std::string> parts;
    const char* text = reinterpret_cast<const char*>(data);
    std::size_t start = 0;
    while (parts.size() + 1 < count) {
        // Once the input is used up, memchr is skipped, so empty input with a null pointer is
        // never searched.
        const void* nul = start < size ? std::memchr(text + start, 0, size - start) : nullptr;
        if (!nul) break;
        const std::size_t end = static_cast<const char*>(nul) - text;
        parts.emplace_back(text + start, end - start);
        start = end + 1;
    }
    // The last part keeps any further NULs: "a\0b\0c" with a count of 2 gives "a" and "b\0c".
    parts.emplace_back(start < size ? std::string(text + start, size - start) : std::string());
    parts.resize(count);
    return parts;
}

std::wstring Wide(const std::string& bytes) {
    return DecodeString<Encoding::UTF8>(bytes.data(), bytes.size(),
                                        detail::BaseReplacePolicy<wchar_t>(L'\xFFFD'));
}

std::wstring RawWide(const std::string& bytes) {
    // Relies on a four-byte wchar_t: 10 input bytes make 2 characters, and 8 bytes are copied in
    // the machine's byte order.
    std::wstring text(bytes.size() / 4, L'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * 4);
    return text;
}

std::vector<HeaderLine> HeaderLines(const std::wstring& text) {
    std::vector<HeaderLine> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find(L'\n', start);
        if (end == std::wstring::npos) end = text.size();
        const auto line = text.begin() + start;
        // The search stops at the line's end, so a ':' on a later line is not taken for this one.
        // "a:b:c" gives "a" and "b:c".
        const auto colon = std::find(line, text.begin() + end, L':');
        if (colon != text.begin() + end) {
            lines.push_back(
                {std::wstring(line, colon), std::wstring(colon + 1, text.begin() + end)});
        }
        start = end + 1;
    }
    return lines;
}

namespace {

// Removed with what it holds when the run ends normally.
class Folder {
public:
    // In $TMPDIR when set: a crashing run never gets to remove it, so scripts/fuzz.sh points
    // TMPDIR into its build folder and clears it there.
    Folder() {
        const char* parent = std::getenv("TMPDIR");
        std::string name = std::string(parent && *parent ? parent : "/tmp") + "/ovra_fuzz_XXXXXX";
        // mkdtemp replaces the X's in place, so the path is stored only afterwards.
        if (!::mkdtemp(name.data())) Fail("mkdtemp", __FILE__, __LINE__);
        path_ = name;
    }
    ~Folder() {
        boost::system::error_code ignored;
        // The error code overload reports a failed removal without throwing out of the destructor.
        boost::filesystem::remove_all(path_, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

const std::string& TemporaryFolder() {
    static const Folder folder;
    return folder.Path();
}

void Fail(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    // Abort skips static destructors, so the temporary folder stays on disk.
    std::abort();
}

}  // namespace ovra::fuzz

// Runs once before the first input: nothing the library logs is written anywhere, and
// nothing it keeps lands in a shared folder.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ::setenv("OVRA_DATADIR", ovra::fuzz::TemporaryFolder().c_str(), 1);
    ovra::log::Logger::Instance().SetGlobalPipeline(std::make_shared<ovra::log::Pipeline>(), true);
    return 0;
}
