// A temporary folder for tests that work on real files: created empty under /tmp, removed
// with everything in it (read-only parts included) when the object goes.
//
//   ovra::test::TempFolder dir;
//   dir.Write("sub/a.txt", "text");
//   EXPECT_EQ(dir.Read("sub/a.txt"), "text");
#pragma once

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "base/text/exception.h"

namespace ovra::test {

class TempFolder {
public:
    TempFolder() {
        char name[] = "/tmp/ovra_test_XXXXXX";
        if (!::mkdtemp(name)) throw std::runtime_error("mkdtemp failed");
        path_ = name;
    }
    ~TempFolder() {
        boost::system::error_code ignored;
        // Folders made read-only by a test must be writable again to be emptied.
        for (boost::filesystem::recursive_directory_iterator it(path_, ignored), end; it != end;
             it.increment(ignored)) {
            struct stat info {};
            if (::lstat(it->path().c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
                ::chmod(it->path().c_str(), 0700);
            }
        }
        boost::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const boost::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    // The folder's name is ASCII: widened byte by byte, whatever the locale.
    std::wstring wstr() const {
        const std::string& bytes = path_.native();
        return std::wstring(bytes.begin(), bytes.end());
    }
    boost::filesystem::path operator/(const std::string& relative) const {
        return path_ / relative;
    }

    // Writes the file, creating its folders.
    boost::filesystem::path Write(const std::string& relative, const std::string& content) const {
        const boost::filesystem::path file = path_ / relative;
        boost::filesystem::create_directories(file.parent_path());
        std::ofstream out(file.string(), std::ios::binary);
        out << content;
        return file;
    }
    boost::filesystem::path MakeDir(const std::string& relative) const {
        const boost::filesystem::path folder = path_ / relative;
        boost::filesystem::create_directories(folder);
        return folder;
    }
    std::string Read(const std::string& relative) const { return ReadFile(path_ / relative); }

    static std::string ReadFile(const boost::filesystem::path& file) {
        std::ifstream in(file.string(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    boost::filesystem::path path_;
};

// Permission tests mean nothing to root, who passes every permission check.
inline bool RunningAsRoot() { return ::geteuid() == 0; }

// Runs `body` where permission checks apply: directly for an ordinary user; as root, in a
// child process switched to the user "nobody" (65534). The body returns 0 when all its
// checks hold, else the number of the first failed check; that number is returned. Files
// the body works on must be reachable by that user (see OpenToEveryone).
inline int AsUnprivileged(const std::function<int()>& body) {
    if (!RunningAsRoot()) return body();
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
            ::_exit(100);
        }
        ::_exit(body());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return 101;
    return WEXITSTATUS(status);
}

// Lets every user create and remove entries in the folder (for AsUnprivileged bodies).
inline void OpenToEveryone(const boost::filesystem::path& folder) {
    ::chmod(folder.c_str(), 01777);
}

// The permission bits of the object itself (links not followed).
inline unsigned Mode(const boost::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return 0xFFFF;
    return info.st_mode & 07777;
}

// The message of the ovra::Exception the call throws; empty when it throws none.
template <class F>
std::wstring ThrownMessage(F&& call) {
    try {
        call();
    } catch (const Exception& e) {
        return e.ErrorMessage();
    }
    return L"";
}

inline bool Contains(const std::wstring& text, const std::wstring& part) {
    return text.find(part) != std::wstring::npos;
}

}  // namespace ovra::test
