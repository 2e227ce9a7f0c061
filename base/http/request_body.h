// Bodies that are one chunk from the start: ovra::SingleChunkRequestBody and the request
// bodies ovra::MakeRequestBody makes from bytes.
//
//   std::string json = "{\"a\":1}";
//   ovra::BodyData body = ovra::MakeRequestBody(ovra::BinaryStringView(json));  // own copy
//   ovra::BodyData view(std::make_unique<ovra::SingleChunkRequestBody>(
//       ovra::BinaryStringView(json)));                                         // no copy
#pragma once

#include <boost/filesystem/path.hpp>
#include <memory>
#include <string>

#include "base/http/body_data.h"

namespace ovra {

// A producer holding one chunk, marked last. It never becomes ready: waiting throws
// "Nothing to wait for: current chunk is the last one", and asking for another chunk
// throws "Can't request next chunk: ..." or "Can't get next chunk: current chunk is the
// last one".
class SingleChunkRequestBody : public IBodyData {
public:
    explicit SingleChunkRequestBody(std::string bytes);
    // Refers to the caller's bytes, which must outlive the body.
    explicit SingleChunkRequestBody(const BinaryStringView& bytes);
    // Maps the named file.
    explicit SingleChunkRequestBody(const boost::filesystem::path& file);
    explicit SingleChunkRequestBody(BodyDataChunk&& chunk);

    void Wait() override;
    bool WaitFor(const DateTimeDelta& delta) override;
    bool WaitUntil(const DateTime& time) override;
    bool IsReady() const override { return false; }
    boost::optional<uint64_t> TotalSize() const override { return chunk_.Size(); }
    uint64_t CurrentChunkOffset() const override { return 0; }
    BodyDataChunk& CurrentChunk() override { return chunk_; }
    void RequestNextChunk() override;
    void GetNextChunk() override;

private:
    BodyDataChunk chunk_;
};

// A body holding its own copy of the bytes, in memory or in a temporary file by the chunk
// writer's limit.
BodyData MakeRequestBody(const BinaryStringView& bytes);
BodyData MakeRequestBody(const std::string& bytes);
// The holder is destroyed when the call returns.
BodyData MakeRequestBody(std::unique_ptr<AbstractDataChunk> bytes);

namespace detail {
// The process's empty body, shared by every default-made BodyData.
std::shared_ptr<IBodyData> DefaultBodyDataInstance();
}  // namespace detail

}  // namespace ovra
