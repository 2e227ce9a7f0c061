/*
 * Translates between the class's own event values and poll's bits: requests on the way in, results
 * on the way out. The kernel writes each result into the stored records, so Wait must run before
 * GetPolledDescriptors has anything to report.
 */
#include "base/files/fd_poll.h"

#include <cerrno>

#include "base/text/error_log.h"

namespace ovra {

void FDPoll::AddFileDescriptor(int fd, int events) {
    short requested = 0;
    if (events & Readable) requested |= POLLIN;
    if (events & Writable) requested |= POLLOUT;
    descriptors_.push_back(pollfd{fd, requested, 0});
}

void FDPoll::Clear() {
    descriptors_.clear();
    lastError_ = 0;
    lastErrorText_.clear();
}

int FDPoll::Wait(int timeout) {
    lastError_ = 0;
    lastErrorText_.clear();
    if (descriptors_.empty()) return 0;
    int result;
    do {
        result = ::poll(descriptors_.data(), descriptors_.size(), timeout);
    } while (result == -1 && errno == EINTR);
    if (result == -1) {
        // errno is copied first, before a later call can change it.
        lastError_ = errno;
        lastErrorText_ = GetSysErrorMsg();
    }
    return result;
}

std::vector<std::pair<int, int>> FDPoll::GetPolledDescriptors() const {
    std::vector<std::pair<int, int>> ready;
    for (const pollfd& record : descriptors_) {
        // A record with bits outside the three values below is still listed, with 0.
        if (record.revents == 0) continue;
        int events = 0;
        if (record.revents & POLLIN) events |= Readable;
        if (record.revents & POLLOUT) events |= Writable;
        if (record.revents & POLLERR) events |= Failed;
        ready.emplace_back(record.fd, events);
    }
    return ready;
}

}  // namespace ovra
