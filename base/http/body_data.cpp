/*
 * Forwards the operations of a body handle to a shared producer and adds the walk over its chunks.
 * A step has two halves, asking for the next chunk and then waiting for it and making it current;
 * FetchNextChunk joins them. The position belongs to the producer, so a step taken through one
 * handle moves every copy of it. The whole-body functions start at the current chunk and check
 * each chunk's status before using its bytes.
 */
#include "base/http/body_data.h"

#include <utility>

#include "base/http/request_body.h"
#include "base/text/error_log.h"
#include "base/text/exception.h"

namespace ovra {

BodyData::BodyData() : producer_(detail::DefaultBodyDataInstance()) {}

BodyData::BodyData(std::unique_ptr<IBodyData> producer) : producer_(std::move(producer)) {}

// The Waitable base starts fresh instead of being copied, as readiness is the producer's.
BodyData::BodyData(const BodyData& other) : Waitable(), producer_(other.producer_) {}

BodyData& BodyData::operator=(const BodyData& other) {
    producer_ = other.producer_;
    return *this;
}

BodyData::BodyData(BodyData&& other) noexcept : Waitable(), producer_(std::move(other.producer_)) {}

// Swapping hands this handle's former producer to the source, which keeps it alive until the
// source is destroyed or assigned.
BodyData& BodyData::operator=(BodyData&& other) noexcept {
    std::swap(producer_, other.producer_);
    return *this;
}

BodyData::~BodyData() = default;

void BodyData::Wait() { producer_->Wait(); }
bool BodyData::WaitFor(const DateTimeDelta& delta) { return producer_->WaitFor(delta); }
bool BodyData::WaitUntil(const DateTime& time) { return producer_->WaitUntil(time); }
Waitable::CallbackPosition BodyData::AddOnReadyCallback(Callback f) {
    return producer_->AddOnReadyCallback(std::move(f));
}
void BodyData::RemoveOnReadyCallback(CallbackPosition position) {
    producer_->RemoveOnReadyCallback(position);
}
void BodyData::SetWaitCallback(Callback f) { producer_->SetWaitCallback(std::move(f)); }
void BodyData::SetReady() { producer_->SetReady(); }
bool BodyData::IsReady() const { return producer_->IsReady(); }

boost::optional<uint64_t> BodyData::TotalSize() const { return producer_->TotalSize(); }
uint64_t BodyData::CurrentChunkOffset() const { return producer_->CurrentChunkOffset(); }
BinaryStringView BodyData::CurrentChunk() const { return producer_->CurrentChunk().View(); }
bool BodyData::IsCurrentChunkTheLast() const { return producer_->CurrentChunk().IsLast(); }

// The check comes first, so the producer is never asked through this handle for a chunk past the
// end.
void BodyData::RequestNextChunk() {
    if (IsCurrentChunkTheLast()) {
        throw Exception(L"Can't request next chunk: current chunk is the last one");
    }
    producer_->RequestNextChunk();
}

// Expects an earlier RequestNextChunk. The wait must come before the producer's GetNextChunk,
// which needs the chunk to have arrived. A failed transfer is returned as a status for the caller
// to check, not thrown here.
BodyDataChunk::Status BodyData::GetNextChunk() {
    if (!producer_->IsReady()) producer_->Wait();
    producer_->GetNextChunk();
    return producer_->CurrentChunk().GetStatus();
}

BodyDataChunk::Status BodyData::FetchNextChunk() {
    RequestNextChunk();
    return GetNextChunk();
}

BodyDataChunk::StorageType BodyData::GetCurrentChunkStorageType() const {
    return producer_->CurrentChunk().GetStorageType();
}

// Affects all handles that share the producer, since the chunk is changed in place.
void BodyData::ChangeCurrentChunkStorageType(BodyDataChunk::StorageType type) {
    producer_->CurrentChunk().ChangeStorageType(type);
}

void BodyData::SerializeCurrentChunk(bs::AbstractOStream& out, bool textFlag) const {
    producer_->CurrentChunk().Serialize(out, textFlag);
}

namespace {

void CheckChunkStatus(BodyDataChunk::Status status) {
    if (status != BodyDataChunk::Ok) {
        detail::ThrowInternalErrorFormat(L"Request body chunk transfer failed: %1%",
                                         static_cast<int>(status));
    }
}

}  // namespace

std::string BodyData::FetchFullBody(BodyData& body) {
    // A failed current chunk (the only one included) must not pass for a whole body.
    CheckChunkStatus(body.producer_->CurrentChunk().GetStatus());
    if (body.IsCurrentChunkTheOnly()) {
        const BinaryStringView bytes = body.CurrentChunk();
        return std::string(bytes.data(), bytes.size());
    }
    std::string result;
    // With chunks "ab" and "cd" the loop appends "ab", fetches, appends "cd", finds it is the last
    // and returns "abcd". The test for the last chunk precedes the fetch because RequestNextChunk
    // throws there. The producer then stays on "cd", so a second call would return just "cd".
    for (;;) {
        const BinaryStringView bytes = body.CurrentChunk();
        result.append(bytes.data(), bytes.size());
        if (body.IsCurrentChunkTheLast()) return result;
        CheckChunkStatus(body.FetchNextChunk());
    }
}

void BodyData::ApplyFullBody(BodyData& body, FunctionView<void(ArrayView<char>)> function) {
    CheckChunkStatus(body.producer_->CurrentChunk().GetStatus());
    if (body.IsCurrentChunkTheOnly()) {
        const BinaryStringView bytes = body.CurrentChunk();
        // The view points straight at the chunk's memory, so no copy is made.
        function(ArrayView<char>(bytes.data(), bytes.size()));
        return;
    }
    // Several chunks are joined in a local string, so `function` must not keep the view after it
    // returns.
    const std::string whole = FetchFullBody(body);
    function(ArrayView<char>(whole.data(), whole.size()));
}

IBodyDataWriter::~IBodyDataWriter() = default;

}  // namespace ovra
