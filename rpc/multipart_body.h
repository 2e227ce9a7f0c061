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
    std::size_t FindDelimiter(std::size_t from) const;
    bool ReadPart(std::string_view segment, MultipartPart& part);
    void DecodeNames(MultipartPart& part);

    std::string delimiter_;  // ASCII lower case
    // For each length of a partial match, the length of the delimiter's longest proper
    // prefix that ends the matched text.
    std::vector<std::size_t> fallback_;
    std::unique_ptr<MemoryBuffer> json_;
    std::string_view body_;
    std::vector<MultipartPart> parts_;
    std::wstring error_;
    bool hasRequest_ = false;
};

}  // namespace ovra::rpc::detail
