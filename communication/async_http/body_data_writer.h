// The bridge between the bytes a transfer receives and the chunked body its caller reads.
// A CurlBodyDataWriter cuts incoming bytes into chunks and publishes one chunk each time the
// reader asks for the next, so a slow reader holds back the transfer instead of making the
// process buffer the whole body.
//
//   ovra::communication::CurlResponseWriter writer;   // pauses the transfer when busy
//   ovra::BodyData body = writer.TakeBodyData();      // hand to the caller
//   std::string data = "bytes from libcurl";
//   int result = writer.Write(data.data(), data.size());
//   if (result == ovra::communication::ITransferBodyWriter::kBusy) { /* pause the transfer */ }
//   writer.Finish(nullptr);                           // or the transfer's exception
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/http/body_data.h"
#include "base/http/body_data_chunk_writer.h"
#include "base/http/http_status.h"
#include "base/process/waitable.h"
#include "base/text/array_view.h"
#include "communication/async_http/transfer_body_writer.h"

namespace ovra::communication {

namespace detail {
struct SharedWriterState;
}

// How the transfer behind a body ended: its final status and error text (empty when it
// succeeded).
struct TransferOutcome {
    HttpStatus status = HttpStatus::Ok;
    std::wstring errorText;
};

// The producing side of a response or request body. Readiness means the reader has asked
// for the next chunk (or has gone), so one more chunk may be published.
class CurlBodyDataWriter : public ITransferBodyWriter {
public:
    // With `pauseWhenBusy` a Write that cannot publish returns kBusy; otherwise it blocks
    // until the reader asks for the next chunk.
    explicit CurlBodyDataWriter(bool pauseWhenBusy);
    // A writer not finished publishes a failed last chunk, so the reader never takes a cut
    // body for a whole one.
    ~CurlBodyDataWriter() override;

    void Wait() override;
    bool WaitFor(const DateTimeDelta& delta) override;
    bool WaitUntil(const DateTime& time) override;
    CallbackPosition AddOnReadyCallback(Callback f) override;
    void RemoveOnReadyCallback(CallbackPosition position) override;
    void SetWaitCallback(Callback f) override;
    void SetReady() override;
    bool IsReady() const override;

    // The reader's handle; throws the internal error "BodyData already taken" the second
    // time.
    BodyData TakeBodyData() override;
    // Throws ovra::Exception "total BodyData size is already set" the second time.
    void SetTotalSize(uint64_t size) override;
    // 0 = no limit. Set before data flows.
    void SetMaxChunkSize(uint64_t size) override;
    void SetMinChunkSize(uint64_t size) override;
    // kAccepted, kBusy or kFailed (the reader is gone); throws the internal error "BodyData
    // is already marked as complete" after Finish. Temporary-file errors reach the caller.
    int Write(const char* data, std::size_t size) override;
    using ITransferBodyWriter::Write;
    // No more data; a non-empty `error` marks the last chunk failed.
    void Finish(std::exception_ptr error) override;
    // What the reader learns with the last chunk (TransferOutcomeOf); set before Finish.
    void SetOutcome(TransferOutcome outcome);

    // Runs once, right after the first chunk is published, without the writer's lock: it
    // may drop or ask the body.
    void SetFirstChunkCallback(std::function<void()> callback);

private:
    // What a publication has to tell once the lock is let go.
    struct Published {
        bool toReader = false;
        bool first = false;
        Published& operator|=(const Published& other) {
            toReader |= other.toReader;
            first |= other.first;
            return *this;
        }
    };

    // Under the state's lock.
    Published PublishChunkLocked(bool failed);
    // Without the lock: the reader's readiness and the first-chunk callbacks.
    void Announce(Published published);
    void Complete(bool failed) override;

    std::optional<BodyData> body_;
    BodyDataChunkWriter chunkWriter_;
    std::shared_ptr<detail::SharedWriterState> state_;
    uint64_t maxChunkSize_ = 0;
    uint64_t minChunkSize_ = 0;
    const bool pauseWhenBusy_;
    bool complete_ = false;
    bool firstChunkPublished_ = false;
    ResetCondition& readiness_;
    std::function<void()> firstChunkCallback_;
};

// The response body writer of a transfer; pauses the transfer while the reader is busy.
class CurlResponseWriter final : public CurlBodyDataWriter {
public:
    CurlResponseWriter() : CurlBodyDataWriter(true) {}
};

// A request body writer for callers that produce the body themselves; blocks while busy.
class HttpRequestBodyWriter final : public CurlBodyDataWriter {
public:
    HttpRequestBodyWriter() : CurlBodyDataWriter(false) {}
};

// A request body writer whose first chunk holds `data` (possibly empty), published at once.
std::unique_ptr<IBodyDataWriter> CreateHttpRequestBodyWriter(ArrayView<char> data);

// Whether `body` is the reading side of a writer here that has not published its first
// chunk yet; any other body has its first chunk. For the body's reader only.
bool AwaitsFirstChunk(const BodyData& body);

// A body handed out with its first chunk goes on after its response was built, whose status
// then no longer tells how the transfer ended: this does, once the body's current chunk is
// its last. Nothing before that, when the writer set none, or for a body no writer here
// writes. For the body's reader only.
std::optional<TransferOutcome> TransferOutcomeOf(const BodyData& body);

}  // namespace ovra::communication
