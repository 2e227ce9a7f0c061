#include "base/process/pipe_impl.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/thread/thread.hpp>
#include <cerrno>
#include <chrono>
#include <utility>

#include "base/files/fd_poll.h"
#include "base/files/no_follow_open.h"
#include "base/process/pipe.h"
#include "base/process/pipe_folder.h"
#include "base/text/encoding.h"
#include "base/text/error_log.h"
#include "base/text/format.h"
#include "base/text/translation.h"

namespace ovra::pipe {

namespace {

using filesystem::UniqueFd;

const wchar_t kNotConnected[] = L"Объект не соответсвует реальному пайпу";
const wchar_t kUnexpectedPoll[] = L"Системный вызов poll вернул неожидаемое значение";
const wchar_t kReadError[] = L"Ошибка при чтении данных из Pipe: ";
const wchar_t kWriteError[] = L"Ошибка при записи данных в Pipe: ";
const wchar_t kCreateFailed[] = L"Не удалось создать Pipe с именем %1%: %2%";
const wchar_t kOpenFailed[] = L"Не удалось открыть Pipe с именем %1%: %2%";
const wchar_t kBadName[] = L"недопустимое имя";
const wchar_t kNotOwnFifo[] = L"файл не является именованным каналом текущего пользователя";

// FIFOs carry one user's data: nobody else reads or writes them. The umask can only take
// bits away from this mode.
constexpr mode_t kFifoMode = 0600;

// Logged, with the standard user message.
template <class... Args>
[[noreturn]] void ThrowPipeError(int code, const wchar_t* format, const Args&... args) {
    const std::wstring message = Format(StringView(format), args...);
    ErrorMsg(message);
    throw PipeException(code, message, rk(StringView(INTERNAL_SERVER_ERROR_MSG)));
}

int OpenFlags(int mode) {
    switch (mode) {
        case 1:
            return O_RDONLY;
        case 2:
            return O_WRONLY;
        default:
            return O_RDWR;
    }
}

std::int64_t NowUs() {
    // The steady clock: a change of the wall clock neither stretches nor cuts a wait.
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The descriptor is a FIFO of this user. Anything else standing at the name (a planted
// file, another user's FIFO) would take or feed this pipe's data.
bool IsOwnFifo(int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode) && st.st_uid == ::geteuid();
}

// A write to a pipe whose reader has gone raises SIGPIPE, which ends the process unless it
// handles the signal; the signal is held back for this call and taken away, so the caller
// gets the EPIPE error instead. A SIGPIPE already pending from elsewhere stays pending.
ssize_t WriteWithoutSigpipe(int fd, const char* data, std::size_t size) {
    sigset_t pipeSignal, previous, pending;
    ::sigemptyset(&pipeSignal);
    ::sigaddset(&pipeSignal, SIGPIPE);
    ::sigemptyset(&pending);
    ::sigpending(&pending);
    const bool wasPending = ::sigismember(&pending, SIGPIPE) == 1;
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    const ssize_t put = ::write(fd, data, size);
    const int error = errno;
    if (put < 0 && error == EPIPE && !wasPending) {
        const timespec none{0, 0};
        while (::sigtimedwait(&pipeSignal, nullptr, &none) < 0 && errno == EINTR) {
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return put;
}

}  // namespace

UnixPipeImpl::UnixPipeImpl(const std::wstring& name, int mode)
    : name_(name), folder_(detail::kPipeFolderText), mode_(mode) {}

UnixPipeImpl::UnixPipeImpl(int descriptor, bool ownsDescriptor, int mode)
    : descriptor_(descriptor),
      name_(L"<fd:" + std::to_wstring(descriptor) + L">"),
      mode_(mode),
      ownsDescriptor_(ownsDescriptor) {}

UnixPipeImpl::~UnixPipeImpl() { Release(); }

std::string UnixPipeImpl::FileName() const {
    return EncodeString<Encoding::FileSystem>(name_.data(), name_.size(), ExceptionThrowPolicy());
}

void UnixPipeImpl::Release() noexcept {
    if (descriptor_ < 0) return;
    if (ownsDescriptor_) ::close(descriptor_);
    descriptor_ = -1;
}

void UnixPipeImpl::Connect() {
    if (descriptor_ >= 0) return;
    // A descriptor pipe whose descriptor was given up has nothing to open.
    if (!folder_) ThrowPipeError(3, kOpenFailed, name_, L"дескриптор уже закрыт");
    const UniqueFd folder = detail::OpenPipeFolder();
    if (!folder) ThrowPipeError(3, kOpenFailed, name_, GetSysErrorMsg());
    const std::string file = FileName();
    // Looked at before it is opened: opening someone else's FIFO would already wait for
    // its other side, and opening a device planted there could act on it.
    struct stat st;
    if (::fstatat(folder.Get(), file.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        ThrowPipeError(3, kOpenFailed, name_, GetSysErrorMsg());
    }
    if (!S_ISFIFO(st.st_mode) || st.st_uid != ::geteuid()) {
        ThrowPipeError(3, kOpenFailed, name_, kNotOwnFifo);
    }
    UniqueFd opened(OpenFifo(folder.Get(), file));
    if (!IsOwnFifo(opened.Get())) ThrowPipeError(3, kOpenFailed, name_, kNotOwnFifo);
    descriptor_ = opened.Release();
}

int UnixPipeImpl::OpenFifo(int folder, const std::string& file) {
    // Never a blocking open: it would wait for the other side without a limit and without
    // a way to stop it. A reading side is open at once and its reads wait for data; a
    // writing side has nobody to write to until a reader is there (ENXIO), so it tries
    // again until the time-out.
    const int flags = OpenFlags(mode_) | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC;
    const std::int64_t start = NowUs();
    for (;;) {
        const int fd = ::openat(folder, file.c_str(), flags);
        if (fd >= 0) return fd;
        if (errno == EINTR) continue;
        if (errno != ENXIO) ThrowPipeError(3, kOpenFailed, name_, GetSysErrorMsg());
        boost::this_thread::interruption_point();
        if (TimedOut(start)) {
            throw PipeTimeoutException(3, Format(StringView(kOpenFailed), name_,
                                                 L"превышен таймаут ожидания другой стороны"));
        }
        ::usleep(10000);
    }
}

void UnixPipeImpl::Disconnect() {
    if (descriptor_ < 0) return;
    const int fd = std::exchange(descriptor_, -1);
    if (ownsDescriptor_ && ::close(fd) != 0) {
        ThrowPipeError(-1, L"Ошибка разрыва соединения с Pipe : %1%", GetSysErrorMsg());
    }
}

bool UnixPipeImpl::TimedOut(std::int64_t startUs) const {
    if (timeout_.is_pos_infinity() || timeout_.is_not_a_date_time()) return false;
    return timeout_.is_neg_infinity() || NowUs() - startUs >= timeout_.total_microseconds();
}

void UnixPipeImpl::CheckTimeout(std::int64_t startUs, int code) const {
    if (TimedOut(startUs)) {
        throw PipeTimeoutException(code, code == 1 ? L"Превышен таймаут операции чтения из пайпа"
                                                   : L"Превышен таймаут операции записи в пайп");
    }
}

std::uint64_t UnixPipeImpl::Read(char* buffer, std::size_t size) {
    if (size == 0) return 0;
    if (descriptor_ < 0) throw PipeException(1, kNotConnected);
    const std::int64_t start = NowUs();
    FDPoll poll;
    poll.AddFileDescriptor(descriptor_, FDPoll::Readable);
    for (;;) {
        boost::this_thread::interruption_point();
        const int ready = poll.Wait(100);
        if (ready < 0) throw PipeException(1, kReadError + poll.GetLastErrorDescription());
        if (ready > 1) throw PipeException(1, kUnexpectedPoll);
        if (ready == 1) {
            const ssize_t got = ::read(descriptor_, buffer, size);
            if (got > 0) return static_cast<std::uint64_t>(got);
            if (got == 0) {
                // Every writer has gone: the descriptor stays ready and no byte will come.
                throw PipeException(1, std::wstring(kReadError) + L"пишущая сторона закрыла пайп");
            }
            if (errno != EAGAIN && errno != EINTR) {
                throw PipeException(1, kReadError + GetSysErrorMsg());
            }
            continue;
        }
        CheckTimeout(start, 1);
    }
}

std::uint64_t UnixPipeImpl::Write(const char* data, std::size_t size) {
    if (size == 0) return 0;
    if (descriptor_ < 0) throw PipeException(2, kNotConnected);
    const std::int64_t start = NowUs();
    FDPoll poll;
    poll.AddFileDescriptor(descriptor_, FDPoll::Writable);
    std::size_t written = 0;
    for (;;) {
        boost::this_thread::interruption_point();
        const int ready = poll.Wait(100);
        if (ready < 0) throw PipeException(2, kWriteError + poll.GetLastErrorDescription());
        if (ready > 1) throw PipeException(2, kUnexpectedPoll);
        if (ready == 1) {
            const ssize_t put = WriteWithoutSigpipe(descriptor_, data + written, size - written);
            if (put < 0) {
                if (errno != EAGAIN && errno != EINTR) {
                    throw PipeException(2, kWriteError + GetSysErrorMsg());
                }
                continue;
            }
            written += static_cast<std::size_t>(put);
            if (written == size) return size;
            continue;
        }
        CheckTimeout(start, 2);
    }
}

void UnixPipeImpl::Flush() {
    if (descriptor_ < 0) throw PipeException(2, kNotConnected);
}

ServerPipeImpl::ServerPipeImpl(const std::wstring& name, int mode) : UnixPipeImpl(name, mode) {
    if (!detail::IsPlainPipeName(name)) ThrowPipeError(3, kCreateFailed, name, kBadName);
    const UniqueFd folder = detail::OpenPipeFolder();
    if (!folder) ThrowPipeError(3, kCreateFailed, name, GetSysErrorMsg());
    // Taken before the FIFO is made, so a sweep never finds the FIFO without a held mark.
    // A mark held elsewhere means a live server of this name.
    mark_ = NamedMutex::TryLock(detail::PipeMarkName(name), 0, false);
    if (!mark_) {
        ThrowPipeError(3, kCreateFailed, name,
                       L"имя занято другим сервером, или его метку нельзя создать");
    }
    mark_->RemoveOnRelease();
    if (::mkfifoat(folder.Get(), FileName().c_str(), kFifoMode) != 0) {
        ThrowPipeError(3, kCreateFailed, name, GetSysErrorMsg());
    }
}

ServerPipeImpl::~ServerPipeImpl() {
    try {
        Close();
    } catch (...) {
        // Logged already; a destructor has nobody to report to.
    }
}

void ServerPipeImpl::Close() {
    const UniqueFd folder = detail::OpenPipeFolder();
    if (folder) {
        // Only the FIFO this user made: in a folder this user owns, the name might have been
        // taken over by someone else's file meanwhile.
        const std::string file = FileName();
        struct stat st;
        if (::fstatat(folder.Get(), file.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISFIFO(st.st_mode) && st.st_uid == ::geteuid()) {
            ::unlinkat(folder.Get(), file.c_str(), 0);
        }
    }
    mark_.reset();
    Disconnect();
}

ClientPipeImpl::ClientPipeImpl(const std::wstring& name, int mode) : UnixPipeImpl(name, mode) {
    if (!detail::IsPlainPipeName(name)) ThrowPipeError(4, kOpenFailed, name, kBadName);
    const UniqueFd folder = detail::OpenPipeFolder();
    struct stat st;
    if (!folder || ::fstatat(folder.Get(), FileName().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        ThrowPipeError(4, L"Не удалось открыть Pipe с именем %1%: Файл не существует", name);
    }
}

ClientPipeImpl::ClientPipeImpl(int descriptor, bool ownsDescriptor, int mode)
    : UnixPipeImpl(descriptor, ownsDescriptor, mode) {}

}  // namespace ovra::pipe
