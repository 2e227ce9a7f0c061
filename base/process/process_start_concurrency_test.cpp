// Process starts while other threads keep the runtime's shared state busy: new mutexes made
// at call paths never seen before, threads started and ended, memory taken and given back.
// Under the sanitizers that is their runtime's internal locks, which a child copied from the
// caller at a moment another thread holds one must never wait for; in any build the child
// must run its program whatever the caller's other threads do meanwhile.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/process/process.h"
#include "base/process/process_test_support.h"
#include "base/text/sanitizers.h"

namespace ovra {
namespace {

#if defined(OVRA_THREAD_SANITIZER) || defined(OVRA_ADDRESS_SANITIZER)
constexpr int kStartsPerStarter = 150;
#else
constexpr int kStartsPerStarter = 40;
#endif

// A mutex first locked at a call path chosen by the bits of `path`: every path is a stack
// the thread sanitizer has not stored yet, and a new lock object it has to make.
__attribute__((noinline)) void LockAtPath(unsigned path, int depth);

__attribute__((noinline)) void LockAtPathLeft(unsigned path, int depth) { LockAtPath(path, depth); }
__attribute__((noinline)) void LockAtPathRight(unsigned path, int depth) {
    LockAtPath(path, depth);
}

void LockAtPath(unsigned path, int depth) {
    if (depth == 0) {
        auto mutex = std::make_unique<std::mutex>();
        mutex->lock();
        mutex->unlock();
        return;
    }
    if (path & 1u)
        LockAtPathLeft(path >> 1, depth - 1);
    else
        LockAtPathRight(path >> 1, depth - 1);
}

// Runs until `stop`: mutexes at new call paths, and now and then a thread started and ended.
void KeepRuntimeBusy(const std::atomic<bool>& stop, unsigned seed) {
    for (unsigned round = 0; !stop.load(std::memory_order_relaxed); ++round) {
        const unsigned path = round * 2654435761u + seed;
        LockAtPath(path, 8 + static_cast<int>(path % 16));
        if (round % 64 == 0) std::thread([path] { LockAtPath(path, 4); }).join();
    }
}

// This process's children that still run this program: split off, but never got as far as
// running their own.
std::vector<pid_t> ChildrenBeforeTheirProgram() {
    namespace fs = std::filesystem;
    std::vector<pid_t> found;
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    for (const auto& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The parent's id is the second field after the name, which ends at the last ')'.
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(line.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        fields >> state >> parent;
        if (parent != getpid()) continue;
        std::error_code ignored;
        if (fs::read_symlink(entry.path() / "exe", ignored) == self)
            found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return found;
}

TEST(ProcessStartConcurrencyTest, ChildrenRunTheirProgramWhileOtherThreadsLockAndStartThreads) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> busy;
    for (unsigned t = 0; t < 2; ++t) busy.emplace_back(KeepRuntimeBusy, std::cref(stop), t);

    std::atomic<int> wrong{0};
    std::mutex mutex;
    std::condition_variable ended;
    constexpr int kStarters = 2;
    int running = kStarters;
    std::vector<std::thread> starters;
    for (int t = 0; t < kStarters; ++t) {
        starters.emplace_back([&] {
            for (int i = 0; i < kStartsPerStarter && !stop; ++i) {
                Process child = Process::Run(L"/bin/true", {}, 0, L"", false);
                if (!child.Wait(boost::posix_time::milliseconds(testing::kLimitMs)) ||
                    child.GetExitCode() != 0)
                    ++wrong;
            }
            std::lock_guard<std::mutex> lock(mutex);
            --running;
            ended.notify_all();
        });
    }
    std::size_t hung = 0;
    {
        std::unique_lock<std::mutex> lock(mutex);
        const auto allEnded = [&] { return running == 0; };
        const auto limit = std::chrono::milliseconds(testing::kLimitMs);
        if (!ended.wait_for(lock, limit, allEnded)) {
            // A starter waits for a child that hangs before its program: end such children,
            // so that their starts return and the test can report them.
            stop = true;
            do {
                for (const pid_t pid : ChildrenBeforeTheirProgram()) {
                    kill(pid, SIGKILL);
                    ++hung;
                }
            } while (!ended.wait_for(lock, limit, allEnded));
        }
    }
    stop = true;
    for (auto& thread : starters) thread.join();
    for (auto& thread : busy) thread.join();
    EXPECT_EQ(hung, 0u) << "started children hung before running their program";
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace ovra
