/*
 * Checks the archive reader against real packages that MakeArchive and MakeArchives build from
 * snippets of Python code. For well-formed packages a helper records what the callback sees and
 * writes the files to a temporary folder, where their bytes are compared. Other tests call
 * OpenArchive and ExtractFiles directly to check empty input, a missing callback, unreadable
 * packages and failed writes, and LogCapture collects the lines that the failures must log.
 */
#include "installer/platform/archive_reader.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <fstream>
#include <sstream>

#include "installer/app/log_capture.h"
#include "installer/app/test_files.h"
#include "installer/platform/archive_test_support.h"

namespace ovra::zenkard {
namespace {

using testing::LogCapture;
using testing::MakeArchive;
using testing::TempFolder;

// A Python list of (name, type, content or link target, mode), where d is a folder, f a file and l
// a symbolic link. The doubled backslashes leave the escapes for Python to resolve.
const char kPackageEntries[] =
    "[('app/', 'd', '', 0o755), ('app/bin/run', 'f', '#!/bin/sh\\necho run\\n', 0o4755),"
    " ('app/lib/x.so', 'l', 'x.so.1', 0o777), ('app/lib/x.so.1', 'f', 'library', 0o644)]";

struct Seen {
    std::vector<std::string> names;
    std::vector<int> kinds;
    std::vector<int> permissions;
    std::vector<std::string> targets;
};

// Walks the archive, writing each regular file's data into `folder` under a flat name.
bool Walk(const boost::filesystem::path& archive, const boost::filesystem::path& folder,
          Seen& seen) {
    std::unique_ptr<IArchiveReadProcessor> reader = LibArchiveOpener().OpenArchive(archive);
    if (!reader) return false;
    const ArchiveWalk walk =
        reader->ExtractFiles([&](const ArchiveEntryInfo& entry) -> std::optional<std::fstream> {
            seen.names.push_back(entry.path);
            seen.kinds.push_back(entry.kind);
            seen.permissions.push_back(entry.permissions);
            seen.targets.push_back(entry.linkTarget);
            // kind is File for folders too, so the trailing slash tells them apart. back() needs a
            // non-empty name, which holds for the entry list above.
            if (entry.kind != ArchiveEntryInfo::File || entry.path.back() == '/')
                return std::nullopt;
            // app/bin/run becomes app_bin_run, because opening a stream does not create missing
            // parent folders.
            std::string flat = entry.path;
            std::replace(flat.begin(), flat.end(), '/', '_');
            return std::fstream((folder / flat).string(), std::ios::out | std::ios::binary);
        });
    return walk == ArchiveWalk::Complete;
}

// A file that cannot be opened reads as an empty string, so a match with non-empty text also
// proves that it exists.
std::string ReadFileBytes(const boost::filesystem::path& file) {
    std::ifstream in(file.string(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(ArchiveReaderTest, WalksTarGzAndZipPackagesInOrder) {
    for (const char* format : {"TAR", "ZIP"}) {
        SCOPED_TRACE(format);
        TempFolder folder;
        const auto archive = folder.Path() / "package";
        MakeArchive(archive, std::string(format) + "(" + kPackageEntries + ")");
        Seen seen;
        ASSERT_TRUE(Walk(archive, folder.Path(), seen));
        EXPECT_EQ(seen.names, (std::vector<std::string>{"app/", "app/bin/run", "app/lib/x.so",
                                                        "app/lib/x.so.1"}));
        // A folder reads as kind 2 like a regular file; only links differ.
        EXPECT_EQ(seen.kinds, (std::vector<int>{2, 2, 4, 2}));
        EXPECT_EQ(seen.permissions[1], 04755);
        EXPECT_EQ(seen.targets[2], "x.so.1");
        EXPECT_EQ(ReadFileBytes(folder.Path() / "app_bin_run"), "#!/bin/sh\necho run\n");
        EXPECT_EQ(ReadFileBytes(folder.Path() / "app_lib_x.so.1"), "library");
    }
}

TEST(ArchiveReaderTest, RecognisesTheFormatByContentNotName) {
    TempFolder folder;
    const auto archive = folder.Path() / "package.zip";
    // The content is a tar while the name says ZIP; seeing all four entries shows that the name
    // had no say.
    MakeArchive(archive, std::string("TAR(") + kPackageEntries + ")");
    Seen seen;
    EXPECT_TRUE(Walk(archive, folder.Path(), seen));
    EXPECT_EQ(seen.names.size(), 4u);
}

// gzip allows several members one after another, and padding after the last; tar and
// gzip read them as one stream.
TEST(ArchiveReaderTest, ReadsGzipFilesOfSeveralMembers) {
    TempFolder folder;
    const auto archive = folder.Path() / "package.tar.gz";
    // The snippet closes the TAR call itself, then rewrites the file as two gzip members and 512
    // zero bytes. The cut at byte 700 lies 188 bytes into the second 512-byte tar block, so a
    // reader that stopped after the first member would lose entries.
    MakeArchive(archive, std::string("TAR(") + kPackageEntries +
                             ", 'w')\nimport gzip\ndata = open(out, 'rb').read()\n"
                             "open(out, 'wb').write(gzip.compress(data[:700]) + "
                             "gzip.compress(data[700:]) + bytes(512))");
    Seen seen;
    ASSERT_TRUE(Walk(archive, folder.Path(), seen));
    EXPECT_EQ(seen.names.size(), 4u);
    EXPECT_EQ(ReadFileBytes(folder.Path() / "app_lib_x.so.1"), "library");
}

TEST(ArchiveReaderTest, OpeningFailsSoftly) {
    TempFolder folder;
    const auto bzip2 = folder.Path() / "package.tar.bz2";
    MakeArchive(bzip2, std::string("TAR(") + kPackageEntries + ", 'w:bz2')");
    for (const auto& file : {bzip2, folder.Path() / "missing.tar.gz"}) {
        // A fresh capture for each file keeps the first file's line from satisfying the check for
        // the second.
        LogCapture log;
        EXPECT_EQ(LibArchiveOpener().OpenArchive(file), nullptr);
        EXPECT_TRUE(log.Has("Unable to open archive file " + file.string() + " for reading"));
    }
}

TEST(ArchiveReaderTest, EmptyArchiveAndSkippedEntriesSucceed) {
    TempFolder folder;
    const auto empty = folder.Path() / "empty.tar.gz";
    // A tar without entries still holds its closing zero blocks, so it opens and the first header
    // read reports the end.
    MakeArchive(empty, "TAR([])");
    int calls = 0;
    auto reader = LibArchiveOpener().OpenArchive(empty);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->ExtractFiles([&](const ArchiveEntryInfo&) {
        ++calls;
        return std::optional<std::fstream>();
    }),
              ArchiveWalk::Complete);
    EXPECT_EQ(calls, 0);

    const auto package = folder.Path() / "package.tar.gz";
    MakeArchive(package, std::string("TAR(") + kPackageEntries + ")");
    reader = LibArchiveOpener().OpenArchive(package);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->ExtractFiles([&](const ArchiveEntryInfo&) {
        ++calls;
        return std::optional<std::fstream>();
    }),
              ArchiveWalk::Complete);
    // The counter was still 0 after the empty archive, so 4 is one call for each listed entry,
    // skipped or not.
    EXPECT_EQ(calls, 4);
}

TEST(ArchiveReaderTest, MissingCallbackFails) {
    TempFolder folder;
    const auto package = folder.Path() / "package.tar.gz";
    MakeArchive(package, std::string("TAR(") + kPackageEntries + ")");
    LogCapture log;
    // nullptr converts to an empty std::function, which is rejected before any entry is read.
    EXPECT_EQ(LibArchiveOpener().OpenArchive(package)->ExtractFiles(nullptr),
              ArchiveWalk::Unwritten);
    EXPECT_TRUE(log.Has("You must set proper extract_file_cb for extract files"));
}

// Damaged archives and failed writes must never pass for a complete walk, and each says
// which it was: the package or the disk is at fault. A failed write names the entry and the
// system's reason in the first ERROR line.
TEST(ArchiveReaderTest, DamageAndWriteFailuresFailTheWalk) {
    struct Case {
        const char* name;
        const char* code;
        const char* output;
        const char* error;  // the first ERROR line holds this (nothing checked when null)
        ArchiveWalk end;
    };
    // Each package holds one entry and must open without error, so that the failure comes during
    // the walk. Random bytes do not compress, so cutting the gzip file in half lands in the
    // entry's data. The stored ZIP keeps its text readable, and changing one letter at equal
    // length leaves just the check-sum wrong. 300000 bytes exceed the stream's buffer, while 9
    // bytes stay in it until the close.
    const Case cases[] = {
        {"truncated gzip",
         "import os\nTAR([('big', 'f', os.urandom(3000000), 0o644)])\n"
         "data = open(out, 'rb').read()\nopen(out, 'wb').write(data[:len(data) // 2])",
         nullptr, nullptr, ArchiveWalk::Damaged},
        {"CRC mismatch",
         "with zipfile.ZipFile(out, 'w', zipfile.ZIP_STORED) as z: z.writestr('a', 'hello world')\n"
         "data = open(out, 'rb').read().replace(b'hello world', b'hellO world')\n"
         "open(out, 'wb').write(data)",
         nullptr, nullptr, ArchiveWalk::Damaged},
        // Writes to /dev/full fail as on a full disk: a small entry's when the stream's
        // buffer goes out at the end, a large one's while it is copied.
        {"disk full, small entry", "TAR([('dir/a', 'f', 'some data', 0o644)])", "/dev/full",
         "Unable to write the file of entry dir/a: No space left on device",
         ArchiveWalk::Unwritten},
        {"disk full, large entry", "TAR([('dir/b', 'f', b'x' * 300000, 0o644)])", "/dev/full",
         "Unable to write archive entry data of dir/b: No space left on device",
         ArchiveWalk::Unwritten},
    };
    TempFolder packages;
    std::vector<std::pair<boost::filesystem::path, std::string>> archives;
    // The case name doubles as the package's file name, which the loop below uses to find it
    // again.
    for (const Case& c : cases) archives.emplace_back(packages.Path() / c.name, c.code);
    testing::MakeArchives(archives);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const auto package = packages.Path() / c.name;
        auto reader = LibArchiveOpener().OpenArchive(package);
        ASSERT_NE(reader, nullptr);
        const std::string output = c.output ? c.output : (folder.Path() / "out").string();
        LogCapture log;
        EXPECT_EQ(reader->ExtractFiles([&](const ArchiveEntryInfo&) {
            return std::optional<std::fstream>(std::in_place, output,
                                               std::ios::out | std::ios::binary);
        }),
                  c.end);
        const auto errors = log.LinesWith("ERROR");
        // front() below needs at least one line, so an empty list must stop the test here.
        ASSERT_FALSE(errors.empty());
        if (c.error) {
            EXPECT_NE(errors.front().find(c.error), std::string::npos) << errors.front();
        }
    }
}

}  // namespace
}  // namespace ovra::zenkard
