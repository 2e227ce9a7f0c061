#include "libs/installer/implementation/stages/install_folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "installer/app/log_lines.h"
#include "installer/app/path_text.h"

namespace ovra::zenkard {
namespace {

// rpm's own time limit for a run, twice (erase and install), and the copies around them.
constexpr std::chrono::milliseconds kDefaultTimeLimit = std::chrono::minutes(40);
// How often a waiting run looks again: the kernel offers no wait with a time limit.
constexpr std::chrono::milliseconds kRetryPause = std::chrono::milliseconds(200);

std::atomic<std::chrono::milliseconds::rep> g_timeLimit{kDefaultTimeLimit.count()};

std::wstring SystemText(int error) {
    const std::string text = std::strerror(error);
    return DecodeToWString(BinaryStringView(text.data(), text.size()), Encoding::UTF8);
}

}  // namespace

std::chrono::milliseconds InstallFolderLock::TimeLimit() {
    return std::chrono::milliseconds(g_timeLimit.load());
}

void InstallFolderLock::SetTimeLimit(std::chrono::milliseconds limit) {
    g_timeLimit = limit.count();
}

InstallFolderLock::~InstallFolderLock() { ::close(fd_); }

std::unique_ptr<InstallFolderLock> InstallFolderLock::Acquire(const boost::filesystem::path& dir,
                                                              Mode mode) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        ZK_LOG_ERROR(L"Unable to open the application folder %1% to lock it, error: %2%",
                     PathToWide(dir), SystemText(errno));
        return nullptr;
    }
    std::unique_ptr<InstallFolderLock> lock(new InstallFolderLock(fd));
    const int operation = (mode == Mode::Write ? LOCK_EX : LOCK_SH) | LOCK_NB;
    const std::chrono::milliseconds limit = TimeLimit();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool told = false;
    for (;;) {
        if (::flock(fd, operation) == 0) return lock;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            ZK_LOG_ERROR(L"Unable to lock the application folder %1%, error: %2%", PathToWide(dir),
                         SystemText(errno));
            return nullptr;
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        if (!told) {
            ZK_LOG_INFO(L"Another update of %1% is running, waiting for its end", PathToWide(dir));
            told = true;
        }
        std::this_thread::sleep_for(kRetryPause);
    }
    ZK_LOG_ERROR(L"Another update of %1% did not end within %2% s, nothing changed",
                 PathToWide(dir), static_cast<int64_t>(limit.count() / 1000));
    return nullptr;
}

}  // namespace ovra::zenkard
