/*
 * Drives a writer and its body against each other, mostly on one thread, where each step's effect
 * on readiness, chunk borders and offsets can be checked in order. Two tests use a producer
 * thread: one for a writer blocked in Write, one for a long stream. The others use small limits
 * and short strings so that each chunk can be worked out by hand.
 */
#include "communication/async_http/body_data_writer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "base/files/test_temp_folder.h"

namespace ovra::communication {
namespace {

using test::ThrownMessage;

std::string Text(const BinaryStringView& view) { return std::string(view.data(), view.size()); }

int WriteText(CurlBodyDataWriter& writer, const std::string& text) {
    return writer.Write(text.data(), text.size());
}

TEST(CurlBodyDataWriter, PausesWhileTheReaderHoldsAChunkAndResumesOnRequest) {
    CurlResponseWriter writer;
    int firstChunks = 0;
    int resumes = 0;
    writer.SetFirstChunkCallback([&] { ++firstChunks; });
    // Runs at once when the writer is already ready, which accounts for the first count; the
    // second comes from the reader's request.
    writer.AddOnReadyCallback([&] { ++resumes; });
    EXPECT_EQ(resumes, 1) << "a new writer is ready at once";
    writer.SetMaxChunkSize(4);
    BodyData body = writer.TakeBodyData();

    EXPECT_EQ(WriteText(writer, "abcd"), ITransferBodyWriter::kAccepted);
    EXPECT_EQ(firstChunks, 1);
    EXPECT_FALSE(writer.IsReady());
    // Collected but not published, since the reader hasn't asked. The maximum doesn't matter yet
    // because nothing was collected before these 4 bytes.
    EXPECT_EQ(WriteText(writer, "efgh"), ITransferBodyWriter::kAccepted);
    EXPECT_EQ(WriteText(writer, "ij"), ITransferBodyWriter::kBusy) << "would exceed the maximum";

    EXPECT_EQ(Text(body.CurrentChunk()), "abcd");
    body.RequestNextChunk();
    EXPECT_EQ(resumes, 2);
    // The same bytes again, as the busy call kept none of them. Now "efgh" is published and "ij"
    // is collected in its place.
    EXPECT_EQ(WriteText(writer, "ij"), ITransferBodyWriter::kAccepted);
    // Queues "ij" behind "efgh", which the reader hasn't taken yet, so two chunks wait at this
    // point.
    writer.Finish(nullptr);
    EXPECT_EQ(firstChunks, 1);

    EXPECT_EQ(body.GetNextChunk(), BodyDataChunk::Ok);
    EXPECT_EQ(Text(body.CurrentChunk()), "efgh");
    EXPECT_EQ(body.CurrentChunkOffset(), 4u);
    EXPECT_FALSE(body.IsCurrentChunkTheLast());
    EXPECT_EQ(body.FetchNextChunk(), BodyDataChunk::Ok);
    EXPECT_EQ(Text(body.CurrentChunk()), "ij");
    EXPECT_EQ(body.CurrentChunkOffset(), 8u);
    EXPECT_TRUE(body.IsCurrentChunkTheLast());
}

TEST(CurlBodyDataWriter, AFailedOrAbandonedBodyEndsWithAFailedLastChunk) {
    struct Case {
        const char* name;
        bool destroyWithoutFinish;
    };
    for (const Case& c : {Case{"finished with an error", false}, Case{"destroyed", true}}) {
        SCOPED_TRACE(c.name);
        auto writer = std::make_unique<CurlResponseWriter>();
        BodyData body = writer->TakeBodyData();
        WriteText(*writer, "partial");
        // Takes "partial" off the queue. Otherwise the failure would be marked on that chunk, and
        // no further one would follow.
        body.CurrentChunk();
        body.RequestNextChunk();
        if (c.destroyWithoutFinish) {
            writer.reset();
        } else {
            writer->Finish(std::make_exception_ptr(Exception(L"connection lost")));
        }
        EXPECT_EQ(body.GetNextChunk(), BodyDataChunk::Failed);
        EXPECT_TRUE(body.IsCurrentChunkTheLast());
    }
}

// Nothing is collected when the error comes, so the queued "cut" itself becomes the last chunk and
// the failed one. Fetching the full body must then throw instead of returning the short text.
TEST(CurlBodyDataWriter, AFailureMarksTheChunkStillQueued) {
    CurlResponseWriter writer;
    BodyData body = writer.TakeBodyData();
    WriteText(writer, "cut");
    writer.Finish(std::make_exception_ptr(Exception(L"short body")));
    EXPECT_TRUE(body.IsCurrentChunkTheOnly());
    EXPECT_EQ(body.Producer()->CurrentChunk().GetStatus(), BodyDataChunk::Failed);
    EXPECT_NE(ThrownMessage([&] { BodyData::FetchFullBody(body); }), L"");
}

TEST(CurlBodyDataWriter, FinishMarksTheQueuedChunkLastWhenNothingMoreWasCollected) {
    CurlResponseWriter writer;
    BodyData body = writer.TakeBodyData();
    WriteText(writer, "whole");
    writer.Finish(nullptr);
    // No empty chunk is added behind "whole": the one in the queue gets the last mark.
    EXPECT_TRUE(body.IsCurrentChunkTheOnly());
    EXPECT_EQ(BodyData::FetchFullBody(body), "whole");
}

TEST(CurlBodyDataWriter, BytesBelowTheMinimumAreHeldBack) {
    CurlResponseWriter writer;
    writer.SetMinChunkSize(6);
    BodyData body = writer.TakeBodyData();
    EXPECT_EQ(WriteText(writer, "abc"), ITransferBodyWriter::kAccepted);
    EXPECT_FALSE(body.IsReady());
    EXPECT_EQ(WriteText(writer, "def"), ITransferBodyWriter::kAccepted);
    EXPECT_TRUE(body.IsReady());
    EXPECT_EQ(Text(body.CurrentChunk()), "abcdef");
}

TEST(CurlBodyDataWriter, AWriteAfterTheReaderIsGoneFailsTheTransfer) {
    CurlResponseWriter writer;
    // The returned body is a temporary and dies at the end of this statement, which clears the
    // reader's flag.
    writer.TakeBodyData();  // dropped at once
    EXPECT_EQ(WriteText(writer, "x"), ITransferBodyWriter::kFailed);
    // Finishing is still allowed after a failed write; the last chunk is queued, but no reader is
    // signalled.
    writer.Finish(nullptr);
}

TEST(CurlBodyDataWriter, ABlockedWriterWakesWhenTheReaderGoes) {
    HttpRequestBodyWriter writer;
    writer.SetMaxChunkSize(2);
    auto body = std::make_unique<BodyData>(writer.TakeBodyData());
    WriteText(writer, "ab");
    WriteText(writer, "cd");  // collected, not published: the reader has not asked
    std::atomic<int> blocked{-1};
    Condition aboutToBlock;
    writer.SetWaitCallback([&] { aboutToBlock.SetReady(); });
    // With "cd" collected, "ef" would make 4 bytes against a maximum of 2, so this Write has to
    // wait.
    std::thread producer([&] { blocked = WriteText(writer, "ef"); });
    // Without this wait the body could go before the producer enters Write, which would then fail
    // at once instead of blocking.
    aboutToBlock.Wait();
    body.reset();
    producer.join();
    // The blocked call had checked for a reader before it began to wait and doesn't check again,
    // so it still accepts its bytes. The next call sees that the reader is gone.
    EXPECT_EQ(blocked.load(), ITransferBodyWriter::kAccepted);
    EXPECT_EQ(WriteText(writer, "gh"), ITransferBodyWriter::kFailed);
}

TEST(CurlBodyDataWriter, ABlockingWriterStreamsEveryByteInOrderToAReaderThread) {
    HttpRequestBodyWriter writer;
    writer.SetMaxChunkSize(1000);
    BodyData body = writer.TakeBodyData();
    std::string sent;
    std::thread producer([&] {
        for (int i = 0; i < 500; ++i) {
            // Lengths run from 1 to 500 bytes, 125250 in all, so chunk borders fall at many
            // different places within the pieces.
            const std::string piece(1 + i % 700, static_cast<char>('a' + i % 26));
            sent += piece;
            writer.Write(BinaryStringView(piece.data(), piece.size()));
        }
        writer.Finish(nullptr);
    });
    // CurrentChunk throws when no chunk has been published yet, so the reader waits for the first
    // one.
    body.Wait();
    std::string received = Text(body.CurrentChunk());
    while (!body.IsCurrentChunkTheLast()) {
        ASSERT_EQ(body.FetchNextChunk(), BodyDataChunk::Ok);
        EXPECT_LE(body.CurrentChunk().size(), 1000u + 700u) << "at most one piece past the maximum";
        received += Text(body.CurrentChunk());
    }
    // The producer appends to the sent text without a lock, so it may be compared only after the
    // join.
    producer.join();
    EXPECT_EQ(received, sent);
}

TEST(CurlBodyDataWriter, MisuseIsRefused) {
    CurlResponseWriter writer;
    writer.SetTotalSize(10);
    BodyData body = writer.TakeBodyData();
    ASSERT_TRUE(body.TotalSize());
    EXPECT_EQ(*body.TotalSize(), 10u);
    EXPECT_EQ(ThrownMessage([&] { writer.SetTotalSize(11); }),
              L"total BodyData size is already set");
    EXPECT_EQ(ThrownMessage([&] { writer.TakeBodyData(); }), L"BodyData already taken");
    writer.Finish(nullptr);
    EXPECT_EQ(ThrownMessage([&] { WriteText(writer, "late"); }),
              L"BodyData is already marked as complete");
}

TEST(CreateHttpRequestBodyWriter, PublishesTheGivenBytesAsTheFirstChunk) {
    // The empty string matters too: it must still give a ready body with one empty chunk.
    for (const std::string& data : {std::string("payload"), std::string()}) {
        auto writer = CreateHttpRequestBodyWriter(ArrayView<char>(data.data(), data.size()));
        BodyData body = writer->GetBodyData();
        ASSERT_TRUE(body.IsReady());
        EXPECT_EQ(Text(body.CurrentChunk()), data);
        // The first chunk was already taken above, so this queues an empty last chunk, which adds
        // nothing to the full body.
        writer->Complete(false);
        EXPECT_EQ(BodyData::FetchFullBody(body), data);
    }
}

}  // namespace
}  // namespace ovra::communication
