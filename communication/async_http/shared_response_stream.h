// The shared response stream: a std::iostream the caller reads while the transfer still
// writes the body into it. Reads past what has arrived wait; the transfer's failure reaches
// the reader as an exception.
//
//   std::unique_ptr<std::iostream> stream = ovra::communication::CreateSharedResponseStream();
//   auto state = ovra::communication::SharedStateOf(*stream);   // for the writer
//   state->Write("payload", 7);          // worker thread
//   state->Finish(nullptr);              // end of the transfer
#pragma once

#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/positioning.hpp>
#include <exception>
#include <ios>
#include <iosfwd>
#include <memory>

#include "base/process/program_exit_step.h"

namespace ovra::communication {

class HttpStreamDevice;

// The state shared by the stream's device and the transfer's writer; every call but
// OptimalBufferSize is serialised by one lock.
class ISharedDeviceState {
public:
    virtual ~ISharedDeviceState() = default;
    virtual std::streamsize Read(char* buffer, std::streamsize size) = 0;
    virtual std::streampos Seek(std::streamoff offset, std::ios_base::seekdir way) = 0;
    // `size` when the bytes were stored; less when they could not be (the transfer must
    // fail).
    virtual std::streamsize Write(const char* data, std::streamsize size) = 0;
    virtual std::streamsize OptimalBufferSize() = 0;
    // The end of the transfer; a non-empty `error` is rethrown to the reader.
    virtual void Finish(std::exception_ptr error) = 0;
    // The device that keeps the body, for the downloader to leave its resume context in
    // before the stream reaches the caller; null when the state has none.
    virtual HttpStreamDevice* StreamDevice() { return nullptr; }
};

class SharedSeekableDevice {
public:
    using char_type = char;
    struct category : boost::iostreams::seekable_device_tag,
                      boost::iostreams::optimally_buffered_tag {};

    explicit SharedSeekableDevice(std::shared_ptr<ISharedDeviceState> state)
        : state_(std::move(state)) {}

    std::streamsize read(char* s, std::streamsize n) { return state_->Read(s, n); }
    std::streamsize write(const char* s, std::streamsize n) { return state_->Write(s, n); }
    std::streampos seek(boost::iostreams::stream_offset off, std::ios_base::seekdir way) {
        return state_->Seek(off, way);
    }
    std::streamsize optimal_buffer_size() const { return state_->OptimalBufferSize(); }

    const std::shared_ptr<ISharedDeviceState>& State() const { return state_; }

private:
    std::shared_ptr<ISharedDeviceState> state_;
};

// A new shared response stream, opened on a fresh state.
std::unique_ptr<std::iostream> CreateSharedResponseStream();
// The state behind a shared response stream; null for any other stream.
std::shared_ptr<ISharedDeviceState> SharedStateOf(std::iostream& stream);

}  // namespace ovra::communication
