/*
 * Checks that what the gz functions pack comes back byte for byte through strings, byte vectors,
 * an appending allocator, files and stream managers in both directions. The text from Sample is
 * packed, unpacked and compared in the round trips, while the remaining checks fix the edges:
 * empty input, the size bound, damaged data and a path that cannot be opened. The file test also
 * runs the gzip tool on the result, so the format is judged by something other than the code under
 * test.
 */
#include "base/archive/gz.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/archive/archive_test_support.h"
#include "base/archive/gz_stream.h"
#include "base/files/test_temp_folder.h"
#include "base/process/process.h"

namespace ovra {
namespace {

using gz::CompressionDirection;
using gz::StreamDirection;

// 7919 and 1000 share no factor, so the numbers run through all of 0 to 999 before they repeat: i
// = 1 gives 919, i = 2 gives 838. The text therefore repeats every 1000 entries and compresses
// well, with 49450 characters in all.
std::string Sample() {
    std::string text;
    for (int i = 0; i < 5000; ++i) text += "entry " + std::to_string(i * 7919 % 1000) + ";";
    return text;
}

TEST(GzTest, BuffersRoundTripAtEveryLevel) {
    const std::string text = Sample();
    for (int level = -1; level <= 9; ++level) {
        const std::string packed = gz::Compress(text, static_cast<gz::CompressionLevel>(level));
        // Level 0 stores the data uncompressed and adds a header and trailer, so only the round
        // trip can be checked there.
        if (level != 0) {
            EXPECT_LT(packed.size(), text.size());
        }
        EXPECT_EQ(gz::Decompress(packed), text) << level;
    }
    const std::vector<unsigned char> bytes(text.begin(), text.end());
    EXPECT_EQ(gz::Decompress(gz::Compress(bytes, gz::CompressionLevel::BestSpeed)), bytes);
    // An output many times the doubled input needs several rounds of growth.
    const std::string zeros(10 << 20, '\0');
    EXPECT_EQ(gz::Decompress(gz::Compress(zeros, gz::CompressionLevel::Default)), zeros);
}

TEST(GzTest, EmptyInputsAndTheRawForm) {
    EXPECT_EQ(gz::Compress(std::string(), gz::CompressionLevel::Default), "");
    EXPECT_EQ(gz::Decompress(std::string()), "");
    EXPECT_TRUE(gz::Compress(std::vector<unsigned char>(), gz::CompressionLevel::Default).empty());
    std::string out(gz::CompressMaxSize(0), '\0');
    // The pointer form writes a complete stream even for no input, while the container forms above
    // return nothing. Both results must decompress to an empty string.
    const unsigned long length = gz::Compress(out.data(), "", 0);
    EXPECT_GT(length, 0u);
    EXPECT_EQ(gz::Decompress(out.substr(0, length)), "");
    // The bound adds n >> 12, n >> 14, n >> 25 and 13 to n; for n = 1048576 these are 256, 64, 0
    // and 13.
    EXPECT_EQ(gz::CompressMaxSize(1 << 20), (1u << 20) + 256 + 64 + 0 + 13);
}

TEST(GzTest, AppendsToTheTarget) {
    std::string target = "head:";
    StlContainerAllocator<std::string> out(target);
    const std::string text = Sample();
    const BinaryStringView packed = gz::Compress(out, ArrayView<char>(text.data(), text.size()),
                                                 gz::CompressionLevel::BestSpeed);
    EXPECT_EQ(target.substr(0, 5), "head:");
    // The returned view covers the appended bytes alone, without the five of "head:".
    EXPECT_EQ(packed.size(), target.size() - 5);
    EXPECT_EQ(gz::Decompress(target.substr(5)), text);
}

TEST(GzTest, DamagedDataThrows) {
    std::string packed = gz::Compress(Sample(), gz::CompressionLevel::Default);
    // Taken before the bit is flipped, so each sample carries one kind of damage.
    const std::string truncated = packed.substr(0, packed.size() / 2);
    packed[packed.size() / 2] ^= 0x40;
    for (const std::string& bad : {truncated, packed, std::string("not zlib data")}) {
        EXPECT_EQ(test::ThrownMessage([&] { gz::Decompress(bad); }),
                  L"The compressed data is damaged");
    }
}

TEST(GzTest, GzipFilesForStandardTools) {
    test::TempFolder folder;
    const std::string text = Sample();
    const std::string file = (folder / "data.gz").string();
    gz::CompressToFile(file, text, gz::CompressionLevel::BestCompression);
    test::RunTool(L"gzip", {L"-t", folder.wstr() + L"/data.gz"});
    std::stringstream gzipped(folder.Read("data.gz"));
    gz::CompressionManager<StreamDirection::Input, CompressionDirection::Decompress> reader(gzipped,
                                                                                            {});
    std::stringstream back;
    back << reader.Data().rdbuf();
    EXPECT_EQ(back.str(), text);

    const std::string missing = (folder / "no/such/folder/data.gz").string();
    EXPECT_EQ(test::ThrownMessage(
                  [&] { gz::CompressToFile(missing, text, gz::CompressionLevel::Default); }),
              L"gzopen of \"" + folder.wstr() + L"/no/such/folder/data.gz\" failed.");
}

TEST(GzTest, StreamsCompressAndDecompress) {
    const std::string text = Sample();
    std::stringstream packed;
    {
        // The block destroys the writer before packed is read below, so anything it still writes
        // on destruction is included.
        gz::CompressionManager<StreamDirection::Output, CompressionDirection::Compress> writer(
            packed, {5});
        writer.Data() << text;
        writer.Data().flush();
    }
    std::stringstream source(text);
    gz::CompressionManager<StreamDirection::Input, CompressionDirection::Compress> compressing(
        source, {2});
    std::stringstream packedByReading;
    packedByReading << compressing.Data().rdbuf();
    for (std::stringstream* stream : {&packed, &packedByReading}) {
        gz::CompressionManager<StreamDirection::Input, CompressionDirection::Decompress> reader(
            *stream, {});
        std::stringstream back;
        back << reader.Data().rdbuf();
        EXPECT_EQ(back.str(), text);
    }

    // With six bytes cut off, the end of the compressed data is missing. The read asks for 100
    // bytes more than the text holds, so it must run into that gap, and the stream has to report
    // it as badbit instead of a normal end.
    std::stringstream corrupt(packed.str().substr(0, packed.str().size() - 6));
    gz::CompressionManager<StreamDirection::Input, CompressionDirection::Decompress> reader(corrupt,
                                                                                            {});
    std::string whole(text.size() + 100, '\0');
    reader.Data().read(whole.data(), static_cast<std::streamsize>(whole.size()));
    EXPECT_TRUE(reader.Data().bad());
}

}  // namespace
}  // namespace ovra
