// ovra::RpcFile, the file value that remote methods take and return and file fields store:
// a content stream with its size, the file's name and id, its HTTP attributes (content
// type, content disposition, entity tag) and, for partial transfers, the byte ranges of
// the whole resource that the content covers.
//
//   ovra::RpcFile file;
//   file.SetName(L"report.txt");
//   file.FromBytes("abc");
//   std::string bytes = file.ToBytes();  // "abc"
//
// Copies share the stream (the same object, position and state) and copy everything else,
// so a value and its copies must not be read from several threads at once.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/text/destringify.h"
#include "base/text/encoding.h"
#include "base/text/string_view.h"

namespace ovra {

class RpcFile {
public:
    // A byte range (first, last) of the resource.
    using Range = std::pair<unsigned long, unsigned long>;

    // Empty content in a new string stream, "application/octet-stream", "attachment".
    RpcFile();
    RpcFile(const RpcFile& other);
    RpcFile(RpcFile&& other) noexcept;
    RpcFile& operator=(const RpcFile& other);
    RpcFile& operator=(RpcFile&& other) noexcept;
    ~RpcFile();

    // Each setter takes the text in four forms; a C string is read up to its NUL.
    // SetName also replaces the file name in the content disposition when that carries one. A
    // disposition that does not parse raises ovra::DeStringifyError; the name is then
    // stored and the disposition unchanged.
    void SetName(std::wstring&& name);
    void SetName(const std::wstring& name);
    void SetName(StringView name);
    void SetName(const wchar_t* name) { SetName(StringView(name)); }
    void SetId(std::wstring&& id);
    void SetId(const std::wstring& id);
    void SetId(StringView id);
    void SetId(const wchar_t* id) { SetId(StringView(id)); }
    void SetContentType(std::wstring&& type);
    void SetContentType(const std::wstring& type);
    void SetContentType(StringView type);
    void SetContentType(const wchar_t* type) { SetContentType(StringView(type)); }
    void SetContentDisposition(std::wstring&& disposition);
    void SetContentDisposition(const std::wstring& disposition);
    void SetContentDisposition(StringView disposition);
    void SetContentDisposition(const wchar_t* disposition) {
        SetContentDisposition(StringView(disposition));
    }
    void SetEtag(std::wstring&& etag);
    void SetEtag(const std::wstring& etag);
    void SetEtag(StringView etag);
    void SetEtag(const wchar_t* etag) { SetEtag(StringView(etag)); }

    // The content is `size` bytes from the stream's position 0; no ranges, resource size =
    // size. Throws ovra::Exception "Null pointer passed to RpcFile" for a null stream.
    void SetStream(std::shared_ptr<std::istream> stream, unsigned long size);
    // Partial content: `size` bytes covering `ranges` of a resource of `resourceSize` bytes.
    // A size above the resource size is an internal error and changes nothing.
    void SetStream(std::shared_ptr<std::istream> stream, unsigned long size,
                   unsigned long resourceSize, const std::vector<Range>& ranges);

    // Reads the content into `out`, leaving the stream after the bytes read. A stream that
    // holds fewer than Size() bytes is an internal error.
    void GetData(std::vector<unsigned char>& out) const;
    std::vector<unsigned char> Data() const;
    // The content becomes a copy of the bytes; ranges cleared, resource size = size.
    void SetData(const std::vector<unsigned char>& bytes);
    // The content; the stream's read position is restored afterwards.
    std::string ToBytes() const;
    // The content becomes a copy of the bytes in a new stream; ranges cleared, resource size
    // = size. Name, id, content type, disposition and etag are kept.
    void FromBytes(BinaryStringView bytes);

    // "Файл размером <size> байт"; the code page is not used.
    std::wstring ToString(Encoding::Type encoding = Encoding::FileSystem) const;

    // Every attribute equal and the very same stream object; content is never compared.
    bool Equal(const RpcFile& other) const;

    const std::wstring& Name() const { return name_; }
    unsigned long Size() const { return size_; }
    const std::shared_ptr<std::istream>& Stream() const { return stream_; }
    const std::wstring& Id() const { return id_; }
    const std::wstring& ContentType() const { return contentType_; }
    const std::wstring& ContentDisposition() const { return contentDisposition_; }
    const std::vector<Range>& Ranges() const { return ranges_; }
    unsigned long ResourceSize() const { return resourceSize_; }
    const std::wstring& Etag() const { return etag_; }

private:
    std::wstring name_;
    unsigned long size_ = 0;
    std::shared_ptr<std::istream> stream_;
    std::wstring id_;
    std::wstring contentType_;
    std::wstring contentDisposition_;
    std::vector<Range> ranges_;
    unsigned long resourceSize_ = 0;
    std::wstring etag_;
};

// Copies the content from the stream's current read position to its end.
std::ostream& operator<<(std::ostream& out, const RpcFile& file);
// The rest of `in` becomes the content of the file.
std::istream& operator>>(std::istream& in, RpcFile& file);
// The same, each wide character becoming one byte. A block of input holding a character
// above U+007F ends the content before that block, without an error.
std::wistream& operator>>(std::wistream& in, RpcFile& file);

// The bytes are the content.
template <>
struct DeStringify<RpcFile> {
    static RpcFile FromString(const BinaryStringView& text);
};

}  // namespace ovra
