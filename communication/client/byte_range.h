// Byte ranges of a download: the caller's "Range" request header read and written, and the
// server's "Content-Range" answer parsed.
//
//   using namespace ovra::communication;
//   ByteRange range = ParseRangeHeader(L"bytes=100-199");    // {100, 199}
//   ContentRange got = ParseContentRange(L"bytes 100-199/1000");   // {100, 199, 1000}
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/http/http_headers.h"

namespace ovra::communication {

// `from` and `to` are the first and last byte, both inclusive. `to` -1: to the end of the
// document; `from` -1: the last `to` bytes (the suffix form). {0, -1} is the whole
// document, asked for without any "Range" header.
struct ByteRange {
    int64_t from = 0;
    int64_t to = -1;
    bool operator==(const ByteRange&) const = default;
};

// A "Range" value of the "bytes=" form; anything else (also a number above INT64_MAX)
// reads as the whole document.
ByteRange ParseRangeHeader(const std::wstring& value);
// The range of the first "Range" header of the set.
ByteRange RangeOf(const HttpHeaders& headers);
// The "Range" value asking for the range; empty for the whole document.
std::wstring RangeHeaderValue(ByteRange range);
// Sets (replacing) or, for the whole document, removes the "Range" header; returns the
// value the set held before, if any.
std::optional<std::wstring> SetRangeHeader(HttpHeaders& headers, ByteRange range);

// First byte, last byte and document size of an answer; -1 where the value does not say.
struct ContentRange {
    int64_t first = -1;
    int64_t last = -1;
    int64_t total = -1;
    bool operator==(const ContentRange&) const = default;
    // Whether the range ends at the document's last byte (a known total); free of overflow.
    bool EndsDocument() const { return total > 0 && last == total - 1; }
    // Whether it holds exactly `count` bytes, first to last; free of overflow.
    bool Holds(int64_t count) const {
        return first >= 0 && last >= first && last - first == count - 1;
    }
};

// A value that does not parse, or holds a number above INT64_MAX, gives {-1, -1, -1};
// "bytes 0-99/*" gives {0, 99, -1}.
ContentRange ParseContentRange(const std::wstring& value);

}  // namespace ovra::communication
