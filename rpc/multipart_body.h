// Library-internal: the split form of a JSON-multipart body. Parts are views into the
// caller's copy of the body; only the part named "Запрос" is decoded, into a MemoryBuffer.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/text/string_view.h"
#include "rpc/memory_buffer.h"

namespace ovra::rpc::detail {

// Finds a delimiter ("--" and the boundary) in bytes given one at a time, ASCII case
// ignored, as the reader of a body matches it. It never steps back (Knuth-Morris-Pratt), so
// it serves a whole body and a stream read in pieces alike.
class DelimiterMatcher {
public:
    explicit DelimiterMatcher(std::string delimiter);

    std::size_t Size() const { return delimiter_.size(); }
    // True when `c` completes the delimiter; the search goes on from there. A delimiter of
    // no bytes never matches here.
    bool Feed(char c) {
        if (delimiter_.empty()) return false;
        c = LowerAscii(c);
        while (matched_ > 0 && c != delimiter_[matched_]) matched_ = fallback_[matched_ - 1];
        if (c == delimiter_[matched_]) ++matched_;
        if (matched_ < delimiter_.size()) return false;
        matched_ = fallback_[matched_ - 1];
        return true;
    }
    // Forgets the bytes given so far.
    void Reset() { matched_ = 0; }

    static char LowerAscii(char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }

private:
    std::string delimiter_;  // ASCII lower case
    // For each length of a partial match, the length of the delimiter's longest proper
    // prefix that ends the matched text.
    std::vector<std::size_t> fallback_;
    std::size_t matched_ = 0;
};

struct MultipartPart {
    // Whole header lines, without their CRLF.
    std::vector<std::string_view> headers;
    std::string_view data;
    std::wstring name;
    std::wstring fileName;

    // The first header line that contains the name, ASCII case ignored; empty when none.
    std::string_view FindHeader(std::string_view name) const;
};

class MultipartBody {
public:
    // `body` must outlive this object; `delimiter` is "--" followed by the boundary, matched
    // with ASCII case ignored in time linear in the body's length.
    MultipartBody(std::string_view body, std::string delimiter);

    // Splits the body and decodes the JSON part; false with Error() set when the body is not
    // in the form. Invalid bytes in a decoded text throw ovra::EncodeException.
    bool Parse();
    const std::wstring& Error() const { return error_; }

    // The wide, NUL-terminated JSON text after a successful Parse.
    MemoryBuffer& JsonBuffer() { return *json_; }
    const MultipartPart* FindPart(StringView name) const;

private:
    bool Fail(const wchar_t* message);
    std::size_t FindDelimiter(std::size_t from);
    bool ReadPart(std::string_view segment, MultipartPart& part);
    void DecodeNames(MultipartPart& part);

    DelimiterMatcher delimiter_;
    std::unique_ptr<MemoryBuffer> json_;
    std::string_view body_;
    std::vector<MultipartPart> parts_;
    std::wstring error_;
    bool hasRequest_ = false;
};

}  // namespace ovra::rpc::detail
