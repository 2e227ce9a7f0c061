#include "communication/async_http/stream_response_writer.h"

#include "base/text/error_log.h"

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

}  // namespace ovra::communication
