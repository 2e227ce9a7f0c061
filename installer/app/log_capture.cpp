/*
 * Sends file descriptor 2 into a temporary file while an object lives and puts the saved
 * descriptor back at its end; the lines are read again from the file's start on each call.
 */
#include "installer/app/log_capture.h"

#include <unistd.h>

#include <sstream>

namespace ovra::zenkard::testing {

LogCapture::LogCapture() {
    // Text still buffered from before must leave through the old descriptor, or it would count as
    // captured.
    std::fflush(stderr);
    file_ = std::tmpfile();
    savedFd_ = dup(STDERR_FILENO);
    dup2(fileno(file_), STDERR_FILENO);
}

LogCapture::~LogCapture() {
    std::fflush(stderr);
    dup2(savedFd_, STDERR_FILENO);
    close(savedFd_);
    std::fclose(file_);
}

std::vector<std::string> LogCapture::Lines() {
    std::fflush(stderr);
    std::string text;
    const int fd = fileno(file_);
    char buffer[4096];
    off_t offset = 0;
    for (;;) {
        // pread leaves the file offset alone; the redirected stream shares that offset, so moving
        // it would misplace later output.
        const ssize_t n = pread(fd, buffer, sizeof(buffer), offset);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        offset += n;
    }
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> LogCapture::LinesWith(const std::string& text) {
    std::vector<std::string> result;
    for (std::string& line : Lines()) {
        if (line.find(text) != std::string::npos) result.push_back(std::move(line));
    }
    return result;
}

}  // namespace ovra::zenkard::testing
