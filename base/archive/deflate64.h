// Decoding Deflate64 ("enhanced deflate", ZIP compression method 9): deflate with a 64 KiB
// window, length code 285 carrying 16 extra bits (lengths 3 to 65538) and the distance
// codes 30 and 31 (distances up to 65536). zlib decodes only plain deflate.
//
//   bool Unpack(std::istream& in, std::ostream& out) {
//       ovra::detail::Inflate64Result r = ovra::detail::InflateDeflate64(
//           [&](unsigned char* buffer, std::size_t size) -> std::ptrdiff_t {
//               in.read(reinterpret_cast<char*>(buffer), size);
//               return in.bad() ? -1 : in.gcount();
//           },
//           [&](const unsigned char* data, std::size_t size) {
//               return !out.write(reinterpret_cast<const char*>(data), size).fail();
//           });
//       return r == ovra::detail::Inflate64Result::Done;
//   }
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "base/process/program_exit_step.h"

namespace ovra::detail {

enum class Inflate64Result {
    Done,          // the last block ended
    DataError,     // damaged data, or the input ended before the last block did
    InputError,    // the input function reported a failure
    OutputStopped  // the output function answered false
};

// Decodes one Deflate64 stream. `input` fills up to `size` bytes of the buffer and returns
// how many it wrote (0: no more input, negative: failure); `output` receives the decoded
// bytes in order, in pieces of up to 64 KiB, and answers whether to go on.
Inflate64Result InflateDeflate64(
    const std::function<std::ptrdiff_t(unsigned char* buffer, std::size_t size)>& input,
    const std::function<bool(const unsigned char* data, std::size_t size)>& output);

}  // namespace ovra::detail
