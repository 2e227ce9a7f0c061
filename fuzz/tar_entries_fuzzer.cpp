// Archive packages unpacked by the archive deployer, and the entry-name check behind it.
// Whatever the entries (absolute names, "..", links out of the folder, files written through
// links, hard links, special files, any mode), nothing is written outside the target's
// folder: a folder beside the work area stays empty, and a deployment that succeeds leaves
// only links that stay inside, no set-user-id, set-group-id or sticky bit and no special
// file. An entry name is refused, or splits into components without "", "." or "..".
//
// Input: one byte; with bit 0 the rest is the package's bytes as they are; without it, the
// rest lists entries, one a line, "KIND MODE NAME\tVALUE": KIND f (a file holding VALUE),
// d (a folder), l (a symbolic link to VALUE), h (a hard link to the entry VALUE), c (a
// character device), p (a FIFO); MODE in octal. They are written into a tar archive.
#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <boost/filesystem.hpp>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "fuzz/fuzz_support.h"
#include "installer/platform/archive_reader.h"
#include "installer/platform/deployers.h"
#include "installer/platform/safe_extraction.h"

namespace {

namespace fs = boost::filesystem;
using namespace ovra::zenkard;

void CheckEntryName(const std::string& name) {
    try {
        for (const std::string& component : EntryComponents(name)) {
            OVRA_FUZZ_CHECK(!component.empty() && component != "." && component != "..");
            OVRA_FUZZ_CHECK(component.find('/') == std::string::npos);
        }
        OVRA_FUZZ_CHECK(name.empty() || name[0] != '/');
    } catch (const ExtractionRefused&) {
    }
}

// A tar archive of the listed entries; the names are checked on the way.
std::string TarOf(const std::string& list) {
    struct archive* writer = archive_write_new();
    archive_write_set_format_pax_restricted(writer);
    std::string bytes(1 << 20, '\0');
    std::size_t used = 0;
    archive_write_set_bytes_in_last_block(writer, 1);
    if (archive_write_open_memory(writer, bytes.data(), bytes.size(), &used) != ARCHIVE_OK) {
        archive_write_free(writer);
        return std::string();
    }
    std::istringstream lines(list);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.size() < 2) continue;
        std::istringstream fields(line.substr(1));
        unsigned mode = 0644;
        fields >> std::oct >> mode;
        std::string rest;
        std::getline(fields, rest);
        if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
        const std::size_t tab = rest.find('\t');
        const std::string name = rest.substr(0, tab);
        const std::string value = tab == std::string::npos ? std::string() : rest.substr(tab + 1);
        CheckEntryName(name);
        struct archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, name.c_str());
        archive_entry_set_perm(entry, mode & 07777);
        switch (line[0]) {
            case 'd':
                archive_entry_set_filetype(entry, AE_IFDIR);
                break;
            case 'l':
                archive_entry_set_filetype(entry, AE_IFLNK);
                archive_entry_set_symlink(entry, value.c_str());
                break;
            case 'h':
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_hardlink(entry, value.c_str());
                break;
            case 'c':
                archive_entry_set_filetype(entry, AE_IFCHR);
                break;
            case 'p':
                archive_entry_set_filetype(entry, AE_IFIFO);
                break;
            default:
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_size(entry, static_cast<la_int64_t>(value.size()));
                break;
        }
        archive_write_header(writer, entry);
        if (line[0] == 'f') archive_write_data(writer, value.data(), value.size());
        archive_entry_free(entry);
    }
    archive_write_close(writer);
    archive_write_free(writer);
    bytes.resize(used);
    return bytes;
}

bool Empty(const fs::path& folder) { return fs::is_empty(folder); }

// What a deployment that succeeded leaves.
void CheckUnpacked(const fs::path& target) {
    try {
        CheckLinksStayInside(target);
    } catch (const ExtractionRefused&) {
        OVRA_FUZZ_CHECK(!"a deployed link leads out of the folder");
    }
    for (fs::recursive_directory_iterator it(target), end; it != end; ++it) {
        struct stat info {};
        OVRA_FUZZ_CHECK(::lstat(it->path().c_str(), &info) == 0);
        OVRA_FUZZ_CHECK(S_ISREG(info.st_mode) || S_ISDIR(info.st_mode) || S_ISLNK(info.st_mode));
        if (!S_ISLNK(info.st_mode)) OVRA_FUZZ_CHECK((info.st_mode & 07000) == 0);
    }
}

void MakeWritable(const fs::path& folder) {
    boost::system::error_code ignored;
    for (fs::recursive_directory_iterator it(folder, ignored), end; it != end;
         it.increment(ignored)) {
        if (fs::is_directory(fs::symlink_status(it->path(), ignored)))
            ::chmod(it->path().c_str(), 0700);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string package = (data[0] & 1) ? rest : TarOf(rest);

    const fs::path root = ovra::fuzz::TemporaryFolder();
    const fs::path outside = root / "outside";
    const fs::path work = root / "work" / "deep";
    const fs::path target = work / "app";
    fs::create_directories(outside);
    fs::create_directories(work);
    const fs::path file = root / "package.tar";
    std::ofstream(file.string(), std::ios::binary | std::ios::trunc) << package;

    const auto deployer =
        deployers::CreateArchiveDeployer(std::make_unique<LibArchiveOpener>(), file);
    const auto placed = deployer->Install(target, false);
    OVRA_FUZZ_CHECK(Empty(outside));
    if (placed) {
        OVRA_FUZZ_CHECK(*placed == target);
        CheckUnpacked(target);
    }
    // Only the target and nothing beside it remains.
    for (fs::directory_iterator it(work), end; it != end; ++it) {
        OVRA_FUZZ_CHECK(it->path() == target);
    }
    MakeWritable(root / "work");
    fs::remove_all(root / "work");
    return 0;
}
