/*
 * Decides on the first write whether a response is a raw file or goes to the inner writer. A file
 * written first is copied into file_, and later writes of other values are dropped; a first write
 * of another kind switches to forwarding for good. The state never goes from one of these to the
 * other, so the inner writer gets either the whole sequence or nothing. After writing, the getters
 * describe the kept file, and InitRead followed by repeated ReadFile calls delivers its bytes.
 */
#include "rpc/file_object_writer.h"

#include <istream>

namespace ovra::rpc {

// Not a pure test: the first call before a file is kept also commits the writer to forwarding. It
// must therefore be called only for a real write.
bool FileObjectWriter::Forward() {
    if (state_ == State::FileCaptured) return false;
    state_ = State::Forwarding;
    return true;
}

void FileObjectWriter::WriteElem(long value) {
    if (Forward()) inner_.WriteElem(value);
}

void FileObjectWriter::WriteElem(unsigned long value) {
    if (Forward()) inner_.WriteElem(value);
}

void FileObjectWriter::WriteElem(const StringView& value) {
    if (Forward()) inner_.WriteElem(value);
}

void FileObjectWriter::WriteElemAsIs(const StringView& value) {
    if (Forward()) inner_.WriteElemAsIs(value);
}

void FileObjectWriter::WriteElem(bool value) {
    if (Forward()) inner_.WriteElem(value);
}

void FileObjectWriter::WriteElem(float value, unsigned int digits) {
    if (Forward()) inner_.WriteElem(value, digits);
}

void FileObjectWriter::WriteElem(double value, unsigned int digits) {
    if (Forward()) inner_.WriteElem(value, digits);
}

void FileObjectWriter::WriteElem(const RpcFile& value) {
    // Here the file is part of a larger result, such as an array already opened in the inner
    // writer, and has to appear in its place there.
    if (state_ == State::Forwarding) {
        inner_.WriteElem(value);
        return;
    }
    // The state changes first: a copy that fails leaves the file kept before, if any.
    state_ = State::FileCaptured;
    file_ = std::make_unique<RpcFile>(value);
}

void FileObjectWriter::WriteNullElem() {
    if (Forward()) inner_.WriteNullElem();
}

void FileObjectWriter::WriteElem(const std::istream& value) {
    if (Forward()) inner_.WriteElem(value);
}

// Opening an object counts as a write, so a file inside it is no longer captured. Since the choice
// is final, a forwarded Begin has its End forwarded too, and a dropped one has it dropped.
void FileObjectWriter::BeginWriteObject() {
    if (Forward()) inner_.BeginWriteObject();
}

void FileObjectWriter::EndWriteObject() {
    if (Forward()) inner_.EndWriteObject();
}

void FileObjectWriter::BeginWriteObjectElem(const StringView& name) {
    if (Forward()) inner_.BeginWriteObjectElem(name);
}

void FileObjectWriter::EndWriteObjectElem(const StringView& name) {
    if (Forward()) inner_.EndWriteObjectElem(name);
}

void FileObjectWriter::BeginWriteArray() {
    if (Forward()) inner_.BeginWriteArray();
}

void FileObjectWriter::EndWriteArray() {
    if (Forward()) inner_.EndWriteArray();
}

const std::wstring& FileObjectWriter::FileContentType() const {
    // Static because the method returns a reference, which must stay valid after the call.
    static const std::wstring json = L"application/json; charset=utf-8";
    static const std::wstring binary = L"application/octet-stream";
    if (JsonResponse()) return json;
    // The state is set before the file is copied, so a first copy that throws leaves a captured
    // state without a file. The binary type covers that case.
    return file_ ? file_->ContentType() : binary;
}

std::wstring FileObjectWriter::FileName() const { return file_ ? file_->Name() : L""; }

uint64_t FileObjectWriter::FileSize() const { return file_ ? file_->Size() : 0; }

uint64_t FileObjectWriter::ResourceSize() const { return file_ ? file_->ResourceSize() : 0; }

std::wstring FileObjectWriter::FileContentDisposition() const {
    return file_ ? file_->ContentDisposition() : L"attachment";
}

std::vector<RpcFile::Range> FileObjectWriter::Ranges() const {
    return file_ ? file_->Ranges() : std::vector<RpcFile::Range>();
}

std::wstring FileObjectWriter::Etag() const { return file_ ? file_->Etag() : L""; }

void FileObjectWriter::InitRead() {
    if (!file_ || !file_->Stream()) return;
    std::istream& data = *file_->Stream();
    // A short read sets the fail bit as well as the end bit, and seekg does nothing on a failed
    // stream, so the clearing has to come first.
    data.clear();
    data.seekg(0, std::ios::beg);
}

int64_t FileObjectWriter::ReadFile(char* buffer, int64_t count) {
    if (!file_ || !file_->Stream() || count <= 0) return 0;
    std::istream& data = *file_->Stream();
    if (data.eof()) return 0;
    data.read(buffer, count);
    // The last block may be short: five bytes read by threes return 3, then 2, then 0. When the
    // data ends exactly with a block, the end shows only on the next read, which gets 0 bytes.
    return data.gcount();
}

}  // namespace ovra::rpc
