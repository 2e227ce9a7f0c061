// The writer placed in front of the writer of a normal response: a result that is a file
// from its very first write is kept and sent as the raw HTTP body; anything else goes to
// the inner writer unchanged.
//
//   void Respond(ovra::IObjectWriter& json, const ovra::RpcFile& result, std::ostream& body) {
//       ovra::rpc::FileObjectWriter writer(json);
//       writer.WriteElem(result);
//       if (writer.JsonResponse()) return;   // `json` got the result: send the JSON
//       writer.InitRead();
//       char buffer[4096];
//       while (int64_t n = writer.ReadFile(buffer, sizeof buffer)) body.write(buffer, n);
//   }
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/serialization/object_writer.h"
#include "base/values/rpc_file.h"

namespace ovra::rpc {

class FileObjectWriter : public IObjectWriter {
public:
    // `inner` must outlive this writer.
    explicit FileObjectWriter(IObjectWriter& inner) : inner_(inner) {}

    using IObjectWriter::WriteElem;
    void WriteElem(long value) override;
    void WriteElem(unsigned long value) override;
    void WriteElem(const StringView& value) override;
    void WriteElemAsIs(const StringView& value) override;
    void WriteElem(bool value) override;
    void WriteElem(float value, unsigned int digits) override;
    void WriteElem(double value, unsigned int digits) override;
    // Kept (a copy sharing the data stream) when nothing else has been written; a later
    // file replaces it. After any other value it goes to the inner writer.
    void WriteElem(const RpcFile& value) override;
    void WriteNullElem() override;
    void WriteElem(const std::istream& value) override;
    void BeginWriteObject() override;
    void EndWriteObject() override;
    void BeginWriteObjectElem(const StringView& name) override;
    void EndWriteObjectElem(const StringView& name) override;
    void BeginWriteArray() override;
    void EndWriteArray() override;
    int ProtocolVersion() const override { return protocol_; }

    void SetProtocolVersion(int protocol) { protocol_ = protocol; }

    // False once a file has been kept: the response is that file's bytes.
    bool JsonResponse() const { return state_ != State::FileCaptured; }
    // "application/json; charset=utf-8" for a JSON response; else the file's content type.
    const std::wstring& FileContentType() const;
    std::wstring FileName() const;
    uint64_t FileSize() const;
    uint64_t ResourceSize() const;
    // "attachment" without a file.
    std::wstring FileContentDisposition() const;
    std::vector<RpcFile::Range> Ranges() const;
    std::wstring Etag() const;
    // Rewinds the file's data stream to its start (its error state cleared).
    void InitRead();
    // Up to `count` bytes from where the data stream stands; 0 at its end or without a file.
    int64_t ReadFile(char* buffer, int64_t count);

private:
    enum class State { NothingWritten, Forwarding, FileCaptured };

    // Whether the write goes on to the inner writer; it is dropped after a kept file.
    bool Forward();

    std::unique_ptr<RpcFile> file_;
    IObjectWriter& inner_;
    int protocol_ = 1;
    State state_ = State::NothingWritten;
};

}  // namespace ovra::rpc
