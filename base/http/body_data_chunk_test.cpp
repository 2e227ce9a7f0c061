/*
 * Checks body chunks and file ranges from the outside: where the bytes live, which path is
 * reported and how the binary form reads back. Chunks are compared by copying Data() and Size()
 * into a string, so one check serves both memory and mapped storage. The binary-form tests use an
 * in-memory stream, either to capture written bytes or to supply hand-made ones. The failure cases
 * then confirm that the target chunk kept its earlier content.
 */
#include "base/http/body_data_chunk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "base/files/test_temp_folder.h"
#include "base/files/tmp_file_stream_device.h"
#include "base/http/file_chunk.h"
#include "base/serialization/test_bytes_stream.h"
#include "base/text/exception.h"

namespace ovra {
namespace {

using test::BytesStream;
using test::TempFolder;

std::string Bytes(const BodyDataChunk& chunk) { return std::string(chunk.Data(), chunk.Size()); }

TEST(BodyDataChunk, ViewChunkShowsTheCallersBytes) {
    std::string buffer = "abc";
    BodyDataChunk chunk{BinaryStringView(buffer)};
    // Changing the buffer after construction shows that the chunk reads the caller's memory and
    // holds no copy.
    buffer[0] = 'x';
    EXPECT_EQ(Bytes(chunk), "xbc");
    EXPECT_EQ(chunk.GetStorageType(), BodyDataChunk::Memory);
    EXPECT_FALSE(chunk.GetFilePath());
    EXPECT_FALSE(chunk.IsLast());
    EXPECT_EQ(chunk.GetStatus(), BodyDataChunk::Ok);
}

TEST(BodyDataChunk, MovesBetweenMemoryAndATemporaryFile) {
    const std::string data(100000, 'q');
    BodyDataChunk chunk{std::string(data)};
    chunk.SetIsLast();
    chunk.ChangeStorageType(BodyDataChunk::File);
    EXPECT_EQ(chunk.GetStorageType(), BodyDataChunk::File);
    ASSERT_TRUE(chunk.GetFilePath());
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(chunk.GetFilePath()->rfind("/proc/", 0), 0u);
    EXPECT_EQ(Bytes(chunk), data);
    EXPECT_TRUE(chunk.IsLast());

    chunk.ChangeStorageType(BodyDataChunk::Memory);
    EXPECT_EQ(chunk.GetStorageType(), BodyDataChunk::Memory);
    EXPECT_FALSE(chunk.GetFilePath());
    EXPECT_EQ(Bytes(chunk), data);
}

TEST(BodyDataChunk, EmptyChunkCannotGoToAFile) {
    BodyDataChunk chunk{std::string()};
    EXPECT_ANY_THROW(chunk.ChangeStorageType(BodyDataChunk::File));
    EXPECT_EQ(chunk.GetStorageType(), BodyDataChunk::Memory);
    EXPECT_EQ(chunk.Size(), 0u);
}

TEST(BodyDataChunk, MapsAFileAndLeavesItInPlace) {
    TempFolder dir;
    const auto file = dir.Write("body.bin", "file bytes");
    {
        BodyDataChunk chunk(file);
        EXPECT_EQ(Bytes(chunk), "file bytes");
        EXPECT_EQ(chunk.GetFilePath().value_or(""), file.native());
    }
    EXPECT_TRUE(boost::filesystem::exists(file));
    EXPECT_ANY_THROW(BodyDataChunk(dir / "missing"));
    EXPECT_ANY_THROW(BodyDataChunk(dir.Write("empty", "")));
}

TEST(BodyDataChunk, BinaryFormOfAMemoryChunk) {
    BodyDataChunk chunk{std::string("abc")};
    chunk.SetIsLast();
    BytesStream stream;
    bs::BinarySerialization<BodyDataChunk>::ImplSerialize(stream, chunk, true);
    // The explicit length is needed because the literal holds zero bytes. The 16 bytes are 4 for
    // type 0, 1 for the last flag, 4 for status 0, 4 for the length 3 with its low byte first, and
    // 3 of text.
    EXPECT_EQ(stream.bytes, std::string("\0\0\0\0\1\0\0\0\0\3\0\0\0abc", 16));

    BodyDataChunk read{std::string("old")};
    // Written with textFlag true and read with false: the round trip is expected to work all the
    // same.
    bs::BinarySerialization<BodyDataChunk>::ImplDeserialize(stream, read, false);
    EXPECT_EQ(Bytes(read), "abc");
    EXPECT_TRUE(read.IsLast());
    EXPECT_EQ(read.GetStatus(), BodyDataChunk::Ok);
}

TEST(BodyDataChunk, BinaryFormOfAFileChunkCarriesThePath) {
    BodyDataChunk spilled{std::string("spilled")};
    spilled.SetStatus(BodyDataChunk::Failed);
    spilled.ChangeStorageType(BodyDataChunk::File);
    BytesStream stream;
    spilled.Serialize(stream, true);
    EXPECT_EQ(stream.bytes.find("spilled"), std::string::npos);

    BodyDataChunk read{std::string()};
    // spilled is still alive and owns the temporary file, so the path it wrote can be mapped a
    // second time.
    read.Deserialize(stream, true);
    EXPECT_EQ(read.GetStorageType(), BodyDataChunk::File);
    EXPECT_EQ(read.GetStatus(), BodyDataChunk::Failed);
    EXPECT_EQ(Bytes(read), "spilled");
}

// The binary form comes from outside: a path that cannot be mapped fails with the library's
// error, and the chunk stays as it was.
TEST(BodyDataChunk, FileFormThatCannotBeMappedFailsWithTheLibrarysError) {
    TempFolder dir;
    // Three ways for the mapping to fail: a missing file, a file of zero bytes and a directory.
    const std::string paths[] = {(dir / "missing").native(), dir.Write("empty", "").native(),
                                 dir.path().native()};
    for (const std::string& path : paths) {
        // A hand-made file form: type 1, no last flag, status 0, then the path's length and text.
        // The length is one byte padded with three zeros, so the path must be shorter than 256
        // bytes.
        BytesStream stream(std::string("\1\0\0\0\0\0\0\0\0", 9) +
                           std::string(1, static_cast<char>(path.size())) + std::string(3, '\0') +
                           path);
        BodyDataChunk chunk{std::string("kept")};
        EXPECT_THROW(chunk.Deserialize(stream, true), Exception) << path;
        EXPECT_EQ(chunk.GetStorageType(), BodyDataChunk::Memory) << path;
        EXPECT_EQ(Bytes(chunk), "kept") << path;
    }
}

TEST(BodyDataChunk, HostileLengthFailsWithTheReadErrorWithoutReservingIt) {
    // Nine zero bytes describe a memory chunk that is not last and has status Ok. The length then
    // claims 4294967295 bytes while three follow.
    BytesStream stream(std::string(9, '\0') + std::string(4, '\xff') + "abc");
    BodyDataChunk chunk{std::string("kept")};
    EXPECT_EQ(test::ThrownMessage([&] { chunk.Deserialize(stream, true); }), L"short read");
    EXPECT_LE(stream.largestRead, 1u << 20);
    EXPECT_EQ(Bytes(chunk), "kept");
}

TEST(FileChunk, OpensKeepsRangesAndCopiesDescriptors) {
    TempFolder dir;
    const auto file = dir.Write("f.txt", "12345");
    FileChunk whole(file.native());
    EXPECT_TRUE(whole.IsOpen());
    EXPECT_EQ(whole.Size(), 5);
    EXPECT_EQ(whole.Offset(), 0);

    // The file has 5 bytes, yet the range 100 to 110 is kept as given: the constructor does not
    // clamp it to the file.
    FileChunk part(file.native(), 100, 10);
    EXPECT_EQ(part.Offset(), 100);
    EXPECT_EQ(part.Size(), 10);

    FileChunk copy(part);
    EXPECT_NE(copy.Fd(), part.Fd());
    EXPECT_EQ(copy.Name(), file.native());

    FileChunk moved(std::move(copy));
    EXPECT_FALSE(copy.IsOpen());
    EXPECT_EQ(moved.Offset(), 100);

    // Declared outside the block so that the descriptor's number outlives the object that opened
    // it.
    int fd = -1;
    {
        FileChunk released(file.native());
        fd = released.Fd();
        released.Release();
        EXPECT_FALSE(released.IsOpen());
    }
    // fcntl returns -1 for a closed descriptor, so this shows that the destructor left the
    // released one open. The test must then close it itself.
    EXPECT_NE(::fcntl(fd, F_GETFD), -1);
    ::close(fd);

    const std::wstring error = test::ThrownMessage([&] { FileChunk((dir / "none").native()); });
    EXPECT_EQ(error.rfind(L"Не удалось открыть файл " + dir.wstr() + L"/none: ", 0), 0u) << error;
}

}  // namespace
}  // namespace ovra
