/*
 * Lets one thread read a response body through a std::iostream while another is still delivering
 * it. The stream's device forwards its calls to one shared state, whose mutex serialises reads,
 * seeks, writes and the end of the transfer. A read that has to wait does so in
 * WaitableDataProvider, which gives the mutex up meanwhile; Write and Finish can then take it,
 * change the source and set the condition that wakes the reader.
 */
#include "communication/async_http/shared_response_stream.h"

#include <boost/iostreams/stream.hpp>
#include <boost/thread/lock_guard.hpp>
#include <boost/thread/mutex.hpp>
#include <functional>
#include <utility>

#include "base/process/waitable.h"
#include "communication/client/http_stream_device.h"

namespace ovra::communication {
namespace {

using SharedResponseStream = boost::iostreams::stream<SharedSeekableDevice>;

// What the transfer has delivered to the device, and whether it has ended.
struct WaitableDataSource {
    // A condition waited on with the state's lock held: the lock is released while waiting
    // so that deliveries can run.
    class RelockCondition : public ResetCondition {
    public:
        explicit RelockCondition(boost::mutex* mutex) : mutex_(mutex) {}
        void Wait() override {
            // Write and Finish take this same mutex before they set the condition, so a wait that
            // kept it would never end.
            mutex_->unlock();
            try {
                Condition::Wait();
            } catch (...) {
                // The lock_guard in Read or Seek unlocks during unwinding, so the mutex must be
                // held again before the exception leaves.
                mutex_->lock();
                throw;
            }
            mutex_->lock();
        }

    private:
        boost::mutex* mutex_;
    };

    explicit WaitableDataSource(boost::mutex* mutex) : condition(mutex) {}

    RelockCondition condition;
    std::function<void(const char*, std::size_t)> dataCallback;
    std::exception_ptr error;
    bool finished = false;
};

class WaitableDataProvider final : public HttpDataProvider {
public:
    explicit WaitableDataProvider(std::shared_ptr<WaitableDataSource> source)
        : source_(std::move(source)) {}

    // Called with the state's lock held.
    bool Wait() override {
        source_->condition.Wait();
        // Reset runs under the lock, when a Write that set the condition has already stored its
        // bytes, so no delivery is missed. After Finish the condition is left set for later waits.
        if (!source_->finished) source_->condition.Reset();
        // The error stays in the source, so a later wait throws it again.
        if (source_->error) std::rethrow_exception(source_->error);
        return !source_->finished;
    }
    void SetDataCallback(std::function<void(const char*, std::size_t)> callback) override {
        std::swap(source_->dataCallback, callback);
    }
    void Stop() override {}

private:
    std::shared_ptr<WaitableDataSource> source_;
};

class SharedCurlDeviceState final : public ISharedDeviceState {
public:
    SharedCurlDeviceState()
        : source_(std::make_shared<WaitableDataSource>(&mutex_)),
          device_(std::make_unique<WaitableDataProvider>(source_)) {}

    std::streamsize Read(char* buffer, std::streamsize size) override {
        boost::lock_guard<boost::mutex> guard(mutex_);
        return device_.read(buffer, size);
    }
    std::streampos Seek(std::streamoff offset, std::ios_base::seekdir way) override {
        boost::lock_guard<boost::mutex> guard(mutex_);
        return device_.seek(offset, way);
    }
    std::streamsize Write(const char* data, std::streamsize size) override {
        boost::lock_guard<boost::mutex> guard(mutex_);
        source_->dataCallback(data, static_cast<std::size_t>(size));
        source_->condition.SetReady();
        // CurlSharedStreamResponseWriter::Write compares this with the size it passed: 0 stored
        // out of 7 becomes kFailed.
        return device_.WriteFailed() ? 0 : size;
    }
    std::streamsize OptimalBufferSize() override { return device_.optimal_buffer_size(); }
    HttpStreamDevice* StreamDevice() override { return &device_; }
    void Finish(std::exception_ptr error) override {
        boost::lock_guard<boost::mutex> guard(mutex_);
        source_->error = std::move(error);
        source_->finished = true;
        source_->condition.SetReady();
    }

private:
    // Declaration order matters: source_ is built with the address of mutex_, and device_ with a
    // provider that shares source_.
    boost::mutex mutex_;
    std::shared_ptr<WaitableDataSource> source_;
    HttpStreamDevice device_;
};

}  // namespace

std::unique_ptr<std::iostream> CreateSharedResponseStream() {
    auto stream = std::make_unique<SharedResponseStream>();
    stream->open(SharedSeekableDevice(std::make_shared<SharedCurlDeviceState>()));
    return stream;
}

std::shared_ptr<ISharedDeviceState> SharedStateOf(std::iostream& stream) {
    auto* shared = dynamic_cast<SharedResponseStream*>(&stream);
    // Only an open stream holds a device for the arrow operator below to reach.
    if (!shared || !shared->is_open()) return nullptr;
    return (*shared)->State();
}

}  // namespace ovra::communication
