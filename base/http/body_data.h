// ovra::BodyData: the body of an HTTP request or response as a sequence of chunks that may
// still be arriving. The producer behind the handle (ovra::IBodyData) becomes ready when the
// chunk asked for has arrived; consumers walk the chunks or collect the whole body.
//
//   #include "base/http/request_body.h"
//   ovra::BodyData body = ovra::MakeRequestBody(std::string("{\"a\":1}"));
//   std::string all = ovra::BodyData::FetchFullBody(body);
//   while (!body.IsCurrentChunkTheLast()) {
//       if (body.FetchNextChunk() != ovra::BodyDataChunk::Ok) throw std::runtime_error("body");
//   }
#pragma once

#include <boost/optional/optional.hpp>
#include <cstdint>
#include <memory>
#include <string>

#include "base/http/body_data_chunk.h"
#include "base/process/waitable.h"
#include "base/text/array_view.h"
#include "base/text/function_view.h"

namespace ovra {

// The producer of a body. Readiness means the chunk asked for by RequestNextChunk has
// arrived.
class IBodyData : public Waitable {
public:
    // None when the producer does not know the size of the whole body.
    virtual boost::optional<uint64_t> TotalSize() const = 0;
    // Offset of the current chunk from the start of the body.
    virtual uint64_t CurrentChunkOffset() const = 0;
    virtual BodyDataChunk& CurrentChunk() = 0;
    // Asks for the chunk after the current one.
    virtual void RequestNextChunk() = 0;
    // Makes the requested chunk current; called once it is ready.
    virtual void GetNextChunk() = 0;
};

// A handle to a producer; copies share it. Its own waitable state is never used: every
// waitable operation goes to the producer.
class BodyData : public Waitable {
public:
    // The process's empty body (one empty chunk, marked last).
    BodyData();
    explicit BodyData(std::unique_ptr<IBodyData> producer);
    BodyData(const BodyData& other);
    BodyData& operator=(const BodyData& other);
    // The source is left without a producer: only destroy or assign it.
    BodyData(BodyData&& other) noexcept;
    BodyData& operator=(BodyData&& other) noexcept;
    ~BodyData() override;

    void Wait() override;
    bool WaitFor(const DateTimeDelta& delta) override;
    bool WaitUntil(const DateTime& time) override;
    CallbackPosition AddOnReadyCallback(Callback f) override;
    void RemoveOnReadyCallback(CallbackPosition position) override;
    void SetWaitCallback(Callback f) override;
    void SetReady() override;
    bool IsReady() const override;

    boost::optional<uint64_t> TotalSize() const;
    uint64_t CurrentChunkOffset() const;
    BinaryStringView CurrentChunk() const;
    bool IsCurrentChunkTheLast() const;
    bool IsCurrentChunkTheFirst() const { return CurrentChunkOffset() == 0; }
    bool IsCurrentChunkTheOnly() const {
        return IsCurrentChunkTheFirst() && IsCurrentChunkTheLast();
    }

    // Throws ovra::Exception "Can't request next chunk: current chunk is the last one" on
    // the last chunk.
    void RequestNextChunk();
    // Waits when the producer is not ready, makes the next chunk current and returns its
    // status.
    BodyDataChunk::Status GetNextChunk();
    BodyDataChunk::Status FetchNextChunk();

    BodyDataChunk::StorageType GetCurrentChunkStorageType() const;
    void ChangeCurrentChunkStorageType(BodyDataChunk::StorageType type);
    void SerializeCurrentChunk(bs::AbstractOStream& out, bool textFlag) const;

    // The body from the current chunk to the end. A chunk that arrives with a status other
    // than Ok raises the internal error "Request body chunk transfer failed: <status>".
    static std::string FetchFullBody(BodyData& body);
    // Calls `function` once with the body from the current chunk to the end; a body that is
    // one chunk is handed over without a copy.
    static void ApplyFullBody(BodyData& body, FunctionView<void(ArrayView<char>)> function);

    IBodyData* Producer() const { return producer_.get(); }

private:
    std::shared_ptr<IBodyData> producer_;
};

// The receiving side of a body, implemented by the HTTP transfer engine.
class IBodyDataWriter : public Waitable {
public:
    ~IBodyDataWriter() override;
    // The body's handle; asked for once.
    virtual BodyData GetBodyData() = 0;
    // The size of the whole body; set once.
    virtual void SetTotalSize(uint64_t size) = 0;
    virtual void SetMaxChunkSize(uint64_t size) = 0;
    virtual void SetMinChunkSize(uint64_t size) = 0;
    virtual void Write(const BinaryStringView& bytes) = 0;
    // Marks the last chunk; with `failed` it is also marked Failed.
    virtual void Complete(bool failed) = 0;
};

}  // namespace ovra
