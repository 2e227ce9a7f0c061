/*
 * Checks the byte streams and the adaptors that join them to standard streams: which bytes come
 * through, where reading continues afterwards, and what message a refused read, skip or write
 * carries. Inputs are short literals, so positions and counts can be followed by hand. ReadAll
 * drains a stream from wherever it stands, and ThrownMessage gives the text of the exception for
 * comparison.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "base/fields/fields_test_support.h"
#include "base/serialization/binary_to_std_stream.h"
#include "base/serialization/counting_stream.h"
#include "base/serialization/memory_stream.h"
#include "base/serialization/std_stream_adaptors.h"

namespace ovra::bs {
namespace {

using fields_test::ThrownMessage;

// Reads from the current position, not from the start. The three-byte buffer makes longer inputs
// take several calls: "abcd" arrives as 3 bytes, then 1, then the 0 that ends the loop.
std::string ReadAll(AbstractIStream& in) {
    std::string bytes;
    char buffer[3];
    while (unsigned long n = in.ReadUpTo(buffer, sizeof buffer)) bytes.append(buffer, n);
    return bytes;
}

TEST(MemoryStream, ReadsWhatWasWrittenAndRefusesShortReads) {
    MemoryStream stream;
    stream.Write("abc", 3);
    char buffer[10] = {};
    stream.Read(buffer, 2);
    EXPECT_EQ(std::string(buffer, 2), "ab");
    // Only 'c' is left; ReadUpTo returns the one byte where Read would throw.
    EXPECT_EQ(stream.ReadUpTo(buffer, 10), 1u);
    EXPECT_EQ(buffer[0], 'c');
    // Reading zero bytes at the end succeeds, since nothing is missing.
    stream.Read(buffer, 0);
    EXPECT_EQ(stream.ReadUpTo(buffer, 10), 0u);
    EXPECT_EQ(ThrownMessage([&] { stream.Read(buffer, 1); }),
              L"Unable to read 1 bytes from memory stream, since only 0 bytes are available");

    stream.Write("d", 1);  // written after the reads: read next
    EXPECT_EQ(ReadAll(stream), "d");
    EXPECT_TRUE(stream.Reset());
    EXPECT_EQ(ReadAll(stream), "abcd");
    // Release hands over the whole content, including what was already read, and leaves nothing to
    // read or to look at.
    EXPECT_EQ(stream.Release(), "abcd");
    EXPECT_EQ(stream.Bytes(), "");
    EXPECT_EQ(stream.ReadUpTo(buffer, 10), 0u);
}

TEST(MemoryStream, FailedReadConsumesNothing) {
    MemoryStream stream(std::string("xyz"));
    char buffer[4];
    // Four bytes are asked for and three are there. The three must stay readable, so the position
    // may not move before the check.
    EXPECT_THROW(stream.Read(buffer, 4), Exception);
    EXPECT_EQ(ReadAll(stream), "xyz");
}

TEST(MemoryStream, CopiesReadFromTheStartAndMovesTakeThePosition) {
    MemoryStream source("abc", 3);
    char c;
    // One byte is consumed first so that the two differ: the copy starts over with "abc", the
    // moved stream goes on with "bc".
    source.Read(&c, 1);
    MemoryStream copy(source);
    EXPECT_EQ(ReadAll(copy), "abc");
    MemoryStream moved(std::move(source));
    EXPECT_EQ(ReadAll(moved), "bc");
    EXPECT_EQ(source.Bytes(), "");
    EXPECT_EQ(source.ReadUpTo(&c, 1), 0u);

    MemoryStream assigned;
    // `copy` has been read to its end, yet the stream assigned from it starts at the first byte.
    assigned = copy;
    EXPECT_EQ(ReadAll(assigned), "abc");
}

TEST(DataOutputCutedStream, KeepsOnlyThePrefix) {
    struct Case {
        unsigned long limit;
        const char* kept;
    };
    // With limit 5 the second write is cut to "de"; limit 3 is filled exactly by the first write;
    // 100 is not reached by the seven bytes.
    const Case cases[] = {{5, "abcde"}, {0, ""}, {3, "abc"}, {100, "abcdefg"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        DataOutputCutedStream stream(c.limit);
        stream.Write("abc", 3);
        stream.Write("defg", 4);
        EXPECT_EQ(stream.Bytes(), c.kept);
    }
}

TEST(DataBufStream, ReadsAndSkipsInPlace) {
    const std::string bytes = "hello";
    DataBufStream in(bytes.data(), bytes.size(), false);
    char buffer[8];
    in.Read(buffer, 2);
    // Two bytes read and three skipped use up all of "hello", so skipping one more has to fail.
    in.Skip(3);
    EXPECT_EQ(in.Remaining(), 0u);
    EXPECT_EQ(ThrownMessage([&] { in.Skip(1); }),
              L"Unable to skip 1 bytes in memory stream, since only 0 bytes are available");
    EXPECT_EQ(ThrownMessage([&] { in.Read(buffer, 2); }),
              L"Unable to read 2 bytes from memory stream, since only 0 bytes are available");
    in.Reset();
    EXPECT_EQ(ReadAll(in), "hello");
}

TEST(DataBufStream, OwnedBufferIsFreedOnceAcrossMoves) {
    // Run under the sanitizers, a double free or a leak here fails the build's test run.
    char* owned = new char[3]{'a', 'b', 'c'};
    // `true` hands the array to the stream, which must release it; `false` below leaves the bytes
    // with their string.
    DataBufStream first(owned, 3, true);
    DataBufStream second(std::move(first));
    EXPECT_EQ(ReadAll(second), "abc");
    const std::string other = "z";
    DataBufStream third(other.data(), other.size(), false);
    third = std::move(second);  // swaps: `second` now frees nothing, `third` frees `owned`
    // `second` was read to its end before the move, so reading starts over here.
    third.Reset();
    EXPECT_EQ(ReadAll(third), "abc");
}

TEST(CountingOStream, CountsWhatItForwards) {
    DataOutputCutedStream target(2);
    CountingOStream counter(target);
    counter.Write("abc", 3);
    counter.Write("", 0);
    counter.Write("d", 1);
    // The counter adds up what it was given, 3 + 0 + 1, although the target keeps only two bytes.
    EXPECT_EQ(counter.NumBytesWritten(), 4u);
    EXPECT_EQ(target.Bytes(), "ab");
}

TEST(StdStreamAdaptors, ReadAndWriteThroughStandardStreams) {
    std::unique_ptr<std::istream> owned = std::make_unique<std::istringstream>("abcdef");
    StdIStreamAdaptor in(std::move(owned));
    char buffer[8];
    in.Read(buffer, 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    // Four of the six bytes are gone, so three more cannot be delivered.
    EXPECT_EQ(ThrownMessage([&] { in.Read(buffer, 3); }),
              L"Unable to read 3 bytes from std stream");
    // Reset has to make the stream usable again after a read that ran into the end, not just move
    // the position.
    EXPECT_TRUE(in.Reset());
    EXPECT_EQ(ReadAll(in), "abcdef");

    std::ostringstream sink;
    StdOStreamAdaptor out(sink);
    out.Write("xyz", 3);
    EXPECT_EQ(sink.str(), "xyz");
    // A string stream would accept the byte; the bad bit forces the write to fail.
    sink.setstate(std::ios::badbit);
    EXPECT_EQ(ThrownMessage([&] { out.Write("q", 1); }), L"Unable to write 1 bytes to std stream");

    std::shared_ptr<std::istream> shared = std::make_shared<std::istringstream>("s");
    StdIStreamAdaptor sharing(shared);
    EXPECT_EQ(ReadAll(sharing), "s");
}

TEST(StdStreamAdaptors, EndOfInputBlocksWritesUntilReset) {
    std::stringstream both;
    StdIOStreamAdaptor stream(both);
    stream.Write("ab", 2);
    char buffer[8];
    // Asking for eight bytes when two exist runs into the end of the standard stream. Reading and
    // writing share that stream's state, so the next write is refused.
    EXPECT_EQ(stream.ReadUpTo(buffer, 8), 2u);
    EXPECT_EQ(ThrownMessage([&] { stream.Write("c", 1); }),
              L"Unable to write 1 bytes to std stream");
    stream.Reset();
    stream.Write("c", 1);
    // The 'c' lands after "ab": Reset takes reading back to the start but does not make writing
    // overwrite what is there.
    EXPECT_EQ(both.str(), "abc");
}

TEST(BinaryToStdStream, BytesPassThroughUnchangedAndInOrder) {
    MemoryStream memory;
    {
        BinaryStreamToStdOStreamAdaptor adaptor(memory);
        adaptor.GetStream() << "line " << 42 << '\n';
        // write() takes a length; `<<` on the literal would stop at the zero byte.
        adaptor.GetStream().write("\0\xff", 2);
    }  // destruction flushes
    EXPECT_EQ(memory.Bytes(), std::string("line 42\n\0\xff", 10));

    BinaryStreamToStdIStreamAdaptor in(memory);
    std::string word;
    int number = 0;
    in.GetStream() >> word >> number;
    EXPECT_EQ(word, "line");
    EXPECT_EQ(number, 42);
    // `>>` stopped before the newline, and the buffer iterators skip no whitespace, so all three
    // remaining bytes must appear.
    std::string rest((std::istreambuf_iterator<char>(in.GetStream())),
                     std::istreambuf_iterator<char>());
    EXPECT_EQ(rest, std::string("\n\0\xff", 3));
    // The last byte was 0xFF, which must not be confused with the end: get() returns it as 255,
    // while eof is a separate value.
    EXPECT_EQ(in.GetStream().get(), std::char_traits<char>::eof());
    EXPECT_TRUE(in.GetStream().eof());
}

}  // namespace
}  // namespace ovra::bs
