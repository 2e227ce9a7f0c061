// Test helpers: a temporary folder removed with everything in it, and files written into it;
// the process's file mode mask set for one scope.
#pragma once

#include <sys/stat.h>

#include <boost/filesystem.hpp>
#include <fstream>
#include <string>

namespace ovra::zenkard::testing {

class TempFolder {
public:
    TempFolder()
        : path_(boost::filesystem::temp_directory_path() /
                boost::filesystem::unique_path("installer-test-%%%%-%%%%-%%%%")) {
        boost::filesystem::create_directories(path_);
    }
    ~TempFolder() {
        boost::system::error_code ignored;
        boost::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const boost::filesystem::path& Path() const { return path_; }

    boost::filesystem::path Write(const std::string& name, const std::string& content) const {
        const boost::filesystem::path file = path_ / name;
        std::ofstream out(file.string(), std::ios::binary);
        out << content;
        return file;
    }

private:
    boost::filesystem::path path_;
};

// The process's umask is `mask` until the end of the scope.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : saved_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(saved_); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

private:
    mode_t saved_;
};

}  // namespace ovra::zenkard::testing
