#include "base/files/fd_poll.h"

#include <cerrno>

#include "base/text/error_log.h"

namespace ovra {

void FDPoll::AddFileDescriptor(int fd, int events) {
    short wanted = 0;
    if (events & kReadable) wanted |= POLLIN;
    if (events & kWritable) wanted |= POLLOUT;
    descriptors_.push_back(pollfd{fd, wanted, 0});
}

int FDPoll::Wait(int timeout) {
    int result;
    do {
        result = ::poll(descriptors_.data(), descriptors_.size(), timeout);
    } while (result < 0 && errno == EINTR);
    if (result < 0) lastError_ = errno;
    return result;
}

std::wstring FDPoll::GetLastErrorDescription() const {
    const int saved = errno;
    errno = lastError_;
    std::wstring text = GetSysErrorMsg();
    errno = saved;
    return text;
}

}  // namespace ovra
