// HttpStreamDevice: a readable, seekable body that is still arriving. Every byte received is
// kept (in memory up to 10 MiB, then in an anonymous temporary file), so the reader can seek
// back; a read or seek past what has arrived waits for the transfer. With a resume context,
// a transfer that breaks part-way is completed by downloading the rest from the end of what
// has arrived.
//
//   void Consume(std::unique_ptr<ovra::communication::HttpDataProvider> provider) {
//       // `provider` feeds bytes as they arrive
//       ovra::communication::HttpStreamDevice device(std::move(provider));
//       char buffer[4096];
//       std::streamsize n = device.read(buffer, sizeof buffer);   // -1 at the end of the body
//   }
//
// The device does no locking of its own: the owner serialises every call, and the provider's
// Wait releases that lock while it blocks.
#pragma once

#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/positioning.hpp>
#include <cstddef>
#include <functional>
#include <ios>
#include <memory>

#include "base/process/program_exit_step.h"

namespace ovra::communication {

struct DownloadResumeContext;

// The source of a streamed body.
class HttpDataProvider {
public:
    virtual ~HttpDataProvider() = default;
    // Blocks until more data has been delivered (true) or the transfer has ended (false);
    // rethrows the transfer's failure.
    virtual bool Wait() = 0;
    // Installs the function that receives each piece of body data.
    virtual void SetDataCallback(std::function<void(const char*, std::size_t)> callback) = 0;
    // Called once when the device goes away.
    virtual void Stop() = 0;
};

class HttpStreamDevice {
public:
    using char_type = char;
    struct category : boost::iostreams::input_seekable,
                      boost::iostreams::device_tag,
                      boost::iostreams::optimally_buffered_tag {};

    // Bodies up to this size stay in memory.
    static constexpr std::int64_t kMemoryLimit = 10485760;

    explicit HttpStreamDevice(std::unique_ptr<HttpDataProvider> provider);

    // Up to n bytes; waits for them while the transfer runs; -1 at the end of the body.
    // Throws the transfer's failure, and ovra::Exception when bytes received could not be
    // stored (a body cut by a full disk is never read as whole).
    std::streamsize read(char* destination, std::streamsize n);
    // A position beyond what has arrived waits for it; std::ios_base::end waits for the
    // whole body.
    std::streampos seek(boost::iostreams::stream_offset offset, std::ios_base::seekdir way);
    std::streamsize optimal_buffer_size() const { return 65536; }

    // How to fetch the rest of the body when the transfer breaks: from the end of what has
    // arrived, with the context's client and retries. Replaces (destroys) the previous one.
    // Set before the stream is read; no lock is taken.
    void SetResumeContext(std::unique_ptr<DownloadResumeContext> context);

    // Whether bytes received could not be stored; the transfer should fail.
    bool WriteFailed() const;
    // Whether the body has moved to a temporary file.
    bool InTempFile() const;

    class Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace ovra::communication
