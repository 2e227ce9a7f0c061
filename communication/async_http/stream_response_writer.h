// Response writers that put the body into a stream: the caller's own std::iostream, or a
// shared response stream the caller reads while the transfer runs. They are always ready and
// never pause the transfer; a write that the stream cannot take fails it.
#pragma once

#include <memory>
#include <ostream>

#include "communication/async_http/shared_response_stream.h"
#include "communication/async_http/transfer_body_writer.h"

namespace ovra::communication {

template <class T>
class BaseStreamResponseWriter : public ITransferBodyWriter {
public:
    explicit BaseStreamResponseWriter(T target) : target_(target) {}

    void Wait() override {}
    bool WaitFor(const DateTimeDelta&) override { return true; }
    bool WaitUntil(const DateTime&) override { return true; }
    bool IsReady() const override { return true; }

    // Throws the internal error "BaseStreamResponseWriter::TakeBodyData shouldn't be called".
    BodyData TakeBodyData() override;
    void SetTotalSize(uint64_t) override {}
    void SetMaxChunkSize(uint64_t) override {}
    void SetMinChunkSize(uint64_t) override {}
    using ITransferBodyWriter::Write;
    void Finish(std::exception_ptr) override {}

protected:
    T target_;
};

// Writes into the caller's stream (not owned); a stream that fails (disk full) fails the
// transfer.
class CurlStreamResponseWriter final : public BaseStreamResponseWriter<std::ostream&> {
public:
    explicit CurlStreamResponseWriter(std::ostream& stream) : BaseStreamResponseWriter(stream) {}
    int Write(const char* data, std::size_t size) override;
};

// A writer dropped before the end of its transfer (its processor released) ends the stream
// with an error: its reader would otherwise wait for bytes that never come.
class CurlSharedStreamResponseWriter final
    : public BaseStreamResponseWriter<std::shared_ptr<ISharedDeviceState>> {
public:
    explicit CurlSharedStreamResponseWriter(std::shared_ptr<ISharedDeviceState> state)
        : BaseStreamResponseWriter(std::move(state)) {}
    ~CurlSharedStreamResponseWriter() override;
    int Write(const char* data, std::size_t size) override;
    void Finish(std::exception_ptr error) override;

private:
    bool finished_ = false;
};

}  // namespace ovra::communication
