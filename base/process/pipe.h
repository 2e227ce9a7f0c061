// ovra::Pipe: a byte channel between processes. A named pipe is a FIFO in "/tmp/.ovra_pipe/":
// the server side makes it (Create), the client side opens it by name (Open), both Connect
// and then read and write through the pipe or through the buffered stream Connect attaches.
// A pipe can also wrap an open descriptor. Reads and writes wait in steps of 100 ms, honour
// the pipe's time-out and stop at a boost thread interruption.
//
//   std::string line;
//   ovra::Pipe server = ovra::Pipe::Create(L"setup.progress", ovra::Pipe::ReadOnly);
//   server.Connect();                          // open at once; reads wait for the writer
//   server.SetTimeout(boost::posix_time::seconds(5));
//   std::getline(server.GetStream(), line);
//
// A FIFO is readable and writable by its owner only, and the pipe talks only through a FIFO
// of its own user: another user's FIFO, or anything planted in its place, is refused. The
// folder is shared by every user, like /tmp, and sticky. Names are single file names. A
// write to a pipe whose reader has gone is a write error, not a SIGPIPE. FIFOs left by
// servers that ended without removing them are swept when the library is loaded.
#pragma once

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/stream.hpp>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "base/text/exception.h"

namespace ovra {

class PipeException : public Exception {
    OVRA_EXCEPTION_CLASS(PipeException, Exception)
};

class PipeTimeoutException : public Exception {
    OVRA_EXCEPTION_CLASS(PipeTimeoutException, Exception)
};

namespace pipe {
class PipeImpl;
}

class Pipe;

// The device under a pipe's stream: reads and writes go to the pipe, and the text of the
// last error they threw is kept.
class PipeIODevice {
public:
    using char_type = char;
    struct category : boost::iostreams::bidirectional_device_tag,
                      boost::iostreams::optimally_buffered_tag {};

    explicit PipeIODevice(Pipe& pipe) : pipe_(&pipe) {}

    // Pipe::Read and Pipe::Write; what they throw is noted and passed on.
    std::streamsize read(char* buffer, std::streamsize size);
    std::streamsize write(const char* data, std::streamsize size);
    std::streamsize optimal_buffer_size() const { return 16384; }

    std::wstring GetLastError() const { return lastError_; }

private:
    Pipe* pipe_;
    std::wstring lastError_;
};

class Pipe {
public:
    enum Mode : int {
        ReadWrite = 0,  // O_RDWR; refuses nothing (so does any value outside the enumeration)
        ReadOnly = 1,   // O_RDONLY; refuses Write
        WriteOnly = 2,  // O_WRONLY; refuses Read
    };

    using Stream = boost::iostreams::stream<PipeIODevice>;

    // A pipe of nothing: reads and writes give 0, never valid.
    Pipe();
    // Takes ownership of `impl`.
    explicit Pipe(pipe::PipeImpl* impl);
    Pipe(Pipe&& other) noexcept;
    Pipe& operator=(Pipe&& other) noexcept;
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    // A server pipe removes its FIFO; an owned open descriptor is closed. Never throws.
    ~Pipe();

    // The server side: makes the FIFO of `name` (a single file name). PipeException code 3
    // (logged) when it cannot be made, also when something of that name exists.
    static Pipe Create(const std::wstring& name, Mode mode);
    // The client side of an existing FIFO; nothing is opened yet. PipeException code 4
    // (logged) when there is none.
    static Pipe Open(const std::wstring& name, Mode mode);
    // Wraps an open descriptor; `ownsDescriptor` says whether Disconnect closes it.
    static Pipe Open(int descriptor, bool ownsDescriptor, Mode mode);

    // Opens the FIFO and attaches a new stream. A WriteOnly side waits for a reader up to the
    // time-out (PipeTimeoutException code 3, not logged); any other side is open at once and
    // its reads wait for the writer. PipeException code 3 (logged) when it cannot be opened
    // or is not a FIFO of this user; the owner is checked before the FIFO is opened.
    void Connect();
    // Destroys the stream and closes an owned descriptor (PipeException code -1, logged,
    // when close fails).
    void Disconnect();
    // At least one byte, up to `size`; 0 only for `size` 0. PipeException code 1 for a
    // WriteOnly or unconnected pipe, a failure, or a writer that has gone;
    // PipeTimeoutException code 1 when nothing came within the time-out.
    std::uint64_t Read(char* buffer, std::size_t size);
    // All `size` bytes, or PipeException code 2 (ReadOnly or unconnected pipe, failure),
    // resp. PipeTimeoutException code 2.
    std::uint64_t Write(const char* data, std::size_t size);
    // Checks that the pipe is connected (PipeException code 2); nothing is held back below
    // the stream.
    void Flush();
    // A server pipe removes its FIFO, then disconnects; the stream is left alone.
    void Close();
    bool IsValid() const;
    std::wstring Name() const;
    // "/tmp/.ovra_pipe/" followed by Name(), for every kind of pipe.
    boost::filesystem::path FileName() const;
    // The time-out of each Read and Write; positive infinity (none) at first.
    void SetTimeout(const boost::posix_time::time_duration& timeout);
    boost::posix_time::time_duration Timeout() const;
    // The stream made by Connect; an internal error (logged) before it.
    Stream& GetStream();

    // A new random UUID in its 36-character lower-case form with hyphens.
    static std::wstring GenerateUniquePipeName();
    // Makes sure the folder exists and returns the path of `name` in it.
    static boost::filesystem::path MakeFullPipePath(const std::wstring& name);
    // True at once: a FIFO needs no waiting for.
    static bool WaitPipe(const std::wstring& name, unsigned long timeout);

private:
    Mode GetMode() const;
    void AttachNewStream();

    std::unique_ptr<pipe::PipeImpl> impl_;
    std::unique_ptr<Stream> stream_;
};

}  // namespace ovra
