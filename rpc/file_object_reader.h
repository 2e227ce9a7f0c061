// A raw file response read back as an object tree whose only value is one file:
//
//   #include "base/values/rpc_file.h"
//   ovra::RpcFile Load(const ovra::HttpHeaders& headers, std::shared_ptr<std::istream> body) {
//       std::unique_ptr<ovra::IObjectReader> reader(ovra::rpc::FileParseResponse(headers, body));
//       ovra::RpcFile file;
//       reader->Read(file);   // name, ETag, content type, disposition, size and ranges
//       return file;
//   }
//
// Every other read of the reader throws ovra::rpc::InvalidParams.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/serialization/object_reader.h"

namespace ovra {
class HttpHeaders;
}

namespace ovra::rpc {

class FileObjectReader : public IObjectReader {
public:
    // Inclusive first and last byte positions in the whole resource.
    using Range = std::pair<uint64_t, uint64_t>;

    // Size: `size` when given, else the length of `body` (measured, the stream is left at
    // its start), else 0.
    FileObjectReader(std::wstring name, std::optional<uint64_t> size,
                     std::shared_ptr<std::istream> body, std::wstring etag,
                     std::optional<std::wstring> contentType,
                     std::optional<std::wstring> contentDisposition);
    // Partial content of a resource of `completeLength` bytes. An empty list means the whole
    // resource; without a given size the size is then the complete length.
    FileObjectReader(std::wstring name, std::optional<uint64_t> size, std::vector<Range> ranges,
                     uint64_t completeLength, std::shared_ptr<std::istream> body, std::wstring etag,
                     std::optional<std::wstring> contentType,
                     std::optional<std::wstring> contentDisposition);

    int Type() const override { return Scalar; }
    int ScalarType() const override { return File; }
    void Read(std::wstring& value) const override;
    void Read(long& value) const override;
    void Read(unsigned long& value) const override;
    void Read(double& value) const override;
    void Read(bool& value) const override;
    void Read(std::ostream& value) const override;
    // Name and ETag always; content type and disposition only when the response had them;
    // the body stream (shared) with the size and, when present, the ranges.
    void Read(RpcFile& value) const override;
    void ReadString(std::wstring& value) const override;
    bool HasMember(const StringView&) const override { return false; }
    bool HasChildItem(unsigned long) const override { return false; }
    int ProtocolVersion() const override { return 1; }
    // Shares the body stream.
    std::unique_ptr<IObjectReader> Clone() const override;
    void DoIterateObject(const MemberFunction& function) const override;
    void DoIterateArray(const ItemFunction& function) const override;
    void DoApplyTo(const StringView& name, const ItemFunction& function) const override;
    void DoApplyTo(unsigned long index, const ItemFunction& function) const override;
    std::unique_ptr<IObjectReader> DoGetMember(const StringView& name) const override;

    const std::wstring& Name() const { return name_; }
    uint64_t Size() const { return size_; }
    const std::optional<std::vector<Range>>& Ranges() const { return ranges_; }
    uint64_t CompleteLength() const { return completeLength_; }

private:
    std::shared_ptr<std::istream> body_;
    std::wstring name_;
    std::optional<std::vector<Range>> ranges_;
    uint64_t completeLength_ = 0;
    uint64_t size_ = 0;
    std::wstring etag_;
    std::optional<std::wstring> contentType_;
    std::optional<std::wstring> contentDisposition_;
};

// A reader of the response body as a file; the body is not read, only measured when no
// Content-Length or whole-resource Content-Range gives the size. The file name comes from
// Content-Disposition ("filename", else "filename*" in UTF-8 percent form), reduced to a
// plain name. A Content-Range that parses makes a ranged reader; one that does not is
// ignored. Throws ParseError for a Content-Range outside its complete length or whose
// length differs from the body's (the Content-Length, else the measured body), so that a
// body is never placed at the wrong offset; ovra::DeStringifyError for a range number above
// 64 bits and the decoding error for a "filename*" that is no UTF-8. The caller owns the
// reader.
FileObjectReader* FileParseResponse(const HttpHeaders& headers, std::shared_ptr<std::istream> body);

}  // namespace ovra::rpc
