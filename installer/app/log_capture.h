// Test helper: collects the log lines written while it lives (the logger writes them to
// the standard error stream), so that tests can look for the installer's lines.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace ovra::zenkard::testing {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Every line written so far, UTF-8, without line ends.
    std::vector<std::string> Lines();
    // The lines that contain `text`.
    std::vector<std::string> LinesWith(const std::string& text);
    // Whether one line contains `text`.
    bool Has(const std::string& text) { return !LinesWith(text).empty(); }

private:
    std::FILE* file_ = nullptr;
    int savedFd_ = -1;
};

}  // namespace ovra::zenkard::testing
