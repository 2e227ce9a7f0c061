/*
 * Moves bytes from a writer to a reader, possibly on two threads, through a queue of chunks in a
 * shared state. Write collects bytes and queues them as a chunk when the writer's condition is
 * ready; queuing clears that condition and then signals the reader's. The reader takes a chunk
 * with GetNextChunk, and its RequestNextChunk makes the writer ready again. Complete queues or
 * marks the last chunk whether or not the reader has asked. State changes happen under the lock,
 * signals and callbacks after it is released.
 */
#include "communication/async_http/body_data_writer.h"

#include <deque>
#include <mutex>
#include <utility>

#include "base/text/error_log.h"
#include "base/text/exception.h"

namespace ovra::communication {

class CurlResponseBody;

namespace detail {

// What the writer and the reader share; both hold it, each clears its own flag when it goes.
// The two readiness conditions live here so that either side may signal the other after
// letting go of the lock: their callbacks are the callers' own, and may call back into
// either side.
struct SharedWriterState {
    // Guards the queue, the size, the outcome and both flags. The two conditions are signalled
    // without it.
    std::mutex lock;
    std::deque<BodyDataChunk> chunks;
    std::optional<uint64_t> totalSize;
    std::optional<TransferOutcome> outcome;
    bool bodyAlive = false;
    bool writerAlive = false;
    // Ready when the reader may take a chunk; set by the writer's Announce, cleared by
    // RequestNextChunk. The writer's condition works the other way round: the reader sets it and
    // publishing clears it.
    ResetCondition bodyReadiness;
    ResetCondition writerReadiness;
};

}  // namespace detail

// The reading side: hands out the chunks the writer publishes, oldest first.
class CurlResponseBody : public IBodyData {
public:
    explicit CurlResponseBody(std::shared_ptr<detail::SharedWriterState> state)
        : state_(std::move(state)) {}

    ~CurlResponseBody() override {
        bool writerAlive;
        {
            std::lock_guard<std::mutex> guard(state_->lock);
            state_->bodyAlive = false;
            writerAlive = state_->writerAlive;
        }
        // Wakes a writer blocked in Write or resumes a paused transfer, whose next Write
        // then fails.
        if (writerAlive) state_->writerReadiness.SetReady();
    }

    // The waiting calls all go to the shared condition, so a signal from the writer reaches
    // whoever waits on the body.
    void Wait() override { readiness_.Wait(); }
    bool WaitFor(const DateTimeDelta& delta) override { return readiness_.WaitFor(delta); }
    bool WaitUntil(const DateTime& time) override { return readiness_.WaitUntil(time); }
    CallbackPosition AddOnReadyCallback(Callback f) override {
        return readiness_.AddOnReadyCallback(std::move(f));
    }
    void RemoveOnReadyCallback(CallbackPosition position) override {
        readiness_.RemoveOnReadyCallback(position);
    }
    void SetWaitCallback(Callback f) override { readiness_.SetWaitCallback(std::move(f)); }
    void SetReady() override { readiness_.SetReady(); }
    bool IsReady() const override { return readiness_.IsReady(); }

    boost::optional<uint64_t> TotalSize() const override {
        std::lock_guard<std::mutex> guard(state_->lock);
        if (!state_->totalSize) return boost::none;
        return *state_->totalSize;
    }

    uint64_t CurrentChunkOffset() const override { return offset_; }

    // Readiness alone can't tell, because RequestNextChunk clears it again later; a chunk already
    // taken rules that case out.
    bool AwaitsFirstChunk() const { return !current_ && !IsReady(); }

    // The current chunk belongs to the reader and is checked without the lock. The outcome is
    // written by the other side and needs it.
    std::optional<TransferOutcome> Outcome() const {
        if (!current_ || !current_->IsLast()) return std::nullopt;
        std::lock_guard<std::mutex> guard(state_->lock);
        return state_->outcome;
    }

    // The first chunk is taken from the queue on first use. When it isn't there yet this throws
    // instead of blocking, so callers wait for readiness first.
    BodyDataChunk& CurrentChunk() override {
        if (current_) return *current_;
        if (!IsReady()) ovra::detail::ThrowInternalError(L"BodyData's first chunk is not ready");
        GetNextChunk();
        return *current_;
    }

    void RequestNextChunk() override {
        // Cleared before the flags are read: a writer that completes in between signals
        // afterwards, and a later reset would wipe out that signal and leave the reader waiting
        // for good.
        readiness_.Reset();
        bool writerAlive;
        bool queued;
        {
            std::lock_guard<std::mutex> guard(state_->lock);
            writerAlive = state_->writerAlive;
            queued = !state_->chunks.empty();
        }
        if (writerAlive) {
            state_->writerReadiness.SetReady();
            return;
        }
        // A departing writer leaves a last chunk behind, so an empty queue behind a chunk that
        // isn't last breaks that rule. With a chunk still queued, no signal will come from the
        // writer and the reader is made ready here.
        if (!queued && current_ && !current_->IsLast()) {
            ovra::detail::ThrowInternalError(L"writer is died unexpectedly");
        }
        readiness_.SetReady();
    }

    void GetNextChunk() override {
        if (current_ && current_->IsLast()) {
            ovra::detail::ThrowInternalError(L"current chunk is last one");
        }
        // Waits before taking the lock, since the writer needs the lock to publish. Readiness
        // stays set afterwards, so a second call without a request doesn't block: it takes another
        // queued chunk or throws when there is none.
        readiness_.Wait();
        std::lock_guard<std::mutex> guard(state_->lock);
        if (state_->chunks.empty()) ovra::detail::ThrowInternalError(L"chunk is not set");
        // Adds the size of the chunk being left, before it is replaced. Chunks of 4, 4 and 2 bytes
        // get the offsets 0, 4 and 8.
        if (current_) offset_ += current_->Size();
        current_.emplace(std::move(state_->chunks.front()));
        state_->chunks.pop_front();
    }

private:
    std::shared_ptr<detail::SharedWriterState> state_;
    std::optional<BodyDataChunk> current_;
    // Bound through state_, which therefore has to be declared above it.
    ResetCondition& readiness_ = state_->bodyReadiness;
    uint64_t offset_ = 0;
};

CurlBodyDataWriter::CurlBodyDataWriter(bool pauseWhenBusy)
    : state_(std::make_shared<detail::SharedWriterState>()),
      pauseWhenBusy_(pauseWhenBusy),
      readiness_(state_->writerReadiness) {
    auto body = std::make_unique<CurlResponseBody>(state_);
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        state_->writerAlive = true;
        state_->bodyAlive = true;
    }
    // Ready from the start, so the first chunk goes out without a request from the reader.
    readiness_.SetReady();
    body_.emplace(std::move(body));
}

CurlBodyDataWriter::~CurlBodyDataWriter() {
    // Complete throws when called twice, and an exception leaving a destructor ends the process,
    // hence the check.
    if (!complete_) Complete(true);
}

void CurlBodyDataWriter::Wait() { readiness_.Wait(); }
bool CurlBodyDataWriter::WaitFor(const DateTimeDelta& delta) { return readiness_.WaitFor(delta); }
bool CurlBodyDataWriter::WaitUntil(const DateTime& time) { return readiness_.WaitUntil(time); }
Waitable::CallbackPosition CurlBodyDataWriter::AddOnReadyCallback(Callback f) {
    return readiness_.AddOnReadyCallback(std::move(f));
}
void CurlBodyDataWriter::RemoveOnReadyCallback(CallbackPosition position) {
    readiness_.RemoveOnReadyCallback(position);
}
void CurlBodyDataWriter::SetWaitCallback(Callback f) { readiness_.SetWaitCallback(std::move(f)); }
void CurlBodyDataWriter::SetReady() { readiness_.SetReady(); }
bool CurlBodyDataWriter::IsReady() const { return readiness_.IsReady(); }

// Until it is taken, the body lives inside the writer and counts as a living reader, so bytes may
// be written before this call.
BodyData CurlBodyDataWriter::TakeBodyData() {
    if (!body_) ovra::detail::ThrowInternalError(L"BodyData already taken");
    BodyData body = std::move(*body_);
    body_.reset();
    return body;
}

// Only recorded for the reader; Write and Complete don't compare it with the bytes that arrive.
void CurlBodyDataWriter::SetTotalSize(uint64_t size) {
    std::lock_guard<std::mutex> guard(state_->lock);
    if (state_->totalSize) throw Exception(-1, L"total BodyData size is already set");
    state_->totalSize = size;
}

void CurlBodyDataWriter::SetMaxChunkSize(uint64_t size) { maxChunkSize_ = size; }
void CurlBodyDataWriter::SetMinChunkSize(uint64_t size) { minChunkSize_ = size; }

void CurlBodyDataWriter::SetFirstChunkCallback(std::function<void()> callback) {
    firstChunkCallback_ = std::move(callback);
}

int CurlBodyDataWriter::Write(const char* data, std::size_t size) {
    if (complete_) ovra::detail::ThrowInternalError(L"BodyData is already marked as complete");
    const BinaryStringView bytes(data, size);
    // Below the minimum, bytes are collected without looking at the reader. With a minimum of 6,
    // "abc" stays here (3 < 6) and "def" goes on (3 + 3 = 6).
    if (minChunkSize_ != 0 && chunkWriter_.Total() + size < minChunkSize_) {
        chunkWriter_.AddData(bytes);
        return kAccepted;
    }
    Published published;
    {
        std::unique_lock<std::mutex> lock(state_->lock);
        if (!state_->bodyAlive) return kFailed;
        // Applies only when something is already collected, so a single piece larger than the
        // maximum is accepted by itself. With a maximum of 4 and "efgh" collected, "ij" would make
        // 6: the four bytes go out first if the reader has asked.
        if (maxChunkSize_ != 0 && chunkWriter_.Total() != 0 &&
            chunkWriter_.Total() + size > maxChunkSize_) {
            if (IsReady()) {
                published = PublishChunkLocked(false);
            } else if (pauseWhenBusy_) {
                // None of the new bytes have been kept at this point, so the caller must offer the
                // same bytes again after the pause.
                return kBusy;
            } else {
                // The collected bytes and these go out as one chunk, which may exceed the
                // maximum once.
                lock.unlock();
                // The reader takes the lock both when it asks and when it goes, so waiting with
                // the lock held would block both sides forever.
                readiness_.Wait();
                lock.lock();
            }
        }
        chunkWriter_.AddData(bytes);
        if (IsReady() && (minChunkSize_ == 0 || chunkWriter_.Total() >= minChunkSize_)) {
            // Joined with the flags of a publication made above, so that neither signal is lost.
            published |= PublishChunkLocked(false);
        }
    }
    Announce(published);
    return kAccepted;
}

// Only the presence of an error counts here; its text reaches the reader through SetOutcome.
void CurlBodyDataWriter::Finish(std::exception_ptr error) { Complete(error != nullptr); }

void CurlBodyDataWriter::SetOutcome(TransferOutcome outcome) {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->outcome = std::move(outcome);
}

void CurlBodyDataWriter::Complete(bool failed) {
    if (complete_) ovra::detail::ThrowInternalError(L"BodyData is already marked as complete");
    Published published;
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        // Set before publishing, which reads it to mark the chunk as last. Clearing writerAlive
        // under the same lock means a reader that finds the writer gone also finds that last
        // chunk.
        complete_ = true;
        state_->writerAlive = false;
        published = PublishChunkLocked(failed);
    }
    Announce(published);
}

CurlBodyDataWriter::Published CurlBodyDataWriter::PublishChunkLocked(bool failed) {
    // An empty queue gets a chunk even when no bytes are collected, so an empty body still has
    // one. If a chunk is queued and nothing was collected, the marks go on that chunk: "whole"
    // followed by Finish stays one chunk, now the last.
    if (state_->chunks.empty() || chunkWriter_.Total() != 0) {
        state_->chunks.push_back(chunkWriter_.Release());
    }
    BodyDataChunk& back = state_->chunks.back();
    if (complete_) back.SetIsLast();
    if (failed) back.SetStatus(BodyDataChunk::Failed);
    // Not ready until the reader asks again; cleared before the reader can hear of the
    // chunk, so that its request is never lost.
    readiness_.Reset();
    Published published;
    published.toReader = state_->bodyAlive;
    published.first = !firstChunkPublished_;
    firstChunkPublished_ = true;
    return published;
}

void CurlBodyDataWriter::Announce(Published published) {
    if (published.toReader) state_->bodyReadiness.SetReady();
    if (published.first && firstChunkCallback_) firstChunkCallback_();
}

bool AwaitsFirstChunk(const BodyData& body) {
    // A body from another producer gives null here and counts as not waiting.
    const auto* own = dynamic_cast<const CurlResponseBody*>(body.Producer());
    return own && own->AwaitsFirstChunk();
}

std::optional<TransferOutcome> TransferOutcomeOf(const BodyData& body) {
    const auto* own = dynamic_cast<const CurlResponseBody*>(body.Producer());
    return own ? own->Outcome() : std::nullopt;
}

// A new writer is ready and has no minimum, so this Write publishes at once, even for zero bytes.
std::unique_ptr<IBodyDataWriter> CreateHttpRequestBodyWriter(ArrayView<char> data) {
    auto writer = std::make_unique<HttpRequestBodyWriter>();
    writer->Write(data.data(), data.size());
    return writer;
}

}  // namespace ovra::communication
