/*
 * Puts mode checks and a buffered stream in front of an interchangeable channel implementation.
 * Direct calls go to the implementation, while stream traffic passes through the stream's buffers
 * to a device that calls Read and Write on the pipe it points to. That pointer ties a stream to
 * one pipe object, so streams are not handed over in a move. GetStream works only after Connect,
 * and a stream has to go before its channel so that buffered output can still be written. A
 * moved-from pipe may have no implementation, which the methods check for.
 */
#include "base/process/pipe.h"

#include <utility>

#include "base/process/pipe_folder.h"
#include "base/process/pipe_impl.h"
#include "base/text/encoding.h"
#include "base/text/error_log.h"
#include "base/values/uuid.h"

namespace ovra {

namespace {

constexpr std::streamsize kStreamBufferSize = 16384;

// An exception leaving this function would replace the one KeepingLastError is handling, so the
// decoder gets a U+FFFD replacement policy instead of a throwing one.
std::wstring DecodeWhat(const char* what) {
    const std::string text(what);
    return DecodeString<Encoding::UTF8>(text.data(), text.size(),
                                        detail::BaseReplacePolicy<wchar_t>(L'\uFFFD'));
}

// Runs one transfer of the device; whatever it throws goes on after its text is kept as the
// device's last error (`unknown` for a throw that carries no text).
template <class Transfer>
std::streamsize KeepingLastError(std::wstring& lastError, const wchar_t* unknown,
                                 Transfer&& transfer) {
    try {
        return static_cast<std::streamsize>(transfer());
    } catch (const Exception& e) {
        lastError = e.ErrorMessage();
        // The bare throw passes on the original object, so a time-out keeps its type for the
        // caller.
        throw;
    } catch (const std::exception& e) {
        lastError = DecodeWhat(e.what());
        throw;
    } catch (...) {
        lastError = unknown;
        throw;
    }
}

}  // namespace

std::streamsize PipeIODevice::read(char* buffer, std::streamsize size) {
    return KeepingLastError(lastError_, L"Неизвестная ошибка в методе чтения из пайпа",
                            [&] { return pipe_->Read(buffer, static_cast<std::size_t>(size)); });
}

std::streamsize PipeIODevice::write(const char* data, std::streamsize size) {
    return KeepingLastError(lastError_, L"Неизвестная ошибка в методе записи в пайп",
                            [&] { return pipe_->Write(data, static_cast<std::size_t>(size)); });
}

// A default pipe does have an implementation; the null checks below concern pipes that lost theirs
// to a move or were built from a null pointer.
Pipe::Pipe() : impl_(std::make_unique<pipe::EmptyPipeImpl>()) {}

Pipe::Pipe(pipe::PipeImpl* impl) : impl_(impl) {}

// Bytes buffered in the source's stream do not come along, so output must be flushed before the
// move.
Pipe::Pipe(Pipe&& other) noexcept : impl_(std::move(other.impl_)) {
    // The source's stream stays bound to the source, which has no channel any more.
    if (other.stream_) AttachNewStream();
}

Pipe& Pipe::operator=(Pipe&& other) noexcept {
    if (this == &other) return *this;
    // Output still buffered in this pipe's stream belongs to this pipe's own channel: it is
    // flushed there before the channels are swapped.
    if (!other.stream_) stream_.reset();
    impl_.swap(other.impl_);
    if (other.stream_ && !stream_) AttachNewStream();
    return *this;
}

Pipe::~Pipe() {
    // Flushes what the stream still holds through the implementation, so the stream goes
    // first.
    stream_.reset();
    impl_.reset();
}

Pipe Pipe::Create(const std::wstring& name, Mode mode) {
    return Pipe(new pipe::ServerPipeImpl(name, mode));
}

Pipe Pipe::Open(const std::wstring& name, Mode mode) {
    return Pipe(new pipe::ClientPipeImpl(name, mode));
}

Pipe Pipe::Open(int descriptor, bool ownsDescriptor, Mode mode) {
    return Pipe(new pipe::ClientPipeImpl(descriptor, ownsDescriptor, mode));
}

void Pipe::AttachNewStream() {
    auto stream = std::make_unique<Stream>(PipeIODevice(*this), kStreamBufferSize);
    // With badbit in the mask, an exception from the device leaves the stream operation instead of
    // only setting a state bit. With failbit, failed extractions throw as well.
    stream->exceptions(std::ios_base::badbit | std::ios_base::failbit);
    stream_ = std::move(stream);
}

// Without an implementation the answer is ReadWrite, which passes the mode checks in Read and
// Write and lets their null checks raise the error.
Pipe::Mode Pipe::GetMode() const { return impl_ ? static_cast<Mode>(impl_->GetMode()) : ReadWrite; }

void Pipe::Connect() {
    if (!impl_) throw PipeException(1, L"Объект не соответсвует реальному пайпу");
    // If this throws, no new stream is attached and an earlier one stays in place.
    impl_->Connect();
    AttachNewStream();
}

void Pipe::Disconnect() {
    // Destroying the stream flushes it through Write, so this must come while the channel is still
    // connected.
    stream_.reset();
    if (impl_) impl_->Disconnect();
}

std::uint64_t Pipe::Read(char* buffer, std::size_t size) {
    if (GetMode() == WriteOnly) {
        throw PipeException(
            1, L"Не допускается чтение из пайпа, открытого в режиме \"только запись\"");
    }
    // A moved-from pipe's old stream may still try to read.
    if (!impl_) throw PipeException(1, L"Объект не соответсвует реальному пайпу");
    return impl_->Read(buffer, size);
}

std::uint64_t Pipe::Write(const char* data, std::size_t size) {
    if (GetMode() == ReadOnly) {
        throw PipeException(1,
                            L"Не допускается запись в пайп, открытый в режиме \"только чтение\"");
    }
    // A moved-from pipe's old stream flushes into nothing when it goes.
    if (!impl_) throw PipeException(2, L"Объект не соответсвует реальному пайпу");
    return impl_->Write(data, size);
}

void Pipe::Flush() {
    if (!impl_) throw PipeException(2, L"Объект не соответсвует реальному пайпу");
    impl_->Flush();
}

void Pipe::Close() {
    if (impl_) impl_->Close();
}

bool Pipe::IsValid() const { return impl_ && impl_->IsValid(); }

std::wstring Pipe::Name() const { return impl_ ? impl_->Name() : std::wstring(); }

boost::filesystem::path Pipe::FileName() const {
    // With no implementation Name() is empty, and the result is the bare folder path.
    return boost::filesystem::path(pipe::detail::kPipeFolderText + Name());
}

void Pipe::SetTimeout(const boost::posix_time::time_duration& timeout) {
    if (impl_) impl_->SetTimeout(timeout);
}

boost::posix_time::time_duration Pipe::Timeout() const {
    return impl_ ? impl_->Timeout()
                 : boost::posix_time::time_duration(boost::posix_time::pos_infin);
}

Pipe::Stream& Pipe::GetStream() {
    // The stream is missing before the first Connect and again after Disconnect.
    if (!stream_) detail::ThrowInternalError(L"Не было установлено соединение методом Connect()");
    return *stream_;
}

std::wstring Pipe::GenerateUniquePipeName() {
    return UUIDToStringWithHyphen(GenerateUUIDRandomDevice());
}

boost::filesystem::path Pipe::MakeFullPipePath(const std::wstring& name) {
    // Called only so that the folder exists; the returned descriptor is not used.
    pipe::detail::OpenPipeFolder();
    // Encoded once, on the first call; if that throws, the next call tries again. The name job.42
    // then gives /tmp/.ovra_pipe/job.42.
    static const std::string folder = [] {
        const std::wstring text = pipe::detail::kPipeFolderText;
        return EncodeString<Encoding::FileSystem>(text.data(), text.size(), ExceptionThrowPolicy());
    }();
    return boost::filesystem::path(folder + EncodeString<Encoding::FileSystem>(
                                                name.data(), name.size(), ExceptionThrowPolicy()));
}

bool Pipe::WaitPipe(const std::wstring&, unsigned long) { return true; }

}  // namespace ovra
