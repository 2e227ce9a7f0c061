/*
 * Buffers a body while it is still being transferred and serves reads and seeks from that buffer.
 * The provider pushes bytes into Write through a callback; Read and Seek work out how many bytes
 * are lacking and have Fetch wait until they arrive or the body ends. Once the body reaches the
 * memory limit, the buffer is swapped for a temporary file, without the reader noticing. If the
 * provider fails and a resume context is set, Resume downloads the rest straight into the same
 * buffer. Reading and appending share one stream, so the read position is saved and restored
 * around each append.
 */
#include "communication/client/http_stream_device.h"

#include <boost/iostreams/stream.hpp>
#include <cstdint>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#include "base/files/tmp_file_stream_device.h"
#include "base/log/log_context.h"
#include "base/log/log_record.h"
#include "base/log/log_timestamp.h"
#include "base/text/error_log.h"
#include "base/text/exception.h"
#include "communication/async_http/curl_error.h"
#include "communication/client/http_client.h"
#include "communication/client/range_download.h"

namespace ovra::communication {
namespace {

const wchar_t kWriteFailed[] = L"[http stream] Запись данных завершилась неудачей";

// Logs the scope's message with its duration when it took 10 ms or more: at the debug
// level below a second, at the minimal level from a second on.
class TimedLogScope {
public:
    explicit TimedLogScope(std::wstring message)
        : message_(std::move(message)), start_(log::LogTimestamp::Now()) {}
    TimedLogScope(const TimedLogScope&) = delete;
    TimedLogScope& operator=(const TimedLogScope&) = delete;
    ~TimedLogScope() { End(); }

    void End() {
        // Lets End be called early without the destructor logging the same scope again.
        if (ended_) return;
        ended_ = true;
        const log::LogTimestamp end = log::LogTimestamp::Now();
        const int64_t elapsed = (end.time - start_.time).TotalMilliseconds();
        if (elapsed < kDebugMs) return;
        // 9 ms has already returned without a record; 10 to 999 ms gives Debug and 1000 ms or more
        // gives Minimal.
        const logging::LogLevel level = elapsed < kMinimalMs ? logging::Debug : logging::Minimal;
        log::LogRecord record = log::LogRecord::Create(level, start_, message_);
        record.SetExecPeriod(
            log::LogDuration{elapsed, static_cast<int64_t>(end.tick - start_.tick)});
        record.SetLogRecordType(1);
        log::Submit(std::move(record));
    }

private:
    static constexpr int64_t kMinimalMs = 1000;
    static constexpr int64_t kDebugMs = 10;

    std::wstring message_;
    log::LogTimestamp start_;
    bool ended_ = false;
};

using TmpFileStream = boost::iostreams::stream<TmpFileStreamDevice>;

}  // namespace

class HttpStreamDevice::Impl {
public:
    explicit Impl(std::unique_ptr<HttpDataProvider> provider)
        : buffer_(std::make_unique<std::stringstream>()), provider_(std::move(provider)) {
        // Stream failures throw from here on, so code that wants to inspect the state instead has
        // to catch the exception or lift this mask.
        buffer_->exceptions(std::ios_base::badbit | std::ios_base::failbit);
        // The callback holds a bare `this`, so the Impl must stay at one address and the provider
        // must not deliver after it is gone.
        provider_->SetDataCallback(
            [this](const char* data, std::size_t size) { Write(data, size); });
    }

    ~Impl() {
        try {
            // Ends delivery before the members are destroyed; a failure is swallowed because an
            // exception must not leave a destructor.
            provider_->Stop();
        } catch (...) {
        }
    }

    void Write(const char* data, std::size_t count);
    std::streamsize Read(char* destination, std::streamsize n);
    std::streampos Seek(boost::iostreams::stream_offset offset, std::ios_base::seekdir way);

    bool WriteFailed() const { return writeFailureReported_; }
    bool InTempFile() const { return inTempFile_; }
    void SetResumeContext(std::unique_ptr<DownloadResumeContext> context) {
        resumeContext_ = std::move(context);
    }

private:
    void MoveToTempFile(std::optional<TimedLogScope>& timer);
    void Fetch(int64_t count);
    void WaitForProvider();
    void Resume();
    void ReportWriteFailure(const wchar_t* message);
    int64_t ReadPosition() { return static_cast<int64_t>(buffer_->tellg()); }

    std::unique_ptr<std::iostream> buffer_;
    int64_t memoryLimit_ = kMemoryLimit;
    std::unique_ptr<HttpDataProvider> provider_;
    // Bytes stored so far, taken from the write position after an append; Read and Seek compare
    // against it to decide whether to wait.
    int64_t size_ = 0;
    bool inTempFile_ = false;
    bool writeFailureReported_ = false;
    // Set only when the provider reports the end or Resume succeeds. A transfer that throws leaves
    // it false, so its failure is not mistaken for the end.
    bool finished_ = false;
    // Cleared when the transfer broke and the resume context fetches the rest.
    bool providerActive_ = true;
    std::unique_ptr<DownloadResumeContext> resumeContext_;
    log::RoamingThreadContext logContext_;
};

void HttpStreamDevice::Impl::ReportWriteFailure(const wchar_t* message) {
    if (!writeFailureReported_) ErrorMsg(message);
    writeFailureReported_ = true;
}

void HttpStreamDevice::Impl::Write(const char* data, std::size_t count) {
    if (!buffer_->good()) {
        ReportWriteFailure(
            L"[http stream] Запись данных завершилась неудачей: поток находится в невалидном "
            L"состоянии");
        return;
    }
    // Appending may move the read position, so it is noted first and put back at the end.
    const int64_t readPosition = ReadPosition();
    buffer_->seekp(0, std::ios_base::end);
    const int64_t end = static_cast<int64_t>(buffer_->tellp());
    const int64_t target = end + static_cast<int64_t>(count);
    std::optional<TimedLogScope> timer;
    // Reaching the limit exactly is enough: with 9 MiB stored, a 1 MiB piece gives a target of
    // 10485760 and triggers the move before it is written.
    if (target >= memoryLimit_) {
        MoveToTempFile(timer);
        // Needed whether or not the move worked: copying has run the old buffer's read position to
        // its end, and a new file stream has positions of its own.
        buffer_->seekg(readPosition);
        buffer_->seekp(end);
    }
    if (!timer && inTempFile_) timer.emplace(L"[http stream] Запись данных во временный файл");
    try {
        buffer_->write(data, static_cast<std::streamsize>(count));
        buffer_->flush();
        size_ = static_cast<int64_t>(buffer_->tellp());
    } catch (const std::exception&) {
    }
    // A short write can leave the stream good, so the resulting size is compared with the target
    // as well.
    if (!buffer_->good() || size_ != target) {
        ReportWriteFailure(kWriteFailed);
        if (!buffer_->good()) return;
    }
    if (ReadPosition() != readPosition) buffer_->seekg(readPosition);
}

// Happens at most once: whether the move succeeds or not, no second one is tried.
void HttpStreamDevice::Impl::MoveToTempFile(std::optional<TimedLogScope>& timer) {
    const std::ios_base::iostate mask = buffer_->exceptions();
    const std::ios_base::iostate state = buffer_->rdstate();
    // With the mask lifted, a failure during the copy shows up in the state bits; the mask and the
    // earlier state are put back below.
    buffer_->exceptions(std::ios_base::goodbit);
    timer.emplace(L"[http stream] Запись данных во временный файл");
    try {
        auto file = std::make_unique<TmpFileStream>(TmpFileStreamDevice());
        if (file->is_open()) {
            buffer_->clear();
            // The copy must take the whole body, including what the reader has already consumed.
            buffer_->seekg(0);
            // Inserting an empty buffer would mark the new stream failed.
            if (size_ > 0) *file << buffer_->rdbuf();
            if (!file->good()) {
                ErrorMsg(L"[http stream] Перенос данных во временный файл завершился неудачей");
            } else {
                // Swapped only after a complete copy; on failure the old buffer stays in place and
                // goes on growing in memory.
                buffer_ = std::move(file);
                inTempFile_ = true;
            }
        }
    } catch (const std::exception&) {
    }
    buffer_->clear();
    buffer_->clear(state);
    buffer_->exceptions(mask);
    // No target reaches this value, which is what rules out a second move.
    memoryLimit_ = std::numeric_limits<int64_t>::max();
}

// A positive count waits for that many more bytes, and zero waits for the whole rest of the body.
void HttpStreamDevice::Impl::Fetch(int64_t count) {
    auto scope = logContext_.SetScoped();
    TimedLogScope timer(L"[http stream] Получение данных из сети");
    const int64_t readPosition = ReadPosition();
    if (count > 0) {
        const int64_t goal = size_ + count;
        while (size_ < goal && !finished_) {
            if (providerActive_) {
                WaitForProvider();
                // Still active means that data arrived or the body ended, so the loop condition
                // decides. Otherwise the transfer broke, and Resume either finishes the body or
                // throws, which ends the loop.
                if (providerActive_) continue;
            }
            Resume();
        }
    } else {
        while (providerActive_ && !finished_) WaitForProvider();
        if (!providerActive_ && !finished_) Resume();
    }
    if (ReadPosition() != readPosition) buffer_->seekg(readPosition);
}

void HttpStreamDevice::Impl::WaitForProvider() {
    try {
        finished_ = !provider_->Wait();
    } catch (const std::exception&) {
        // Without a resume context the transfer's own exception reaches the reader unchanged.
        if (!resumeContext_) throw;
        providerActive_ = false;
    }
}

// Appends the rest of the body from the end of what has arrived. A failure leaves the
// body unfinished, so the next read that needs more data tries again from the new end.
void HttpStreamDevice::Impl::Resume() {
    DownloadResumeContext& context = *resumeContext_;
    buffer_->seekp(0, std::ios_base::end);
    const int64_t offset = static_cast<int64_t>(buffer_->tellp());
    const HttpStatus status =
        DownloadStream(*context.client, context.url, *buffer_, nullptr, context.from, context.to,
                       offset, context.retries, context.delayMs, context.stopRule,
                       context.validators, context.retryTimeLimit);
    buffer_->seekp(0, std::ios_base::end);
    // The download writes to the buffer directly and bypasses Write, so size_ is brought up to
    // date here, before the status check, to count a partial result too.
    size_ = static_cast<int64_t>(buffer_->tellp());
    if (!HTTPClient::IsHttpStatusSuccess(status)) throw CurlError(CURLE_PARTIAL_FILE);
    finished_ = true;
}

std::streamsize HttpStreamDevice::Impl::Read(char* destination, std::streamsize n) {
    int64_t position = ReadPosition();
    if (!finished_ && size_ - position < n) {
        // Asks only for what is lacking: at position 3 with 5 bytes stored, a read of 8 fetches 6
        // more, up to a size of 11.
        Fetch(position + n - size_);
        position = ReadPosition();
    }
    if (position >= size_) {
        // Bytes that could not be stored must not look like the end of a whole body.
        if (writeFailureReported_) throw Exception(-1, kWriteFailed);
        return -1;
    }
    // Capped at what is stored, because reading past the buffer's end would set failbit and throw.
    const std::streamsize wanted = std::min<int64_t>(n, size_ - position);
    buffer_->read(destination, wanted);
    return buffer_->gcount();
}

std::streampos HttpStreamDevice::Impl::Seek(boost::iostreams::stream_offset offset,
                                            std::ios_base::seekdir way) {
    if (!finished_) {
        if (way == std::ios_base::beg && offset > size_) {
            Fetch(offset - size_);
        } else if (way == std::ios_base::end) {
            // An offset from the end has no meaning until the full length is known.
            Fetch(0);
        } else if (way == std::ios_base::cur && ReadPosition() + offset > size_) {
            // At position 4 with 8 bytes stored, moving 6 forward needs position 10, so 2 more
            // bytes are fetched.
            Fetch(ReadPosition() + offset - size_);
        }
    }
    buffer_->seekg(offset, way);
    return buffer_->tellg();
}

// Copies of the device share one Impl. Boost.Iostreams copies devices into its streams, and those
// copies must see the same body and position.
HttpStreamDevice::HttpStreamDevice(std::unique_ptr<HttpDataProvider> provider)
    : impl_(std::make_shared<Impl>(std::move(provider))) {}

std::streamsize HttpStreamDevice::read(char* destination, std::streamsize n) {
    return impl_->Read(destination, n);
}

std::streampos HttpStreamDevice::seek(boost::iostreams::stream_offset offset,
                                      std::ios_base::seekdir way) {
    return impl_->Seek(offset, way);
}

void HttpStreamDevice::SetResumeContext(std::unique_ptr<DownloadResumeContext> context) {
    impl_->SetResumeContext(std::move(context));
}

bool HttpStreamDevice::WriteFailed() const { return impl_->WriteFailed(); }
bool HttpStreamDevice::InTempFile() const { return impl_->InTempFile(); }

}  // namespace ovra::communication
