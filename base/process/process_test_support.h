// Shared pieces of this folder's tests: a temporary folder, reading a child's stream to its
// end, and the generous time limit the tests wait with.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <istream>
#include <string>
#include <vector>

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
class LogCapture {
public:
    LogCapture() { ::testing::internal::CaptureStderr(); }
    ~LogCapture() {
        if (active_) ::testing::internal::GetCapturedStderr();
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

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

}  // namespace ovra::testing
