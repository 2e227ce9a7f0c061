/*
 * Builds archives with Zip in files, byte vectors and streams, then reads most of them back
 * through UnZip to compare names and contents. The order is fixed: Init binds a target, Add and
 * AddEmptyDir put entries, and Close completes the archive before a reader opens it. Ordinary
 * refusals are checked as return codes, while names that cannot be encoded and zero-sized raw data
 * are expected to throw.
 */
#include "base/archive/zip.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <sstream>

#include "base/archive/unzip.h"
#include "base/datetime/date_time.h"
#include "base/files/test_temp_folder.h"
#include "base/values/rpc_file.h"

namespace ovra {
namespace {

namespace fs = boost::filesystem;

const DateTime kNoTime;

std::vector<unsigned char> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A failed extraction is recorded but does not stop the test, so the caller's comparison still
// runs on whatever was read. The name is narrowed character by character for the failure message
// only.
std::string Entry(UnZip& zip, const std::wstring& name) {
    std::vector<char> data;
    EXPECT_EQ(zip.Extract(data, name), 0) << std::string(name.begin(), name.end());
    return std::string(data.begin(), data.end());
}

TEST(ZipTest, StatesAndFileTargets) {
    test::TempFolder folder;
    Zip zip;
    // Without a preceding successful Init there is no target, and both calls answer 1.
    EXPECT_EQ(zip.Close(), 1);
    EXPECT_EQ(zip.Add(Bytes("x"), L"a", kNoTime), 1);
    const fs::path existing = folder.Write("existing.zip", "x");
    // The flag after the path selects appending. With false an existing file is refused with 3,
    // and with true a file that is absent gives 1.
    EXPECT_EQ(zip.Init(existing, false, Zip::Cp866, Zip::Default, true), 3);
    EXPECT_EQ(zip.Init(folder / "missing.zip", true, Zip::Cp866, Zip::Default, true), 1);
    EXPECT_EQ(zip.Init(folder / "no/folder.zip", Zip::Cp866, Zip::Default, true), 1);
    // Not an archive: the reader refuses it and so does minizip.
    EXPECT_EQ(zip.Init(existing, true, Zip::Cp866, Zip::Default, true), -1);

    const fs::path file = folder / "logs.zip";
    // The failed Init calls above leave the object unbound, so the same Zip can still be given a
    // target here. Once it is bound, the next Init answers 1 until Close.
    ASSERT_EQ(zip.Init(file, Zip::Cp866, Zip::BestCompression, false), 0);
    EXPECT_EQ(zip.Init(folder / "other.zip", Zip::Cp866, Zip::Default, true), 1);
    const fs::path log = folder.Write("events.log", "line 1\nline 2\n");
    EXPECT_EQ(zip.Add(log, L"2024\\events.log", kNoTime), 0);
    // A source file that cannot be found costs only its own entry: Close still succeeds, and the
    // final listing has no trace of it.
    EXPECT_EQ(zip.Add(folder / "missing.log", L"missing.log", kNoTime), 1);
    EXPECT_EQ(zip.Close(), 0);

    Zip appending;
    ASSERT_EQ(appending.Init(file, true, Zip::Cp866, Zip::Default, false), 0);
    EXPECT_TRUE(appending.HasItem(L"2024/events.log"));
    // Uniqueness also covers entries written in an earlier session. The 3 means the name is taken,
    // and the first content is what the reader finds below.
    EXPECT_EQ(appending.Add(Bytes("second"), L"2024/events.log", kNoTime), 3);
    EXPECT_EQ(appending.Add(Bytes("second"), L"второй.txt", kNoTime), 0);
    EXPECT_EQ(appending.Close(), 0);

    UnZip reader;
    ASSERT_EQ(reader.Init(file, UnZip::Cp866, 0), 0);
    EXPECT_EQ(reader.ListFiles(), (std::vector<std::wstring>{L"2024/events.log", L"второй.txt"}));
    EXPECT_EQ(Entry(reader, L"2024/events.log"), "line 1\nline 2\n");
    EXPECT_EQ(Entry(reader, L"второй.txt"), "second");
}

// Names stored in CP866 read back in the code page they are opened with, or detected.
TEST(ZipTest, NameCodePages) {
    std::vector<unsigned char> archive;
    Zip zip;
    ASSERT_EQ(zip.Init(archive, Zip::Cp866, Zip::Default, true), 0);
    ASSERT_EQ(zip.Add(Bytes("1"), L"отчёт за март.txt", kNoTime), 0);
    ASSERT_EQ(zip.Add(Bytes("2"), L"plain.txt", kNoTime), 0);
    ASSERT_EQ(zip.Close(), 0);
    UnZip reader;
    ASSERT_EQ(reader.Init(archive, UnZip::Cp866, 0), 0);
    EXPECT_TRUE(reader.HasItem(L"отчёт за март.txt"));
    // The stored CP866 bytes decode to other letters in Windows-1251, so the Russian name is no
    // longer found. The ASCII name has the same bytes in both code pages and survives the switch.
    ASSERT_EQ(reader.ChangeNameDecoding(UnZip::Win1251), 0);
    EXPECT_FALSE(reader.HasItem(L"отчёт за март.txt"));
    EXPECT_TRUE(reader.HasItem(L"plain.txt"));
    ASSERT_EQ(reader.ChangeNameDecoding(UnZip::Auto), 0);
    EXPECT_TRUE(reader.HasItem(L"отчёт за март.txt"));
    EXPECT_EQ(Entry(reader, L"отчёт за март.txt"), "1");
}

TEST(ZipTest, NamesAreNormalisedAndUnique) {
    // The vector starts with old bytes so that the check before Close can show that adding entries
    // leaves the target untouched.
    std::vector<unsigned char> archive = Bytes("old");
    Zip zip;
    ASSERT_EQ(zip.Init(archive, Zip::Win1251, Zip::Default, true), 0);
    EXPECT_EQ(zip.Add(Bytes("1"), L"a\\b", kNoTime), 0);
    // All three spellings reduce to "a/b": backslashes become slashes, a leading slash is dropped
    // and doubled slashes collapse. Each is therefore a duplicate for Add and a match for HasItem.
    for (const wchar_t* same : {L"/a/b", L"a//b", L"a\\b"}) {
        EXPECT_EQ(zip.Add(Bytes("2"), same, kNoTime), 3) << same;
        EXPECT_TRUE(zip.HasItem(same));
    }
    EXPECT_EQ(zip.AddEmptyDir(L"logs", kNoTime), 0);
    // A directory is kept as "logs/", so adding it with the slash repeats the entry above, and
    // HasItem without the slash finds nothing.
    EXPECT_EQ(zip.AddEmptyDir(L"logs/", kNoTime), 3);
    EXPECT_TRUE(zip.HasDir(L"logs"));
    EXPECT_FALSE(zip.HasItem(L"logs"));
    // An empty vector is refused with 1, whereas an empty stream below becomes a valid entry of
    // zero length.
    EXPECT_EQ(zip.Add(std::vector<unsigned char>(), L"empty-vector", kNoTime), 1);
    std::istringstream empty;
    EXPECT_EQ(zip.Add(empty, L"empty-stream", kNoTime), 0);
    RpcFile file;
    file.SetName(L"report.txt");
    // The size passed along with the stream is the length of "report", 6 characters.
    file.SetStream(std::make_shared<std::istringstream>("report"), 6);
    EXPECT_EQ(zip.Add(file, kNoTime), 0);
    EXPECT_TRUE(test::Contains(test::ThrownMessage([&] { zip.Add(Bytes("x"), L"日本", kNoTime); }),
                               L"в кодировку Windows-1251"));
    EXPECT_EQ(archive, Bytes("old"));
    ASSERT_EQ(zip.Close(), 0);

    UnZip reader;
    ASSERT_EQ(reader.Init(archive, UnZip::Win1251, 0), 0);
    // The listing is sorted by name, not by order of adding: "logs/" was added before
    // "empty-stream" but follows it here.
    EXPECT_EQ(reader.ListFiles(),
              (std::vector<std::wstring>{L"a/b", L"empty-stream", L"logs/", L"report.txt"}));
    EXPECT_EQ(Entry(reader, L"report.txt"), "report");
    EXPECT_EQ(Entry(reader, L"empty-stream"), "");
}

TEST(ZipTest, CopiesRawEntriesFromAnotherArchive) {
    std::string text;
    // Only 13 different lines occur in 2000, so the text is highly repetitive and compresses well.
    for (int i = 0; i < 2000; ++i) text += "entry " + std::to_string(i % 13) + "\n";
    std::vector<unsigned char> source;
    {
        Zip zip;
        ASSERT_EQ(zip.Init(source, Zip::Cp866, Zip::BestCompression, true), 0);
        ASSERT_EQ(zip.Add(Bytes(text), L"data.txt", DateTime(2024, 3, 5, 14, 7, 9)), 0);
        ASSERT_EQ(zip.Close(), 0);
    }
    UnZip reader;
    ASSERT_EQ(reader.Init(source, UnZip::Cp866, 0), 0);
    std::vector<unsigned char> copy;
    Zip zip;
    // The copy uses another compression level than the source. Equal compressed sizes at the end
    // therefore indicate that the packed bytes were carried over and not compressed again.
    ASSERT_EQ(zip.Init(copy, Zip::Cp866, Zip::Default, true), 0);
    StreamData raw = reader.Extract(L"data.txt", true);
    ASSERT_NE(raw.compressedSize, 0u);
    zip.Add(raw, L"copy.txt", kNoTime);
    StreamData none;
    EXPECT_TRUE(test::Contains(test::ThrownMessage([&] { zip.Add(none, L"zero.txt", kNoTime); }),
                               L"нулевые значения"));
    ASSERT_EQ(zip.Close(), 0);

    UnZip check;
    ASSERT_EQ(check.Init(copy, UnZip::Cp866, 0), 0);
    EXPECT_EQ(Entry(check, L"copy.txt"), text);
    EXPECT_EQ(check.GetInfo(L"copy.txt").compressedSize, raw.compressedSize);
}

TEST(ZipTest, StreamTargets) {
    std::ostringstream out;
    out << "HEADER";
    {
        Zip zip;
        ASSERT_EQ(zip.Init(out, Zip::Cp866, Zip::Default, true), 0);
        ASSERT_EQ(zip.Add(Bytes("body"), L"a.txt", kNoTime), 0);
        ASSERT_EQ(zip.Close(), 0);
    }
    // The archive follows what the stream held: its local header at 6, its end record last.
    const std::string bytes = out.str();
    EXPECT_EQ(bytes.substr(0, 10), std::string("HEADERPK\x03\x04", 10));
    // An end record without an archive comment is 22 bytes long, so its signature starts 22 bytes
    // before the end.
    EXPECT_EQ(bytes.substr(bytes.size() - 22, 4), std::string("PK\x05\x06", 4));

    // Declared outside the block so that it outlives its target stream; Close must then report a
    // failure.
    Zip zip;
    {
        std::ostringstream shortLived;
        ASSERT_EQ(zip.Init(shortLived, Zip::Cp866, Zip::Default, true), 0);
        ASSERT_EQ(zip.Add(Bytes("body"), L"a.txt", kNoTime), 0);
    }
    EXPECT_NE(zip.Close(), 0);
}

}  // namespace
}  // namespace ovra
