// Test helpers: environment variables set for one test, fake programs found first on PATH,
// and checks run as an unprivileged user.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "installer/app/test_files.h"

namespace ovra::zenkard::testing {

// Sets (or, with nullopt, removes) an environment variable until the end of the scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) previous_ = old;
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (previous_) {
            ::setenv(name_.c_str(), previous_->c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// A folder put in front of PATH for the life of the object, holding fake programs.
class FakePrograms {
public:
    FakePrograms() : path_("PATH", folder_.Path().string() + ":" + CurrentPath()) {}

    // A shell script `name` with the given body (after "#!/bin/sh"), executable by all.
    boost::filesystem::path Add(const std::string& name, const std::string& body) {
        const boost::filesystem::path file = folder_.Write(name, "#!/bin/sh\n" + body);
        boost::filesystem::permissions(
            file, boost::filesystem::owner_all | boost::filesystem::group_read |
                      boost::filesystem::group_exe | boost::filesystem::others_read |
                      boost::filesystem::others_exe);
        return file;
    }

    const boost::filesystem::path& Folder() const { return folder_.Path(); }

private:
    static std::string CurrentPath() {
        const char* path = std::getenv("PATH");
        return path ? path : "/usr/bin:/bin";
    }

    TempFolder folder_;
    ScopedEnv path_;
};

// Runs `check` in a child process that has dropped root for the user "nobody" (uid and gid
// 65534), so that file permissions apply to it; its answer comes back as the exit status.
// Only for a test process that runs as root.
inline bool AsNobody(const std::function<bool()>& check) {
    const pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        bool result = false;
        try {
            result = check();
        } catch (...) {
            _exit(3);
        }
        _exit(result ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) <= 1) << "status " << status;
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

}  // namespace ovra::zenkard::testing
