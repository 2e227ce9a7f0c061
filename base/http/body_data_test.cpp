/*
 * Tests the chunk writer's switch from memory to a file, and the BodyData front end that walks
 * through a producer's chunks. Cases with several chunks run on a queue-backed producer whose next
 * chunk is ready as soon as it is requested, so they never block. Queued builds such a body from
 * texts and statuses, and the tests then step through it or collect it whole. Error cases compare
 * the full message text, so a change of wording in the library breaks them.
 */
#include "base/http/body_data.h"

#include <gtest/gtest.h>

#include <deque>

#include "base/files/test_temp_folder.h"
#include "base/http/body_data_chunk_writer.h"
#include "base/http/request_body.h"
#include "base/text/exception.h"

namespace ovra {
namespace {

using test::ThrownMessage;

std::string ChunkBytes(const BodyDataChunk& chunk) {
    return std::string(chunk.Data(), chunk.Size());
}

// A producer that hands out prepared chunks; each requested chunk is ready at once.
class QueuedBody : public IBodyData {
public:
    explicit QueuedBody(std::deque<BodyDataChunk> chunks) : chunks_(std::move(chunks)) {}
    void Wait() override {}
    bool WaitFor(const DateTimeDelta&) override { return ready_; }
    bool WaitUntil(const DateTime&) override { return ready_; }
    bool IsReady() const override { return ready_; }
    boost::optional<uint64_t> TotalSize() const override { return boost::none; }
    uint64_t CurrentChunkOffset() const override { return offset_; }
    // The reference points at the front of the queue and dies with the next GetNextChunk. The
    // queue must not be empty here.
    BodyDataChunk& CurrentChunk() override { return chunks_.front(); }
    void RequestNextChunk() override { ready_ = true; }
    void GetNextChunk() override {
        // The size has to be read before pop_front destroys the chunk. With "ab" in front the
        // offset goes from 0 to 2.
        offset_ += chunks_.front().Size();
        chunks_.pop_front();
        // Each step forward needs a new request, because readiness covers one chunk.
        ready_ = false;
    }

private:
    std::deque<BodyDataChunk> chunks_;
    uint64_t offset_ = 0;
    bool ready_ = false;
};

// The list carries texts and statuses instead of chunks: elements of an initializer_list can only
// be copied out, and BodyDataChunk can only be moved.
BodyData Queued(std::initializer_list<std::pair<const char*, BodyDataChunk::Status>> parts) {
    std::deque<BodyDataChunk> chunks;
    for (const auto& [text, status] : parts) {
        chunks.emplace_back(std::string(text));
        chunks.back().SetStatus(status);
    }
    // back() needs at least one element, so parts must not be empty.
    chunks.back().SetIsLast();
    return BodyData(std::make_unique<QueuedBody>(std::move(chunks)));
}

TEST(BodyDataChunkWriter, SpillsToAFileAtTheLimit) {
    const uint64_t limit = BodyDataChunkWriter::MemoryLimit();
    // Expects the default of 5120 KiB; a configuration with another value fails here at once.
    ASSERT_EQ(limit, 5242880u);
    const std::string data(limit, 'd');

    BodyDataChunkWriter below;
    below.AddData(BinaryStringView(data.data(), limit - 1));
    EXPECT_FALSE(below.InFile());
    EXPECT_EQ(below.Release().GetStorageType(), BodyDataChunk::Memory);

    BodyDataChunkWriter at;
    at.AddData(BinaryStringView(data.data(), limit - 1));
    // The single extra byte brings the total to exactly the limit, and reaching it is enough to
    // spill.
    at.AddData(BinaryStringView(data.data() + limit - 1, 1));
    EXPECT_TRUE(at.InFile());
    const BodyDataChunk chunk = at.Release();
    EXPECT_EQ(chunk.GetStorageType(), BodyDataChunk::File);
    // Compared inside EXPECT_TRUE because a failing EXPECT_EQ would print both 5 MiB strings.
    EXPECT_TRUE(ChunkBytes(chunk) == data);
    EXPECT_EQ(at.Total(), 0u);
}

TEST(BodyDataChunkWriter, KeepsThePiecesInOrderAcrossTheSpill) {
    const uint64_t limit = BodyDataChunkWriter::MemoryLimit();
    const std::string first(limit / 2, 'a');
    // With the limit at 5242880, first has 2621440 bytes and second 2621450, so the total passes
    // the limit by 10 and the spill falls between the two pieces.
    const std::string second(limit - first.size() + 10, 'b');
    BodyDataChunkWriter writer;
    writer.AddData(first);
    EXPECT_FALSE(writer.InFile());
    writer.AddData(std::make_unique<StringMemoryChunk>(std::string(second)));
    EXPECT_TRUE(writer.InFile());
    EXPECT_TRUE(ChunkBytes(writer.Release()) == first + second);
}

TEST(BodyDataChunkWriter, ReleaseOfAFreshWriterIsAnEmptyMemoryChunk) {
    BodyDataChunkWriter writer;
    const BodyDataChunk chunk = writer.Release();
    EXPECT_EQ(chunk.GetStorageType(), BodyDataChunk::Memory);
    EXPECT_EQ(chunk.Size(), 0u);
}

TEST(BodyData, DefaultBodyIsOneEmptyLastChunk) {
    BodyData body;
    ASSERT_TRUE(body.TotalSize());
    EXPECT_EQ(*body.TotalSize(), 0u);
    EXPECT_TRUE(body.IsCurrentChunkTheOnly());
    EXPECT_TRUE(body.CurrentChunk().empty());
    EXPECT_EQ(BodyData::FetchFullBody(body), "");
    EXPECT_EQ(ThrownMessage([&] { body.Wait(); }),
              L"Can't get next chunk: current chunk is the last one");
    // Two default bodies are expected to share one producer object.
    EXPECT_EQ(BodyData().Producer(), body.Producer());
}

TEST(BodyData, SingleChunkBodiesRefuseFurtherChunks) {
    BodyData body(std::make_unique<SingleChunkRequestBody>(std::string("abc")));
    EXPECT_EQ(*body.TotalSize(), 3u);
    EXPECT_EQ(ThrownMessage([&] { body.RequestNextChunk(); }),
              L"Can't request next chunk: current chunk is the last one");
    EXPECT_EQ(ThrownMessage([&] { body.GetNextChunk(); }),
              L"Nothing to wait for: current chunk is the last one");
    // The producer must refuse by itself too, even when it is called without going through
    // BodyData.
    EXPECT_EQ(ThrownMessage([&] { body.Producer()->RequestNextChunk(); }),
              L"Can't request next chunk: current chunk is the last one");
}

TEST(BodyData, ViewBodiesShareBytesAndMadeBodiesCopyThem) {
    std::string buffer = "abc";
    BodyData view(std::make_unique<SingleChunkRequestBody>(BinaryStringView(buffer)));
    BodyData copy = MakeRequestBody(BinaryStringView(buffer));
    buffer[0] = 'x';
    EXPECT_EQ(BodyData::FetchFullBody(view), "xbc");
    EXPECT_EQ(BodyData::FetchFullBody(copy), "abc");

    const char* seen = nullptr;
    // The callback receives the address of the caller's own buffer, which shows that a single
    // chunk is passed on without a copy.
    BodyData::ApplyFullBody(view, [&](ArrayView<char> bytes) { seen = bytes.data(); });
    EXPECT_EQ(seen, buffer.data());
}

TEST(BodyData, CollectsChunksFromTheCurrentOneOn) {
    BodyData body =
        Queued({{"ab", BodyDataChunk::Ok}, {"cd", BodyDataChunk::Ok}, {"ef", BodyDataChunk::Ok}});
    EXPECT_FALSE(body.IsCurrentChunkTheOnly());
    // Copying a BodyData shares the producer, so stepping through same also moves body forward.
    BodyData same = body;
    EXPECT_EQ(same.FetchNextChunk(), BodyDataChunk::Ok);
    EXPECT_EQ(body.CurrentChunkOffset(), 2u);
    std::string whole;
    BodyData::ApplyFullBody(
        body, [&](ArrayView<char> bytes) { whole.assign(bytes.data(), bytes.size()); });
    // "ab" was left behind by the step above, so collection starts at offset 2 and yields the
    // remaining two chunks.
    EXPECT_EQ(whole, "cdef");
}

TEST(BodyData, FailedChunkStopsCollection) {
    const std::wstring failed = L"Request body chunk transfer failed: 3";
    // The failed chunk is placed last, then first, then alone, since each position is met at a
    // different point of the collection.
    BodyData later = Queued({{"ab", BodyDataChunk::Ok}, {"cd", BodyDataChunk::Failed}});
    EXPECT_EQ(ThrownMessage([&] { BodyData::FetchFullBody(later); }), failed);
    BodyData first = Queued({{"ab", BodyDataChunk::Failed}, {"cd", BodyDataChunk::Ok}});
    EXPECT_EQ(ThrownMessage([&] { BodyData::FetchFullBody(first); }), failed);
    BodyData only = Queued({{"cut", BodyDataChunk::Failed}});
    EXPECT_EQ(ThrownMessage([&] { BodyData::FetchFullBody(only); }), failed);
    // A lone chunk needs no joining, yet its status must still be checked before the bytes count
    // as a full body.
    BodyData applied = Queued({{"cut", BodyDataChunk::Failed}});
    EXPECT_EQ(ThrownMessage([&] { BodyData::ApplyFullBody(applied, [](ArrayView<char>) {}); }),
              failed);
}

TEST(BodyData, CurrentChunkMovesToAFileAndSerialises) {
    BodyData body = MakeRequestBody(std::string("payload"));
    body.ChangeCurrentChunkStorageType(BodyDataChunk::File);
    EXPECT_EQ(body.GetCurrentChunkStorageType(), BodyDataChunk::File);
    EXPECT_EQ(BodyData::FetchFullBody(body), "payload");
}

}  // namespace
}  // namespace ovra
