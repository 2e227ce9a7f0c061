// ovra::rpc::Ranges: the byte ranges of one resource, read from the value of a Range
// request header or of a Content-Range response header, and the copy of those bytes.
//
//   std::shared_ptr<std::iostream> Part(std::istream& file) {
//       ovra::rpc::Ranges ranges;
//       if (ranges.Calc(L"bytes=0-499,-100", 1000)) {   // (0, 499), (900, 999); Size() == 600
//           return ranges.CreateRangeStream(file);
//       }
//       return nullptr;
//   }
//
// Ranges keep the order they were added in; overlapping ones stay and each counts.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/process/program_exit_step.h"

namespace ovra {
class IContext;
}

namespace ovra::rpc {

class Ranges {
public:
    // Inclusive first and last byte positions.
    using Range = std::pair<unsigned long, unsigned long>;

    // Whether the call in `context` may answer with byte ranges: only when the context has a
    // value under number key 66, and the request method (key 7) is "GET", or "POST" with
    // "raw_file_result" in the text under key 15; then when the calling thread's task method
    // is its current method, or else when the context has a value under "AllowRange".
    static bool IsAllow(const IContext& context);

    // Appends the pair and adds its length (nothing for a pair whose last lies before its
    // first).
    void AddRange(unsigned long first, unsigned long last);

    // A Range value ("bytes=0-499,500-,-200") for a resource of `size` bytes. False for a
    // value not in that form (including an element whose last lies before its first) and
    // for one whose lengths add up past the largest 64-bit number; the ranges of the
    // elements before the bad one stay. Throws RequestedRangeNotSatisfiable when the
    // elements were well formed but none selects a byte ("-0" selects none); a number too
    // large for 64 bits throws ovra::DeStringifyError.
    bool Calc(const std::wstring& range, unsigned long size);
    // A Content-Range value ("bytes 0-99/1000"): Size() becomes the complete length; the
    // range 0 to complete - 1 adds nothing (the whole resource). False for a value not in
    // that form ("bytes */1000"). Throws ParseError for a range that does not lie within
    // the complete length (last before first, or last not below the complete length) and
    // ovra::DeStringifyError for a number too large for 64 bits.
    bool Calc(const std::wstring& content_range);

    // The sum of the range lengths, or the complete length after a Content-Range.
    unsigned long Size() const { return size_; }
    operator const std::vector<Range>&() const { return ranges_; }
    const std::vector<Range>& List() const { return ranges_; }

    // A new in-memory stream with the selected bytes back to back, in list order. An input
    // that ends early gives what it had.
    std::shared_ptr<std::iostream> CreateRangeStream(std::istream& input) const;

private:
    // AddRange unless the size would pass the largest 64-bit number; false then.
    bool AddWithinLimit(unsigned long first, unsigned long last);

    std::vector<Range> ranges_;
    unsigned long size_ = 0;
};

}  // namespace ovra::rpc
