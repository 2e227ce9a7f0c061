/*
 * Implements bodies whose single chunk is complete from the start, so the producer's waiting and
 * fetching calls have nothing to do and throw instead. Callers read CurrentChunk at offset 0 and
 * must stop at its last-chunk mark. MakeRequestBody passes the bytes through a chunk writer first,
 * so the body it returns does not depend on the caller's buffer.
 */
#include "base/http/request_body.h"

#include <utility>

#include "base/http/body_data_chunk_writer.h"
#include "base/text/exception.h"

namespace ovra {

namespace {

[[noreturn]] void ThrowNothingToWait() {
    throw Exception(L"Nothing to wait for: current chunk is the last one");
}
[[noreturn]] void ThrowNoNextChunk() {
    throw Exception(L"Can't get next chunk: current chunk is the last one");
}
[[noreturn]] void ThrowNoChunkToRequest() {
    throw Exception(L"Can't request next chunk: current chunk is the last one");
}

// Takes and returns the chunk by value so that constructors can mark it inside their initialiser
// lists; no body here ever holds an unmarked chunk.
BodyDataChunk LastChunk(BodyDataChunk chunk) {
    chunk.SetIsLast();
    return chunk;
}

// The empty body: one chunk of no bytes, marked last.
class DefaultBodyData : public IBodyData {
public:
    DefaultBodyData() : chunk_(LastChunk(BodyDataChunk(BinaryStringView()))) {}

    void Wait() override { ThrowNoNextChunk(); }
    bool WaitFor(const DateTimeDelta&) override { ThrowNoNextChunk(); }
    bool WaitUntil(const DateTime&) override { ThrowNoNextChunk(); }
    bool IsReady() const override { return false; }
    boost::optional<uint64_t> TotalSize() const override { return uint64_t{0}; }
    uint64_t CurrentChunkOffset() const override { return 0; }
    BodyDataChunk& CurrentChunk() override { return chunk_; }
    void RequestNextChunk() override { ThrowNoChunkToRequest(); }
    void GetNextChunk() override { ThrowNoNextChunk(); }

private:
    BodyDataChunk chunk_;
};

}  // namespace

SingleChunkRequestBody::SingleChunkRequestBody(std::string bytes)
    : chunk_(LastChunk(BodyDataChunk(std::move(bytes)))) {}

SingleChunkRequestBody::SingleChunkRequestBody(const BinaryStringView& bytes)
    : chunk_(LastChunk(BodyDataChunk(bytes))) {}

SingleChunkRequestBody::SingleChunkRequestBody(const boost::filesystem::path& file)
    : chunk_(LastChunk(BodyDataChunk(file))) {}

SingleChunkRequestBody::SingleChunkRequestBody(BodyDataChunk&& chunk)
    : chunk_(LastChunk(std::move(chunk))) {}

void SingleChunkRequestBody::Wait() { ThrowNothingToWait(); }
bool SingleChunkRequestBody::WaitFor(const DateTimeDelta&) { ThrowNothingToWait(); }
bool SingleChunkRequestBody::WaitUntil(const DateTime&) { ThrowNothingToWait(); }
void SingleChunkRequestBody::RequestNextChunk() { ThrowNoChunkToRequest(); }
void SingleChunkRequestBody::GetNextChunk() { ThrowNoNextChunk(); }

BodyData MakeRequestBody(const BinaryStringView& bytes) {
    BodyDataChunkWriter writer;
    writer.AddData(bytes);
    return BodyData(std::make_unique<SingleChunkRequestBody>(writer.Release()));
}

BodyData MakeRequestBody(const std::string& bytes) {
    return MakeRequestBody(BinaryStringView(bytes));
}

BodyData MakeRequestBody(std::unique_ptr<AbstractDataChunk> bytes) {
    // The view refers into the holder, which stays alive as the parameter until the copy is made.
    // The pointer is dereferenced unchecked and must not be null.
    return MakeRequestBody(BinaryStringView(bytes->Data(), bytes->Size()));
}

namespace detail {
std::shared_ptr<IBodyData> DefaultBodyDataInstance() {
    // Each caller gets the same object, so a change made through CurrentChunk would show in every
    // body that shares it.
    static const std::shared_ptr<IBodyData> instance = std::make_shared<DefaultBodyData>();
    return instance;
}
}  // namespace detail

}  // namespace ovra
