// Shared pieces of this folder's tests: a temporary folder, reading a child's stream to its
// end, the generous time limit the tests wait with, a child process running as another
// user, and a short limit for the library's own lock waits.
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <istream>
#include <optional>
#include <string>
#include <vector>

#include "base/datetime/date_time_delta.h"
#include "base/process/named_mutex.h"
#include "base/text/encoding.h"
#include "base/text/exception.h"

namespace ovra::testing {

// Waits never hit this limit unless something is broken; it only bounds a broken test.
constexpr unsigned int kLimitMs = 30000;

class TempDir {
public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "ovra_process_XXXXXX").string();
        if (!mkdtemp(pattern.data())) ADD_FAILURE() << "mkdtemp failed";
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// The log text written while it is active, from any thread. Log records reach the
// standard error stream, which this reads back: the one place to change when records go
// elsewhere.
class StderrCapture {
public:
    StderrCapture() { ::testing::internal::CaptureStderr(); }
    ~StderrCapture() {
        if (active_) ::testing::internal::GetCapturedStderr();
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // Ends the capture; the text logged meanwhile, as UTF-8.
    std::string Finish() {
        active_ = false;
        return ::testing::internal::GetCapturedStderr();
    }

private:
    bool active_ = true;
};

inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Lines up to the end of the stream. A stream with exceptions enabled throws at the end,
// which is how such a stream reports it.
inline std::vector<std::string> ReadLines(std::istream& in) {
    std::vector<std::string> lines;
    try {
        for (std::string line; std::getline(in, line);) lines.push_back(line);
    } catch (const std::ios_base::failure&) {
        EXPECT_TRUE(in.eof()) << "the read failed before the end";
    }
    return lines;
}

// The user another local user's steps run as; the tests that need one run as root.
constexpr uid_t kOtherUser = 4242;

// A child process running as kOtherUser. Its body gets a descriptor to tell the parent it
// is ready (one byte) and one that reaches its end when the parent lets it go; its result
// is the child's exit status.
class OtherUserProcess {
public:
    explicit OtherUserProcess(const std::function<int(int ready, int release)>& body) {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            if (::setgroups(0, nullptr) != 0 ||
                ::setresgid(kOtherUser, kOtherUser, kOtherUser) != 0 ||
                ::setresuid(kOtherUser, kOtherUser, kOtherUser) != 0) {
                ::_exit(100);
            }
            int code = 101;  // the body threw
            try {
                code = body(ready[1], release[0]);
            } catch (...) {
            }
            ::_exit(code);
        }
        ::close(ready[1]);
        ::close(release[0]);
        ready_ = ready[0];
        release_ = release[1];
    }
    ~OtherUserProcess() { Finish(); }
    OtherUserProcess(const OtherUserProcess&) = delete;
    OtherUserProcess& operator=(const OtherUserProcess&) = delete;

    // Whether the child said it is ready.
    bool WaitReady() {
        char byte = 0;
        return ready_ >= 0 && ::read(ready_, &byte, 1) == 1;
    }
    // Lets the child go and gives its exit status (-1 when it did not exit normally).
    int Finish() {
        if (release_ >= 0) ::close(release_);
        if (ready_ >= 0) ::close(ready_);
        release_ = ready_ = -1;
        if (pid_ <= 0) return -1;
        int status = 0;
        const bool ended = ::waitpid(pid_, &status, 0) == pid_;
        pid_ = -1;
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    static void SignalReady(int ready) { (void)!::write(ready, "r", 1); }
    static void WaitForRelease(int release) {
        char byte;
        while (::read(release, &byte, 1) > 0) {
        }
    }

private:
    pid_t pid_ = -1;
    int ready_ = -1;
    int release_ = -1;
};

// Sets the time limit of the library's own lock waits for one test.
class LockLimit {
public:
    explicit LockLimit(int milliseconds) : previous_(detail::LibraryLockTimeout()) {
        detail::SetLibraryLockTimeout(milliseconds);
    }
    ~LockLimit() { detail::SetLibraryLockTimeout(previous_); }
    LockLimit(const LockLimit&) = delete;
    LockLimit& operator=(const LockLimit&) = delete;

private:
    int previous_;
};

// Long enough never to pass in a healthy run; a wait that should end early ends on the API.
inline const DateTimeDelta kGenerous(steps::Seconds(60));

// Whether anything (a dangling link too) is at `path`.
inline bool Exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

inline std::string Utf8(const std::wstring& text) {
    return EncodeString<Encoding::UTF8>(text.data(), text.size(), ExceptionThrowPolicy());
}

// Runs `body` on another thread. When it has not ended within a few seconds (an open blocked
// on a FIFO), `release` lets it end and the answer is false.
inline bool EndsInTime(const std::function<void()>& body, const std::function<void()>& release) {
    auto done = std::async(std::launch::async, body);
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return true;
    release();
    done.wait();
    return false;
}

// Opens the FIFO's other side without waiting, so that an open blocked on it returns.
inline void MeetAt(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
}

// The message of the ovra::Exception that `f` throws; empty when it throws none.
template <class F>
std::wstring ErrorOf(F&& f) {
    try {
        f();
    } catch (const Exception& e) {
        EXPECT_EQ(e.ErrorCode(), -1);
        return e.ErrorMessage();
    }
    return L"";
}

// Sets (or with null removes) an environment variable for its lifetime.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = ::getenv(name)) old_ = old;
        Set(value);
    }
    ~ScopedEnv() { Set(old_ ? old_->c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void Set(const char* value) {
        if (value) {
            ::setenv(name_, value, 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace ovra::testing
