// Request body sources: the transfer pulls the bytes of a request body through an
// IDataSource. StreamDataSource reads a std::istream (always from its start);
// BodyDataSource walks the chunks of an ovra::BodyData that may still be arriving.
//
//   ovra::communication::async_http::StreamDataSource source(
//       std::make_unique<std::istringstream>("payload"));
//   char buffer[4096];
//   auto r = source.Read(buffer, sizeof buffer);   // {IDataSource::Ok, 7}
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <optional>

#include "base/http/body_data.h"

namespace ovra::communication::async_http {

class IDataSource {
public:
    enum ReadStatus : int32_t {
        // Bytes delivered; 0 bytes means the body has ended.
        Ok = 0,
        // No bytes now, more will come: the upload pauses.
        NotReady = 1,
        // The source is broken: the transfer is aborted.
        Failed = 2,
    };
    struct ReadResult {
        ReadStatus status;
        std::size_t bytes;
    };

    virtual ~IDataSource() = default;
    virtual ReadResult Read(char* buffer, std::size_t size) = 0;
    // The size of the whole body, when known.
    virtual std::optional<std::size_t> TotalSize() = 0;
    // The bytes at hand without waiting.
    virtual std::size_t AvailableSize() = 0;
    // Runs (on any thread) when a source that answered NotReady has more data.
    virtual void SetDataAvailableCallback(std::function<void()> callback) = 0;
    // Back to the start, for sending the body again; false when that is impossible.
    virtual bool Seek(std::int64_t offset, int origin) = 0;
};

class StreamDataSource final : public IDataSource {
public:
    // Owns the stream; measures it and sends it from its start.
    explicit StreamDataSource(std::unique_ptr<std::istream> stream);
    // The caller's stream, not owned; it must outlive the source.
    explicit StreamDataSource(std::istream& stream);

    ReadResult Read(char* buffer, std::size_t size) override;
    std::optional<std::size_t> TotalSize() override { return size_; }
    std::size_t AvailableSize() override { return size_.value_or(0); }
    void SetDataAvailableCallback(std::function<void()>) override {}
    bool Seek(std::int64_t offset, int origin) override;

private:
    void Measure();

    std::unique_ptr<std::istream> ownedStream_;
    std::istream* stream_;
    std::optional<std::size_t> size_;
};

class BodyDataSource final : public IDataSource {
public:
    explicit BodyDataSource(BodyData body);

    ReadResult Read(char* buffer, std::size_t size) override;
    std::optional<std::size_t> TotalSize() override;
    std::size_t AvailableSize() override;
    void SetDataAvailableCallback(std::function<void()> callback) override;
    // Always false: a body of chunks is read forward only.
    bool Seek(std::int64_t, int) override { return false; }

private:
    // Whether the body's first chunk is at hand: a writer of the engine may publish it
    // after the transfer starts, which then waits for it.
    bool HasFirstChunk();

    BodyData body_;
    std::size_t offset_ = 0;
    bool hasFirstChunk_ = false;
};

}  // namespace ovra::communication::async_http
