/*
 * Checks Deflate64 decoding on archives that 7-Zip packs at test time and on a few bytes written
 * by hand. The fixture builds an archive of one large and one tiny file, which the tests read
 * through UnZip, either as it is or after changing its bytes in memory. The last test calls
 * InflateDeflate64 directly, to control where the input ends or fails. The `7z` program must be
 * available to run the fixture's tests.
 */
#include "base/archive/deflate64.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <fstream>
#include <random>

#include "base/archive/archive_test_support.h"
#include "base/archive/unzip.h"
#include "base/files/test_temp_folder.h"
#include "base/text/exception.h"

namespace ovra {
namespace {

// Content that makes a Deflate64 encoder use what plain deflate lacks: matches farther back
// than 32 KiB (distance codes 30 and 31) and matches longer than 258 bytes (length code 285
// with its 16 extra bits).
std::string Content() {
    // The fixed seed gives the same bytes in each run. Random data hardly packs, so the second
    // copy of the block is worth a match 40000 + 100 = 40100 bytes back, within the range of
    // distance code 30, which starts at 32769. The run of 100000 zeros invites the long matches.
    std::mt19937 random(7);
    std::string block(40000, '\0');
    for (char& c : block) c = static_cast<char>(random());
    std::string text = block + std::string(100, 'x') + block + std::string(100000, '\0');
    for (int i = 0; i < 3000; ++i) text += "line " + std::to_string(i % 17) + " of text\n";
    return text + block;
}

class Deflate64Test : public ::testing::Test {
protected:
    void SetUp() override {
        content_ = Content();
        folder_.Write("big.bin", content_);
        folder_.Write("small.txt", "tiny");
        archive_ = folder_ / "d64.zip";
        // A fatal failure in here makes GoogleTest skip the test body, so no test goes on without
        // its archive.
        test::RunTool(L"7z", {L"a", L"-tzip", L"-mm=Deflate64", L"-bd", archive_.wstring(),
                              (folder_ / "big.bin").wstring(), (folder_ / "small.txt").wstring()});
    }

    std::string ArchiveBytes() const { return test::TempFolder::ReadFile(archive_); }

    test::TempFolder folder_;
    std::string content_;
    boost::filesystem::path archive_;
};

TEST_F(Deflate64Test, ExtractsArchivesOfSevenZip) {
    UnZip zip;
    ASSERT_EQ(zip.Init(archive_, UnZip::Utf8, 0), 0);
    std::vector<char> data;
    ASSERT_EQ(zip.Extract(data, L"big.bin"), 0);
    // A plain comparison inside EXPECT_TRUE keeps a failure from printing both binary strings, as
    // EXPECT_EQ would.
    EXPECT_TRUE(std::string(data.begin(), data.end()) == content_);

    ASSERT_EQ(zip.ExtractAll(folder_ / "out"), 0);
    EXPECT_TRUE(folder_.Read("out/big.bin") == content_);
    EXPECT_EQ(folder_.Read("out/small.txt"), "tiny");

    // This overload of Extract is expected to refuse the method with an exception; the Russian
    // text says that streaming extraction of Deflate64 is not supported.
    EXPECT_TRUE(test::Contains(test::ThrownMessage([&] { zip.Extract(L"big.bin", false); }),
                               L"Потоковая распаковка Deflate64 не поддерживается"));
}

TEST_F(Deflate64Test, DamagedDataFails) {
    std::string bytes = ArchiveBytes();
    // A byte in the middle of the first entry's compressed data.
    bytes[bytes.size() / 3] ^= 0x55;
    UnZip zip;
    ASSERT_EQ(zip.Init(bytes.data(), bytes.size(), UnZip::Utf8, 0), 0);
    std::vector<char> data;
    // Any negative code will do, because flipped bits may break the decoding or merely change the
    // decoded bytes.
    EXPECT_LT(zip.Extract(data, L"big.bin"), 0);
}

// The archive with the uncompressed size of big.bin, in its local header and in the central
// directory, changed to `declared`; CRC and data stay those of the real content.
std::string WithDeclaredSize(std::string bytes, uint32_t declared) {
    // Looks for each header signature, reads the little-endian name length and overwrites the four
    // size bytes, lowest first: 1000 becomes E8 03 00 00. Comparing the name leaves small.txt
    // alone and passes over a signature that turns up by chance in packed data.
    const auto patch = [&](const std::string& signature, std::size_t sizeField,
                           std::size_t nameLengthField, std::size_t nameField) {
        for (auto at = bytes.find(signature); at != std::string::npos;
             at = bytes.find(signature, at + 1)) {
            const auto nameLength = static_cast<unsigned char>(bytes[at + nameLengthField]) |
                                    static_cast<unsigned char>(bytes[at + nameLengthField + 1])
                                        << 8;
            if (bytes.compare(at + nameField, nameLength, "big.bin") != 0) continue;
            for (int i = 0; i < 4; ++i) bytes[at + sizeField + i] = char(declared >> (8 * i));
        }
    };
    patch(std::string("PK\x03\x04", 4), 22, 26, 30);
    patch(std::string("PK\x01\x02", 4), 24, 28, 46);
    return bytes;
}

TEST_F(Deflate64Test, DataOfAnotherLengthThanDeclaredFails) {
    // Covers both directions: with 1000 the real data runs past the declared size, with one more
    // than the real size it ends a byte early.
    for (const uint32_t declared : {1000u, static_cast<uint32_t>(content_.size()) + 1}) {
        SCOPED_TRACE(declared);
        const std::string bytes = WithDeclaredSize(ArchiveBytes(), declared);
        UnZip zip;
        ASSERT_EQ(zip.Init(bytes.data(), bytes.size(), UnZip::Utf8, 0), 0);
        ASSERT_EQ(zip.GetInfo(L"big.bin").size, declared);
        std::vector<char> data;
        EXPECT_LT(zip.Extract(data, L"big.bin"), 0);
        // Never more than the entry declares, also on disk.
        EXPECT_LE(data.size(), declared);
        const auto out = folder_ / ("out" + std::to_string(declared));
        EXPECT_LT(zip.ExtractAll(out), 0);
        // Boost's file_size throws for a missing file, so this also expects the failed extraction
        // to leave big.bin behind. Each size has its own folder, which keeps the passes apart.
        EXPECT_LE(boost::filesystem::file_size(out / "big.bin"), declared);
    }
}

TEST(Deflate64DecoderTest, TruncatedAndStoppedStreams) {
    // A stored block "abc" (final), then the same stream cut short.
    const unsigned char stored[] = {0x01, 0x03, 0x00, 0xFC, 0xFF, 'a', 'b', 'c'};
    // The whole stream, one without its last data byte, and one that ends inside the length field.
    // In the second, `a` and `b` are decoded but stay in the window, since Run does not get to its
    // final Flush.
    for (std::size_t length : {sizeof(stored), sizeof(stored) - 1, std::size_t{2}}) {
        std::size_t given = 0;
        std::string out;
        const auto result = detail::InflateDeflate64(
            [&](unsigned char* buffer, std::size_t size) -> std::ptrdiff_t {
                // Once all bytes are given n is 0, which tells the decoder that the input has
                // ended.
                const std::size_t n = std::min(size, length - given);
                std::copy(stored + given, stored + given + n, buffer);
                given += n;
                return static_cast<std::ptrdiff_t>(n);
            },
            [&](const unsigned char* data, std::size_t size) {
                out.append(reinterpret_cast<const char*>(data), size);
                return true;
            });
        if (length == sizeof(stored)) {
            EXPECT_EQ(result, detail::Inflate64Result::Done);
            EXPECT_EQ(out, "abc");
        } else {
            EXPECT_EQ(result, detail::Inflate64Result::DataError) << length;
        }
    }
    const auto failing =
        detail::InflateDeflate64([](unsigned char*, std::size_t) -> std::ptrdiff_t { return -1; },
                                 [](const unsigned char*, std::size_t) { return true; });
    EXPECT_EQ(failing, detail::Inflate64Result::InputError);
}

}  // namespace
}  // namespace ovra
