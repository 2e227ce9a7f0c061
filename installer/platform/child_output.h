// Reading a child's standard output and standard error to their ends on the calling thread,
// both at once (so that neither pipe can fill up and stall the child), within a deadline.
//
//   bool complete = ReadChildOutput(child, deadline, [&](char mark, std::string_view bytes) {
//       (mark == 'o' ? out : err).append(bytes);
//   });
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace ovra {
class Process;
}

namespace ovra::zenkard {

// Hands every piece read to `onData` with the mark 'o' (standard output) or 'e' (standard
// error). Returns true when both pipes reached their end, or when the child has ended and
// nothing more is waiting in them (a grandchild that keeps a pipe open does not hold the
// caller); false when the deadline passed first or the pipes cannot be read. The child must
// have been started with pipes. Exceptions of `onData` pass to the caller.
bool ReadChildOutput(ovra::Process& child, std::chrono::steady_clock::time_point deadline,
                     const std::function<void(char mark, std::string_view bytes)>& onData);

// Cuts a stream of bytes into lines ('\n' dropped); the rest without a line end comes out
// through Flush.
class LineSplitter {
public:
    explicit LineSplitter(std::function<void(const std::string& line)> onLine)
        : onLine_(std::move(onLine)) {}

    void Add(std::string_view bytes);
    void Flush();

private:
    std::function<void(const std::string&)> onLine_;
    std::string pending_;
};

}  // namespace ovra::zenkard
