/*
 * The tests run Python zipfile code to build small ZIP archives, open them with the UnZip reader
 * and compare listings, sizes, extracted bytes, return codes and log lines with values known from
 * the script. The fixture writes a common archive of six entries before a test body starts; tests
 * of damaged, hostile or Windows-made archives write their own beside it. Failure shows up in two
 * ways: as a nonzero code from calls such as Init and ExtractAll, and as an exception from calls
 * that hand back a value or a stream. A reader has to be opened with Init before entries can be
 * read from it.
 */
#include "base/archive/unzip.h"

#include <gtest/gtest.h>

#include <boost/date_time/gregorian/greg_month.hpp>
#include <boost/filesystem.hpp>
#include <fstream>
#include <sstream>

#include "base/archive/archive_test_support.h"
#include "base/datetime/date_time.h"
#include "base/datetime/date_time_delta.h"
#include "base/files/file_helpers.h"
#include "base/files/test_temp_folder.h"
#include "base/text/exception.h"

namespace ovra {
namespace {

namespace fs = boost::filesystem;

// Stored and deflated entries, a folder entry, a set-user-id file, a macOS resource entry
// and a non-ASCII name (UTF-8).
const char kEntries[] = R"PY(
with zipfile.ZipFile(out, 'w') as z:
    z.writestr('docs/', '')
    z.writestr(zipfile.ZipInfo('docs/a.txt'), 'alpha')
    info = zipfile.ZipInfo('docs/sub/b.txt')
    info.compress_type = zipfile.ZIP_DEFLATED
    z.writestr(info, 'beta' * 1000)
    info = zipfile.ZipInfo('top.sh')
    info.external_attr = 0o104755 << 16
    z.writestr(info, '#!/bin/sh\n')
    z.writestr('__MACOSX/._top.sh', 'resource')
    z.writestr('пример.txt', 'example')
)PY";

class UnZipTest : public ::testing::Test {
protected:
    void SetUp() override {
        archive_ = folder_ / "test.zip";
        test::MakeZip(archive_, kEntries);
    }

    test::TempFolder folder_;
    fs::path archive_;
};

TEST_F(UnZipTest, OpensEveryFormAndListsDecodedNames) {
    const std::string bytes = test::TempFolder::ReadFile(archive_);
    const std::vector<unsigned char> vector(bytes.begin(), bytes.end());
    std::stringstream stream(bytes);
    // The same archive is opened from a path, from a pointer and size, from a vector and from a
    // stream. Flag 1 hides the "__MACOSX" entry, so five of the six entries are expected in every
    // form.
    for (int form = 0; form < 4; ++form) {
        UnZip zip;
        const int result = form == 0   ? zip.Init(archive_, UnZip::Utf8, 1)
                           : form == 1 ? zip.Init(bytes.data(), bytes.size(), UnZip::Utf8, 1)
                           : form == 2 ? zip.Init(vector, UnZip::Utf8, 1)
                                       : zip.Init(stream, UnZip::Utf8, 1);
        ASSERT_EQ(result, 0) << form;
        EXPECT_EQ(zip.ListFiles(),
                  (std::vector<std::wstring>{L"docs/", L"docs/a.txt", L"docs/sub/b.txt", L"top.sh",
                                             L"пример.txt"}));
        // A second Init on an open reader is refused with 1 and must not disturb the first: with
        // flags 0 a real reopening would have raised the count to 6.
        EXPECT_EQ(zip.Init(archive_, UnZip::Utf8, 0), 1);
        EXPECT_EQ(zip.Count(), 5u);
    }

    UnZip zip;
    ASSERT_EQ(zip.Init(archive_, UnZip::Utf8, 0), 0);
    EXPECT_EQ(zip.Count(), 6u);
    // HasItem normalizes what it is asked for: the leading backslash is dropped and the doubled
    // one becomes a single slash, which gives "docs/a.txt".
    EXPECT_TRUE(zip.HasItem(L"\\docs\\\\a.txt"));
    EXPECT_EQ(zip.GetInfo(L"docs/sub/b.txt").size, 4000u);
    EXPECT_LT(zip.GetInfo(L"docs/sub/b.txt").compressedSize, 4000u);
    // GetInfo, unlike HasItem, wants the name exactly as listed, so a backslash is enough to make
    // it throw with code -100.
    EXPECT_TRUE(test::Contains(test::ThrownMessage([&] { zip.GetInfo(L"docs\\a.txt"); }),
                               L"Код ошибки: -100"));
    // First means first in sorted order, not in archive order: "docs/" was written first, but '_'
    // sorts before 'd'.
    EXPECT_EQ(zip.GetFirstFile(), L"__MACOSX/._top.sh");

    auto enumerator = zip.GetEnumerator();
    // The enumerator starts before the first entry, so GetCurrent throws until MoveNext has been
    // called. Two moves then pass the "__MACOSX" entry and reach "docs/".
    EXPECT_FALSE(test::ThrownMessage([&] { enumerator->GetCurrent(); }).empty());
    ASSERT_TRUE(enumerator->MoveNext());
    ASSERT_TRUE(enumerator->MoveNext());
    EXPECT_EQ(enumerator->GetCurrent(), L"docs/");
    EXPECT_TRUE(enumerator->IsDirectory());
    std::size_t seen = 0;
    zip.EnumerateFiles([&](IEnumerator<StringView>& names, std::size_t count) {
        EXPECT_EQ(count, 6u);
        while (names.MoveNext()) ++seen;
    });
    EXPECT_EQ(seen, 6u);

    EXPECT_EQ(zip.Close(), 0);
    EXPECT_EQ(zip.Close(), 1);
    // The listing outlives Close, so Count still answers 6, while GetFirstFile insists on an open
    // archive and throws.
    EXPECT_EQ(zip.Count(), 6u);
    EXPECT_EQ(test::ThrownMessage([&] { zip.GetFirstFile(); }), L"Нет открытого Zip файла.");
}

TEST_F(UnZipTest, RefusesWhatIsNoArchive) {
    UnZip zip;
    EXPECT_EQ(zip.Init(folder_.Write("plain.txt", "just text"), UnZip::Utf8, 0), 1);
    EXPECT_EQ(zip.Init(folder_ / "missing.zip", UnZip::Utf8, 0), 1);
    EXPECT_EQ(zip.Init("", 0, UnZip::Utf8, 0), 1);
    std::stringstream nothing;
    EXPECT_EQ(zip.Init(nothing, UnZip::Utf8, 0), 1);
    EXPECT_EQ(zip.ChangeNameDecoding(UnZip::Cp866), 1);
    // Only an end record: refused (by minizip, or for want of a first entry); the file is
    // let go.
    const fs::path empty = folder_ / "empty.zip";
    test::MakeZip(empty, "zipfile.ZipFile(out, 'w').close()");
    EXPECT_NE(zip.Init(empty, UnZip::Utf8, 0), 0);
    // The same reader opens a good archive after all these refusals, so a failed Init must leave
    // it closed and ready for another try.
    EXPECT_EQ(zip.Init(archive_, UnZip::Utf8, 0), 0);
}

TEST_F(UnZipTest, SumsUncompressedSizes) {
    UnZip zip;
    ASSERT_EQ(zip.Init(archive_, UnZip::Utf8, 1), 0);
    uint64_t size = 0;
    EXPECT_EQ(zip.UncompressedSize(size), 0);
    // The terms are the lengths of a.txt, b.txt, top.sh, the "__MACOSX" entry and the example
    // text. The 8 is counted although flag 1 hides that entry from the listing.
    EXPECT_EQ(size, 5u + 4000 + 10 + 8 + 7);
    size = 1;
    EXPECT_EQ(zip.UncompressedSize({L"docs/", L"docs/a.txt"}, size), 0);
    // The overload that takes names adds to the value passed in, here 1, and the folder entry
    // contributes nothing.
    EXPECT_EQ(size, 1u + 5 + 4000);
    EXPECT_EQ(zip.UncompressedSize({L"missing.txt"}, size), -100);
    // A missing name must leave the caller's total as it was.
    EXPECT_EQ(size, 1u + 5 + 4000);
}

TEST_F(UnZipTest, ExtractsIntoFoldersAndMemory) {
    UnZip zip;
    ASSERT_EQ(zip.Init(archive_, UnZip::Utf8, 1), 0);
    std::vector<std::wstring> log;
    zip.SetLogCallback([&](const std::wstring& line) { log.push_back(line); });
    const fs::path out = folder_ / "out";
    ASSERT_EQ(zip.ExtractAll(out), 0);
    EXPECT_EQ(folder_.Read("out/docs/sub/b.txt").size(), 4000u);
    EXPECT_EQ(folder_.Read("out/docs/sub/b.txt").substr(0, 8), "betabeta");
    EXPECT_EQ(folder_.Read("out/пример.txt"), "example");
    EXPECT_FALSE(fs::exists(out / "__MACOSX"));
    // The set-user-id bit of the archive never reaches the disk.
    EXPECT_EQ(test::Mode(out / "top.sh") & 07000, 0u);
    // The entry's mode is 0104755: the ordinary permission bits survive extraction even though the
    // set-user-id bit is dropped.
    EXPECT_EQ(test::Mode(out / "top.sh") & 0755, 0755u);

    log.clear();
    // Without the overwrite argument an existing file is kept and the call returns 3. The
    // backslash name is accepted, and the log and LastProcessedFile show it in its normalized
    // form.
    EXPECT_EQ(zip.Extract(out, L"docs\\a.txt"), 3);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0],
              L"[ERROR] [docs/a.txt] Файл " + (out / "docs/a.txt").wstring() + L"  уже существует");
    EXPECT_EQ(zip.LastProcessedFile(), L"docs/a.txt");
    EXPECT_EQ(zip.Extract(out, std::set<std::wstring>{L"docs/a.txt", L"missing"}, true), -100);

    EXPECT_EQ(zip.ExtractDirectory(folder_ / "dir", L"nothing", true), -100);
    // The folder's own name stays part of the path, so the file lands in dir/docs and not directly
    // in dir.
    EXPECT_EQ(zip.ExtractDirectory(folder_ / "dir", L"docs", true), 0);
    EXPECT_EQ(folder_.Read("dir/docs/a.txt"), "alpha");

    // The vector starts with old bytes to show that extraction replaces its contents instead of
    // appending to them.
    std::vector<unsigned char> bytes = {1, 2, 3};
    EXPECT_EQ(zip.Extract(bytes, L"docs/a.txt"), 0);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "alpha");
    std::ostringstream stream;
    // An ostream with failbit set ignores formatted and unformatted writes, so the text can arrive
    // only if extraction deals with the old state first.
    stream.setstate(std::ios::failbit);
    EXPECT_EQ(zip.Extract(stream, L"top.sh"), 0);
    EXPECT_EQ(stream.str(), "#!/bin/sh\n");
}

TEST_F(UnZipTest, HandsOutEntriesAsStreams) {
    UnZip zip;
    ASSERT_EQ(zip.Init(archive_, UnZip::Utf8, 0), 0);
    StreamData raw = zip.Extract(L"docs/sub/b.txt", true);
    // Method 8 is Deflate. The raw stream carries the bytes as stored in the archive, so its
    // length is checked against the compressed size.
    EXPECT_EQ(raw.method, 8);
    EXPECT_EQ(raw.compressedSize, zip.GetInfo(L"docs/sub/b.txt").compressedSize);
    EXPECT_TRUE(test::Contains(test::ThrownMessage([&] { zip.Extract(L"docs/a.txt", false); }),
                               L"уже открыт один поток"));
    // Reading the raw stream to its end frees the reader for the next one: the Extract that was
    // refused just before would now succeed, as the one below does, although `raw` still exists.
    std::string compressed((std::istreambuf_iterator<char>(*raw.stream)), {});
    EXPECT_EQ(compressed.size(), raw.compressedSize);

    StreamData plain = zip.Extract(L"docs/sub/b.txt", false);
    std::string text((std::istreambuf_iterator<char>(*plain.stream)), {});
    EXPECT_EQ(text.size(), 4000u);
    // A decoded stream reports a compressed size of 0, which Zip::Add takes as the sign that the
    // data still has to be compressed.
    EXPECT_EQ(plain.compressedSize, 0u);

    std::vector<std::wstring> names;
    // The handler reads none of the streams, yet the next entry still opens, so the loop inside
    // Extract must release each stream itself. The folder entry is handed out with a stream too.
    zip.Extract([](const std::wstring& name) { return name.starts_with(L"docs/"); },
                [&](StreamData& data, const std::wstring& name) {
                    names.push_back(name);
                    EXPECT_TRUE(data.stream);
                },
                false);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"docs/", L"docs/a.txt", L"docs/sub/b.txt"}));
}

// Archives made on Windows name entries with backslashes, and some zero their times: the
// file lands in its folder with its own time and mode, or with the time of the extraction
// when the entry's DOS date names no date.
TEST_F(UnZipTest, BackslashNamesAndImpossibleDates) {
    const fs::path made = folder_ / "windows.zip";
    // The impossible values still fit the bit fields of a DOS date, so they reach the archive
    // unchanged: month 13 fits in 4 bits, hour 24 in 5, minute 60 in 6, and second 62 is stored
    // halved as 31.
    test::MakeZip(made, R"PY(
entries = [('d\\f.txt', (2001, 2, 3, 4, 5, 6)), ('zero.sh', (1980, 0, 0, 0, 0, 0)),
           ('m13.sh', (2001, 13, 1, 0, 0, 0)), ('feb31.sh', (2001, 2, 31, 0, 0, 0)),
           ('h24.sh', (2001, 1, 1, 24, 0, 0)), ('m60.sh', (2001, 1, 1, 0, 60, 0)),
           ('s62.sh', (2001, 1, 1, 0, 0, 62))]
with zipfile.ZipFile(out, 'w') as z:
    for name, when in entries:
        info = zipfile.ZipInfo(name, when)
        info.external_attr = 0o100750 << 16
        z.writestr(info, 'data')
)PY");
    UnZip zip;
    ASSERT_EQ(zip.Init(made, UnZip::Utf8, 0), 0);
    const fs::path out = folder_ / "out";
    ASSERT_EQ(zip.ExtractAll(out), 0);

    EXPECT_EQ(folder_.Read("out/d/f.txt"), "data");
    // DOS times count in steps of two seconds, so the even value 6 comes back exactly; an odd one
    // would not.
    EXPECT_EQ(filesystem::GetFileLastWriteTime(out / "d" / "f.txt"), DateTime(2001, 2, 3, 4, 5, 6));
    EXPECT_EQ(test::Mode(out / "d" / "f.txt") & 0750, 0750u);
    // One day of slack tells the time of extraction apart from any date in 1980 or 2001 without
    // depending on the exact moment of the run.
    const DateTime recent = DateTime::Now() - DateTimeDelta(steps::Days(1));
    for (const char* name : {"zero.sh", "m13.sh", "feb31.sh", "h24.sh", "m60.sh", "s62.sh"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(folder_.Read(std::string("out/") + name), "data");
        EXPECT_GT(filesystem::GetFileLastWriteTime(out / name), recent);
        EXPECT_EQ(test::Mode(out / name) & 0750, 0750u);
    }
}

// Damaged data is never extracted as if it were whole.
TEST_F(UnZipTest, CrcMismatchFails) {
    const fs::path damaged = folder_ / "damaged.zip";
    // The entry is stored uncompressed, so its text can be found in the file. The replacement has
    // the same length, which keeps sizes and offsets valid and leaves the CRC-32 as the one thing
    // that disagrees.
    test::MakeZip(damaged,
                  "with zipfile.ZipFile(out, 'w') as z: z.writestr('a.txt', 'hello world')\n"
                  "data = open(out, 'rb').read().replace(b'hello world', b'hellO world')\n"
                  "open(out, 'wb').write(data)");
    UnZip zip;
    ASSERT_EQ(zip.Init(damaged, UnZip::Utf8, 0), 0);
    std::vector<char> bytes;
    EXPECT_EQ(zip.Extract(bytes, L"a.txt"), -105);
    EXPECT_EQ(zip.ExtractAll(folder_ / "out"), -105);
    StreamData data = zip.Extract(L"a.txt", false);
    // Opening the damaged entry as a stream succeeds; the mismatch surfaces as an exception while
    // the stream is read.
    data.stream->exceptions(std::ios::badbit);
    EXPECT_ANY_THROW(std::string((std::istreambuf_iterator<char>(*data.stream)), {}));
}

// Extraction stays inside its folder: no climbing names, no absolute names, no writing
// through a link that lies in the folder.
TEST_F(UnZipTest, NeverWritesOutsideTheFolder) {
    const fs::path outside = folder_.MakeDir("outside");
    // The names climb directly, climb after first going down a level, and start at the root. The
    // second one counts as one step down and two up, so it also ends beside the target folder.
    for (const char* name : {"../escape.txt", "a/../../escape.txt", "/tmp/escape-abs.txt"}) {
        const fs::path hostile = folder_ / "hostile.zip";
        test::MakeZip(hostile, std::string("with zipfile.ZipFile(out, 'w') as z: z.writestr('") +
                                   name + "', 'x')");
        UnZip zip;
        std::vector<std::wstring> log;
        zip.SetLogCallback([&](const std::wstring& line) { log.push_back(line); });
        ASSERT_EQ(zip.Init(hostile, UnZip::Utf8, 0), 0);
        // Overwriting is allowed here so that the refusal cannot be put down to a file that
        // already exists.
        EXPECT_EQ(zip.ExtractAll(folder_ / "target", true), -1) << name;
        ASSERT_FALSE(log.empty());
        EXPECT_TRUE(test::Contains(log[0], L"за пределы каталога распаковки"));
    }
    EXPECT_FALSE(fs::exists(folder_ / "escape.txt"));

    fs::create_directories(folder_ / "linked");
    // These entry names are harmless in themselves; the way out is a link already on the disk,
    // once as a parent folder and once as the file itself. The second link points at a file that
    // does not exist, which a plain open for writing would create.
    fs::create_symlink(outside, folder_ / "linked/docs");
    fs::create_symlink(outside / "top.sh", folder_ / "linked/top.sh");
    UnZip zip;
    ASSERT_EQ(zip.Init(archive_, UnZip::Utf8, 0), 0);
    EXPECT_NE(zip.Extract(folder_ / "linked", L"docs/a.txt", true), 0);
    EXPECT_NE(zip.Extract(folder_ / "linked", L"top.sh", true), 0);
    EXPECT_TRUE(fs::is_empty(outside));
}

}  // namespace
}  // namespace ovra
