#include "installer/platform/child_output.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <boost/iostreams/device/file_descriptor.hpp>
#include <boost/iostreams/stream.hpp>
#include <cerrno>

#include "base/files/fd_poll.h"
#include "base/process/process.h"

namespace ovra::zenkard {
namespace {

// How often a quiet wait looks whether the child has ended.
constexpr std::chrono::milliseconds kEndCheckInterval{200};

}  // namespace

bool ReadChildOutput(ovra::Process& child, std::chrono::steady_clock::time_point deadline,
                     const std::function<void(char mark, std::string_view bytes)>& onData) {
    const std::array<int, 2> fds = {child.StdOut()->handle(), child.StdErr()->handle()};
    constexpr std::array<char, 2> kMarks = {'o', 'e'};
    std::array<bool, 2> open = {fds[0] >= 0, fds[1] >= 0};
    std::array<char, 65536> buffer;
    bool childEnded = false;

    while (open[0] || open[1]) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        // Once the child has ended, what it left in the pipes is read without waiting.
        int timeout = 0;
        if (!childEnded) {
            const auto wait =
                std::min(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now),
                         std::chrono::milliseconds(kEndCheckInterval));
            timeout = static_cast<int>(wait.count()) + 1;
        }
        ovra::FDPoll poll;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (open[i]) poll.AddFileDescriptor(fds[i], ovra::FDPoll::Readable);
        }
        const int ready = poll.Wait(timeout);
        if (ready < 0) return false;
        if (ready == 0) {
            // Nothing waiting: once the child is gone, whatever still holds the pipes open
            // is not ours to wait for. The child may have written its last output and ended
            // between that wait and this look, so the pipes are read out once more, without
            // waiting, before giving up on them.
            if (childEnded) break;
            childEnded = !child.IsRunning();
            continue;
        }
        for (const auto& [fd, events] : poll.GetPolledDescriptors()) {
            const std::size_t i = fd == fds[0] ? 0 : 1;
            const ssize_t got = ::read(fd, buffer.data(), buffer.size());
            if (got > 0) {
                onData(kMarks[i], std::string_view(buffer.data(), static_cast<std::size_t>(got)));
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                open[i] = false;
            }
        }
    }
    return true;
}

void LineSplitter::Add(std::string_view bytes) {
    for (;;) {
        const std::size_t end = bytes.find('\n');
        if (end == std::string_view::npos) break;
        pending_.append(bytes.substr(0, end));
        onLine_(pending_);
        pending_.clear();
        bytes.remove_prefix(end + 1);
    }
    pending_.append(bytes);
}

void LineSplitter::Flush() {
    if (pending_.empty()) return;
    onLine_(pending_);
    pending_.clear();
}

}  // namespace ovra::zenkard
