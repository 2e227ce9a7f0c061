#include "communication/async_http/stream_response_writer.h"

#include "base/text/error_log.h"
#include "base/text/exception.h"

namespace ovra::communication {

template <class T>
BodyData BaseStreamResponseWriter<T>::TakeBodyData() {
    ovra::detail::ThrowInternalError(L"BaseStreamResponseWriter::TakeBodyData shouldn't be called");
}

template class BaseStreamResponseWriter<std::ostream&>;
template class BaseStreamResponseWriter<std::shared_ptr<ISharedDeviceState>>;

int CurlStreamResponseWriter::Write(const char* data, std::size_t size) {
    // Bytes the stream could not take would leave a cut body that looks whole.
    try {
        target_.write(data, static_cast<std::streamsize>(size));
        target_.flush();
    } catch (const std::exception&) {
        return kFailed;
    }
    return target_.good() ? kAccepted : kFailed;
}

int CurlSharedStreamResponseWriter::Write(const char* data, std::size_t size) {
    const auto stored = target_->Write(data, static_cast<std::streamsize>(size));
    return stored == static_cast<std::streamsize>(size) ? kAccepted : kFailed;
}

CurlSharedStreamResponseWriter::~CurlSharedStreamResponseWriter() {
    if (finished_) return;
    try {
        target_->Finish(std::make_exception_ptr(
            Exception(-1, L"The transfer was dropped unfinished: its request processor is gone")));
    } catch (...) {
        // Only the error's own allocation can fail here; the reader then keeps waiting.
    }
}

void CurlSharedStreamResponseWriter::Finish(std::exception_ptr error) {
    finished_ = true;
    target_->Finish(std::move(error));
}

}  // namespace ovra::communication
