// JSON-multipart bodies written: the JSON text of the message with {"href": "<id>"} in place
// of every binary value and file content, then one part per such value and the closing
// delimiter. The caller writes the first delimiter and the headers of the JSON part:
//
//   const std::string boundary = "9f86d081884c7d659a2feaa0c55ad015";  // long and random
//   std::stringstream out;
//   out << "--" << boundary << "\r\nContent-Disposition: form-data; name=\"Запрос\"\r\n\r\n";
//   ovra::rpc::JsonMultipartObjectWriter writer(out, ovra::Encoding::UTF8);
//   writer.SetBoundary(boundary);
//   ovra::RpcFile file;
//   file.FromBytes("abc");
//   writer.BeginWriteObject();
//   writer.BeginWriteObjectElem(L"file");
//   writer.WriteElem(file);   // "Данные": {"href": "1"}; the bytes go to the part "1"
//   writer.EndWriteObjectElem(L"file");
//   writer.EndWriteObject();
//   writer.WriteParts();
//
// A body that holds its delimiter ("--" and the boundary, ASCII case ignored) anywhere but
// in its delimiter lines cannot be read back: the writer refuses such a text or part with
// ovra::Exception naming it, so a caller picks a boundary no content is likely to hold.
#pragma once

#include <iosfwd>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/values/rpc_file.h"
#include "rpc/json_object_writer.h"

namespace ovra::rpc {

namespace detail {
class DelimiterMatcher;
}  // namespace detail

class JsonMultipartObjectWriter : public JsonObjectWriter {
public:
    // One body part: its id (the part name) and its bytes.
    class IPart {
    public:
        virtual ~IPart() = default;
        virtual std::wstring GetId() const = 0;
        // Writes all bytes of the part; a failure state that the copy sets on `out` is
        // cleared, so an empty part leaves the stream usable.
        virtual void WriteToStream(std::ostream& out) = 0;
    };

    // A copy of a binary value's bytes, taken from the source stream's start.
    class StreamPart : public IPart {
    public:
        StreamPart(const std::wstring& id, std::istream& data);
        std::wstring GetId() const override { return id_; }
        void WriteToStream(std::ostream& out) override;

    private:
        std::wstring id_;
        std::stringstream data_;
    };

    // A file whose data stream is shared with the file written; written from its start,
    // whatever its size and ranges say.
    class FilePart : public IPart {
    public:
        FilePart(const std::wstring& id, const RpcFile& file) : id_(id), file_(file) {}
        std::wstring GetId() const override { return id_; }
        const RpcFile& File() const { return file_; }
        void WriteToStream(std::ostream& out) override;

    private:
        std::wstring id_;
        RpcFile file_;
    };

    JsonMultipartObjectWriter(std::ostream& out, Encoding::Type encoding);
    ~JsonMultipartObjectWriter() override;

    // Before the first write: the texts of the JSON are checked against it as they come.
    void SetBoundary(const std::string& boundary);

    using JsonObjectWriter::WriteElem;
    // Texts and member names as JsonObjectWriter writes them; one that holds the delimiter
    // throws ovra::Exception.
    void WriteElem(const StringView& value) override;
    void WriteElemAsIs(const StringView& value) override;
    void BeginWriteObjectElem(const StringView& name) override;
    // A file object with "ИмяФайла" and "Ид" when not empty and "Данные": {"href": id}.
    void WriteElem(const RpcFile& value) override;
    // {"href": id}; the bytes become a part of their own.
    void WriteElem(const std::istream& value) override;
    // Also releases the parts, so that ids start from 1 again.
    void DiscardBuffer() override;

    // The parts and the closing delimiter, straight to the byte stream; call it once the
    // outermost container has been ended (the JSON text is then written out). The parts are
    // kept. A part whose bytes hold the delimiter throws ovra::Exception naming the part;
    // the body is then cut before the delimiter's last byte and must be dropped.
    void WriteParts();

    const std::vector<std::shared_ptr<IPart>>& Parts() const { return parts_; }

private:
    // The id the next part gets: its position from 1, in decimal.
    std::wstring NextId() const;
    void WriteReference(const std::wstring& id);
    // Throws when the JSON text would hold the delimiter.
    void CheckText(const StringView& text);

    std::string boundary_;
    std::vector<std::shared_ptr<IPart>> parts_;
    // For the boundary set; none before.
    std::unique_ptr<detail::DelimiterMatcher> delimiter_;
};

}  // namespace ovra::rpc
