// Writing a whole buffer to a file descriptor, as the system's write() does not promise.
//
//   void Write(int fd, const std::string& text) {
//       if (!ovra::filesystem::WriteAll(fd, text.data(), text.size())) std::perror("write");
//   }
#pragma once

#include <cstddef>

#include "base/process/program_exit_step.h"

namespace ovra::filesystem {

// Writes all `size` bytes, resuming after interruptions (EINTR) and partial writes. False
// with errno set when the descriptor refuses them (EIO when a write takes no byte); some of
// the bytes may then be written already.
bool WriteAll(int fd, const char* bytes, std::size_t size);
// The same, telling in `written` how many of the bytes were written, all of them or not.
bool WriteAll(int fd, const char* bytes, std::size_t size, std::size_t& written);

}  // namespace ovra::filesystem
