// Test helper: a temporary folder removed with everything in it, and files written into it.
#pragma once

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

}  // namespace ovra::zenkard::testing
