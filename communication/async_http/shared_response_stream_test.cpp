/*
 * Checks the shared response stream and the two writers that put a body into a stream. The shared
 * cases write through CurlSharedStreamResponseWriter and read the same state back through the
 * iostream, once while a second thread writes and once with a failure recorded before the read.
 * The plain writer runs against a string stream and against a buffer that refuses bytes.
 */
#include "communication/async_http/shared_response_stream.h"

#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/files/test_temp_folder.h"
#include "communication/async_http/stream_response_writer.h"

namespace ovra::communication {
namespace {

std::string ReadAll(std::istream& stream) {
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

TEST(SharedResponseStream, TheReaderFollowsTheTransferToTheEnd) {
    std::unique_ptr<std::iostream> stream = CreateSharedResponseStream();
    auto state = SharedStateOf(*stream);
    ASSERT_TRUE(state);
    CurlSharedStreamResponseWriter writer(state);
    std::string sent;
    std::thread transfer([&] {
        for (int i = 0; i < 2000; ++i) {
            // Lengths run from 1 to 300 and start over: i = 299 gives 300 bytes, i = 300 a single
            // 'o'. The 2000 pieces add up to 291000 bytes.
            const std::string piece(1 + i % 300, static_cast<char>('a' + i % 26));
            sent += piece;
            EXPECT_EQ(writer.Write(piece.data(), piece.size()), ITransferBodyWriter::kAccepted);
        }
        // Without this the ReadAll below would go on waiting after the last piece.
        writer.Finish(nullptr);
    });
    const std::string received = ReadAll(*stream);
    // The transfer thread appends to sent without a lock, so it must be joined before the
    // comparison reads it.
    transfer.join();
    EXPECT_TRUE(received == sent);
    stream->clear();
    stream->seekg(0);
    EXPECT_EQ(ReadAll(*stream), sent) << "a finished body reads again without waiting";
}

TEST(SharedResponseStream, TheTransfersFailureReachesTheReader) {
    std::unique_ptr<std::iostream> stream = CreateSharedResponseStream();
    stream->exceptions(std::ios_base::badbit);
    CurlSharedStreamResponseWriter writer(SharedStateOf(*stream));
    writer.Write("abc", 3);
    writer.Finish(std::make_exception_ptr(std::runtime_error("connection reset")));
    EXPECT_THROW(ReadAll(*stream), std::runtime_error);
}

TEST(SharedResponseStream, OnlyASharedStreamHasAState) {
    std::stringstream plain;
    EXPECT_FALSE(SharedStateOf(plain));
}

// A stream whose every write fails, as on a full disk.
class FullBuffer : public std::streambuf {
protected:
    // With no put area set, a character written comes here, and eof makes ostream::write set
    // badbit, which the writer reports as kFailed.
    int_type overflow(int_type) override { return traits_type::eof(); }
};

TEST(CurlStreamResponseWriter, WritesIntoTheCallersStreamAndFailsWhenItCannot) {
    std::stringstream target;
    CurlStreamResponseWriter writer(target);
    EXPECT_TRUE(writer.IsReady());
    EXPECT_TRUE(writer.WaitFor(DateTimeDelta()));
    EXPECT_EQ(writer.Write("abc", 3), ITransferBodyWriter::kAccepted);
    EXPECT_EQ(target.str(), "abc");
    EXPECT_EQ(test::ThrownMessage([&] { writer.TakeBodyData(); }),
              L"BaseStreamResponseWriter::TakeBodyData shouldn't be called");

    FullBuffer full;
    std::iostream failing(&full);
    CurlStreamResponseWriter refused(failing);
    EXPECT_EQ(refused.Write("abc", 3), ITransferBodyWriter::kFailed);
}

}  // namespace
}  // namespace ovra::communication
