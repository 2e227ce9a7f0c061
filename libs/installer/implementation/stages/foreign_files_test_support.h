// Files that another user, or a FIFO, puts where the installer opens and walks: an entry
// handed to a user id no account has, a folder nested beyond the system's path limit, and a
// FIFO whose open would wait for a peer.
//
//   GiveToOtherUser(folder / "userdata");
//   EXPECT_TRUE(ReturnsWithoutAPeer(fifo, [&] { CopyFileBytes(fifo, to, false, error); }));
#pragma once

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/path.hpp>
#include <chrono>
#include <functional>
#include <future>
#include <string>

namespace ovra::zenkard::testing {

// No account has it; the tests run as root, who may give files to it.
constexpr uid_t kForeignUser = 4243;

// Gives `path` itself (a link is not followed) to kForeignUser.
inline bool GiveToOtherUser(const boost::filesystem::path& path) {
    return ::lchown(path.c_str(), kForeignUser, kForeignUser) == 0;
}

// Folders "d...d/d...d/..." under `root`, made through descriptors, until the path of the
// deepest one is longer than the system takes; false when one cannot be made.
inline bool MakeTooDeepFolders(const boost::filesystem::path& root) {
    const std::string name(200, 'd');
    int at = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    bool made = at >= 0;
    for (std::size_t length = root.size(); made && length <= PATH_MAX; length += name.size() + 1) {
        made = ::mkdirat(at, name.c_str(), 0755) == 0;
        const int next = made ? ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        ::close(at);
        at = next;
        made = made && at >= 0;
    }
    if (at >= 0) ::close(at);
    return made;
}

// Whether `call`, which may open the FIFO `fifo`, returns by itself. An open that waits for
// a peer would hold the test for good: after a limit far above what the call costs, the
// FIFO's other end is opened to let it go, and the call counts as blocked.
inline bool ReturnsWithoutAPeer(const boost::filesystem::path& fifo,
                                const std::function<void()>& call) {
    std::future<void> done = std::async(std::launch::async, call);
    if (done.wait_for(std::chrono::seconds(30)) == std::future_status::ready) return true;
    const int peer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    done.wait();
    if (peer >= 0) ::close(peer);
    return false;
}

}  // namespace ovra::zenkard::testing
