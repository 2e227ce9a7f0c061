/*
 * Checks both body sources through the results a transfer would see: bytes, a pause, the end or a
 * failure. The stream tests cover measuring, rewinding and a stream that goes bad. The chunk tests
 * drive a writer and a source in turn on one thread, so each read meets a known state of the body.
 */
#include "communication/async_http/data_source.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "communication/async_http/body_data_writer.h"

namespace ovra::communication::async_http {
namespace {

// The 3-byte buffer forces several reads: ten characters arrive as 3, 3, 3 and 1, and a fifth read
// of 0 bytes ends the loop. Any status but Ok also ends it, so a failing source cannot loop
// forever.
std::string ReadAll(IDataSource& source) {
    std::string all;
    char buffer[3];
    for (;;) {
        const IDataSource::ReadResult r = source.Read(buffer, sizeof buffer);
        EXPECT_EQ(r.status, IDataSource::Ok);
        if (r.status != IDataSource::Ok || r.bytes == 0) return all;
        all.append(buffer, r.bytes);
    }
}

// A stream that cannot tell its position.
class UnseekableBuffer : public std::streambuf {};

TEST(StreamDataSource, MeasuresTheStreamAndSendsItFromItsStartAgainAndAgain) {
    std::istringstream stream("0123456789");
    // Starting off the beginning shows that construction rewinds: otherwise the first pass would
    // give only "456789".
    stream.seekg(4);
    StreamDataSource source(stream);
    EXPECT_EQ(source.TotalSize(), 10u);
    EXPECT_EQ(source.AvailableSize(), 10u);
    EXPECT_EQ(ReadAll(source), "0123456789");
    EXPECT_EQ(source.Read(nullptr, 0).bytes, 0u) << "stays at the end";
    ASSERT_TRUE(source.Seek(0, 0));
    EXPECT_EQ(ReadAll(source), "0123456789");
}

TEST(StreamDataSource, AStreamWithoutAPositionMeasuresZeroAndABrokenOneFails) {
    // The default streambuf refuses every seek, so tellg gives -1 and the size becomes 0.
    UnseekableBuffer buffer;
    std::istream unseekable(&buffer);
    StreamDataSource measured(unseekable);
    EXPECT_EQ(measured.TotalSize(), 0u);
    EXPECT_FALSE(measured.Seek(0, 0));

    auto broken = std::make_unique<std::istringstream>("abc");
    std::istream* raw = broken.get();
    StreamDataSource source(std::move(broken));
    // Set after construction, because measuring clears the stream's state and would wipe an
    // earlier badbit. The raw pointer stays valid while the source owns the stream.
    raw->setstate(std::ios_base::badbit);
    char byte;
    EXPECT_EQ(source.Read(&byte, 1).status, IDataSource::Failed);
}

TEST(BodyDataSource, FollowsTheChunksAsTheyArriveAndPausesBetween) {
    CurlResponseWriter writer;
    writer.SetMaxChunkSize(4);
    BodyDataSource source(writer.TakeBodyData());
    int available = 0;
    source.SetDataAvailableCallback([&] { ++available; });
    writer.Write("abcd", 4);
    char buffer[8];
    IDataSource::ReadResult r = source.Read(buffer, 8);
    EXPECT_EQ(r.status, IDataSource::Ok);
    EXPECT_EQ(std::string(buffer, r.bytes), "abcd");
    // The read before used up "abcd" and so requested the next chunk; with nothing more written,
    // this one has to pause.
    EXPECT_EQ(source.Read(buffer, 8).status, IDataSource::NotReady) << "asked, not yet arrived";

    // The callback may already have run for the first chunk, so only an increase from here counts.
    const int before = available;
    writer.Write("ef", 2);
    writer.Finish(nullptr);
    EXPECT_GT(available, before);
    r = source.Read(buffer, 8);
    EXPECT_EQ(std::string(buffer, r.bytes), "ef");
    r = source.Read(buffer, 8);
    EXPECT_EQ(r.status, IDataSource::Ok);
    EXPECT_EQ(r.bytes, 0u);
    EXPECT_FALSE(source.Seek(0, 0));
}

TEST(BodyDataSource, WaitsForAFirstChunkNotPublishedYet) {
    CurlResponseWriter writer;
    BodyDataSource source(writer.TakeBodyData());
    int available = 0;
    source.SetDataAvailableCallback([&] { ++available; });
    EXPECT_EQ(source.AvailableSize(), 0u);
    char buffer[8];
    EXPECT_EQ(source.Read(buffer, 8).status, IDataSource::NotReady);

    writer.Write("abc", 3);
    writer.Finish(nullptr);
    EXPECT_GT(available, 0);
    EXPECT_EQ(source.AvailableSize(), 3u);
    const IDataSource::ReadResult r = source.Read(buffer, 8);
    EXPECT_EQ(r.status, IDataSource::Ok);
    EXPECT_EQ(std::string(buffer, r.bytes), "abc");
}

TEST(BodyDataSource, AFailedBodyIsNeverSentAsWhole) {
    struct Case {
        const char* name;
        bool failFirstChunk;
    };
    // The cases differ in whether a read comes before the failure; the read after it must fail in
    // both, even with "abc" already written.
    for (const Case& c : {Case{"first chunk", true}, Case{"later chunk", false}}) {
        SCOPED_TRACE(c.name);
        CurlResponseWriter writer;
        BodyDataSource source(writer.TakeBodyData());
        writer.Write("abc", 3);
        char buffer[8];
        if (!c.failFirstChunk) source.Read(buffer, 8);
        writer.Finish(std::make_exception_ptr(std::runtime_error("cut")));
        IDataSource::ReadResult r = source.Read(buffer, 8);
        EXPECT_EQ(r.status, IDataSource::Failed);
    }
}

}  // namespace
}  // namespace ovra::communication::async_http
