// For tests that read log lines from a captured stream: reduces each line to its message
// type and message, dropping the time, the process and thread ids and the memory figure.
//
//   ::testing::internal::CaptureStderr();
//   ovra::ErrorMsg(L"boom");
//   EXPECT_EQ(ovra::log::testing::TypeAndMessage(::testing::internal::GetCapturedStderr()),
//             "ERROR\tboom\n");
#pragma once

#include <cctype>
#include <string>

namespace ovra::log::testing {

// Lines that do not begin like a log line ("HH:MM:SS.mmm\t[") stay as they are, so that
// the continuation lines of a message with line feeds survive.
inline std::string TypeAndMessage(const std::string& captured) {
    std::string result;
    std::size_t pos = 0;
    while (pos < captured.size()) {
        std::size_t end = captured.find('\n', pos);
        end = end == std::string::npos ? captured.size() : end + 1;
        const std::string line = captured.substr(pos, end - pos);
        pos = end;
        const bool logLine = line.size() > 14 &&
                             std::isdigit(static_cast<unsigned char>(line[0])) && line[2] == ':' &&
                             line[8] == '.' && line.compare(12, 2, "\t[") == 0;
        if (!logLine) {
            result += line;
            continue;
        }
        std::size_t field = 0;
        for (int tabs = 0; tabs < 3 && field != std::string::npos; ++tabs)
            field = line.find('\t', field == 0 ? 0 : field + 1);
        result += field == std::string::npos ? line : line.substr(field + 1);
    }
    return result;
}

}  // namespace ovra::log::testing
