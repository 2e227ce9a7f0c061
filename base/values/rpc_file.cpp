/*
 * Keeps a file's content as a shared stream with a declared size, and its attributes beside it.
 * New content goes in through the two-argument SetStream, which resets size, ranges and resource
 * size together. FromBytes, SetData and the input operators fill a new stream first, so copies
 * that share the old one keep their content. GetData and ToBytes read the declared size from
 * position zero, while the output operator copies from the current position to the end.
 */
#include "base/values/rpc_file.h"

#include <algorithm>
#include <istream>
#include <ostream>
#include <sstream>

#include "base/http/content_disposition.h"
#include "base/text/error_log.h"
#include "base/text/exception.h"
#include "base/text/format.h"
#include "base/text/scope_guard.h"
#include "base/values/encoding_stream_filter.h"

namespace ovra {

namespace {

// Reads `size` bytes from the stream's start into `out`; reports a short read. The declared
// size may exceed what the stream holds, so `out` grows with the bytes that arrive, in
// bounded steps, instead of being sized to it at once.
template <class Buffer>
void ReadFileContent(std::istream& stream, unsigned long size, Buffer& out) {
    constexpr unsigned long kStep = 64 * 1024;
    out.clear();
    // A failure flag left by an earlier read would make the seek fail, so the state is cleared
    // first.
    stream.clear();
    stream.seekg(0);
    unsigned long count = 0;
    while (count < size) {
        // For 150000 bytes the steps are 65536, 65536 and 18928.
        const unsigned long step = std::min(size - count, kStep);
        out.resize(count + step);
        stream.read(reinterpret_cast<char*>(out.data()) + count,
                    static_cast<std::streamsize>(step));
        // The count is raised before the failure test so that a partial last step is included: 3
        // bytes present with 10 declared report count=3.
        count += static_cast<unsigned long>(stream.gcount());
        if (stream.fail() || stream.bad()) {
            // Drops the unfilled tail, so the caller's buffer holds just the bytes that arrived
            // when the exception leaves.
            out.resize(count);
            const bool eof = stream.eof();
            detail::ThrowInternalErrorFormat(
                L"RpcFile::GetData: Unable to read content of the RpcFile[size=%1%] from "
                L"stream[eof=%2%, count=%3%] into data buffer",
                size, eof, static_cast<long>(count));
        }
    }
}

// Copies what is left in `source` to `target` through the stream buffer, so that a source
// failing midway ends the copy instead of raising; returns the bytes copied.
unsigned long CopyRemaining(std::streambuf* source, std::ostream& target) {
    unsigned long count = 0;
    if (!source) return count;
    char block[4096];
    for (;;) {
        std::streamsize got = 0;
        // If the source throws, `got` is still 0 and that block is dropped whole; blocks written
        // earlier stay in the target.
        try {
            got = source->sgetn(block, sizeof block);
        } catch (const Exception&) {
            break;
        }
        if (got <= 0) break;
        target.write(block, got);
        count += static_cast<unsigned long>(got);
    }
    return count;
}

}  // namespace

// The stream exists from the start, so a default file can be read or written out without a null
// check.
RpcFile::RpcFile()
    : stream_(std::make_shared<std::stringstream>()),
      contentType_(L"application/octet-stream"),
      contentDisposition_(L"attachment") {}

RpcFile::RpcFile(const RpcFile& other) = default;
// The source keeps its size but loses its stream, so it needs new content before it is read again.
RpcFile::RpcFile(RpcFile&& other) noexcept = default;
RpcFile& RpcFile::operator=(const RpcFile& other) = default;
RpcFile& RpcFile::operator=(RpcFile&& other) noexcept = default;
RpcFile::~RpcFile() = default;

void RpcFile::SetName(std::wstring&& name) {
    name_ = std::move(name);
    if (contentDisposition_.empty()) return;
    // Keep a file name carried by the disposition in step with the file's own.
    ovra::ContentDisposition disposition = ParseContentDispositionChecked(contentDisposition_);
    // A disposition without a file name stays exactly as it was written, since it is not rebuilt
    // from its parsed form.
    if (!disposition.filename) return;
    disposition.filename = name_;
    contentDisposition_ = ToWString(disposition);
}
// The temporary selects the rvalue overload above, the one that also updates the disposition.
void RpcFile::SetName(const std::wstring& name) { SetName(std::wstring(name)); }
void RpcFile::SetName(StringView name) { SetName(name.to_string()); }

void RpcFile::SetId(std::wstring&& id) { id_ = std::move(id); }
void RpcFile::SetId(const std::wstring& id) { id_ = id; }
void RpcFile::SetId(StringView id) { id_ = id.to_string(); }

void RpcFile::SetContentType(std::wstring&& type) { contentType_ = std::move(type); }
void RpcFile::SetContentType(const std::wstring& type) { contentType_ = type; }
void RpcFile::SetContentType(StringView type) { contentType_ = type.to_string(); }

void RpcFile::SetContentDisposition(std::wstring&& disposition) {
    contentDisposition_ = std::move(disposition);
}
void RpcFile::SetContentDisposition(const std::wstring& disposition) {
    contentDisposition_ = disposition;
}
void RpcFile::SetContentDisposition(StringView disposition) {
    contentDisposition_ = disposition.to_string();
}

void RpcFile::SetEtag(std::wstring&& etag) { etag_ = std::move(etag); }
void RpcFile::SetEtag(const std::wstring& etag) { etag_ = etag; }
void RpcFile::SetEtag(StringView etag) { etag_ = etag.to_string(); }

void RpcFile::SetStream(std::shared_ptr<std::istream> stream, unsigned long size) {
    // The check precedes the assignments, so a null stream leaves the old content in place.
    if (!stream) throw Exception(L"Null pointer passed to RpcFile");
    stream_ = std::move(stream);
    size_ = size;
    ranges_.clear();
    resourceSize_ = size;
}

void RpcFile::SetStream(std::shared_ptr<std::istream> stream, unsigned long size,
                        unsigned long resourceSize, const std::vector<Range>& ranges) {
    if (size > resourceSize)
        detail::ThrowInternalError(L"В RpcFile передали данные большего размера чем ресурс.");
    if (!stream) throw Exception(L"Null pointer passed to RpcFile");
    // `ranges` may refer to this file's own list, which the two-argument call clears, so it is
    // copied first.
    std::vector<Range> copy = ranges;
    SetStream(std::move(stream), size);
    // Ranges and resource size must be set after that call, because it resets both.
    ranges_ = std::move(copy);
    resourceSize_ = resourceSize;
}

void RpcFile::GetData(std::vector<unsigned char>& out) const {
    // An empty file does not touch its stream, so position and state stay as they are.
    if (size_ == 0) {
        out.clear();
        return;
    }
    ReadFileContent(*stream_, size_, out);
}

std::vector<unsigned char> RpcFile::Data() const {
    std::vector<unsigned char> out;
    GetData(out);
    return out;
}

void RpcFile::SetData(const std::vector<unsigned char>& bytes) {
    auto stream = std::make_shared<std::stringstream>();
    if (!bytes.empty()) {
        stream->write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        if (stream->fail() || stream->bad())
            detail::ThrowInternalError(
                L"RpcFile::SetData: Unable to write content of vector to RpcFile");
    }
    // The new stream is installed after the write has succeeded, so a failure above keeps the old
    // content.
    SetStream(std::move(stream), bytes.size());
}

std::string RpcFile::ToBytes() const {
    std::istream& stream = *stream_;
    // On a failed stream tellg returns -1, which could not be restored later, so the state is
    // cleared before the position is taken.
    stream.clear();
    const std::streampos position = stream.tellg();
    // The stream is shared with the copies: put it back where it was, also on failure.
    auto restore = CreateScopeExitAction([&] {
        stream.clear();
        stream.seekg(position);
    });
    std::string out;
    if (size_ != 0) ReadFileContent(stream, size_, out);
    return out;
}

void RpcFile::FromBytes(BinaryStringView bytes) {
    auto stream = std::make_shared<std::stringstream>();
    stream->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    SetStream(std::move(stream), bytes.size());
}

std::wstring RpcFile::ToString(Encoding::Type) const {
    return Format(L"Файл размером %1% байт", size_);
}

bool RpcFile::Equal(const RpcFile& other) const {
    return name_ == other.name_ && size_ == other.size_ && stream_ == other.stream_ &&
           id_ == other.id_ && contentType_ == other.contentType_ &&
           contentDisposition_ == other.contentDisposition_ && ranges_ == other.ranges_ &&
           resourceSize_ == other.resourceSize_ && etag_ == other.etag_;
}

std::ostream& operator<<(std::ostream& out, const RpcFile& file) {
    // Neither the declared size nor the stream's flags limit this copy: a size of 4 over "abcdef"
    // at position 0 writes six bytes.
    CopyRemaining(file.Stream()->rdbuf(), out);
    return out;
}

std::istream& operator>>(std::istream& in, RpcFile& file) {
    auto content = std::make_shared<std::stringstream>();
    // The size is what arrived, so a source that fails midway gives a shorter file. Reading
    // through the buffer sets no end or failure flag on `in`.
    const unsigned long count = CopyRemaining(in.rdbuf(), *content);
    file.SetStream(std::move(content), count);
    return in;
}

std::wistream& operator>>(std::wistream& in, RpcFile& file) {
    StrEncoderStreamFilter<Encoding::ASCII, std::wistream> bytes(in);
    auto content = std::make_shared<std::stringstream>();
    const unsigned long count = CopyRemaining(bytes.rdbuf(), *content);
    file.SetStream(std::move(content), count);
    return in;
}

RpcFile DeStringify<RpcFile>::FromString(const BinaryStringView& text) {
    RpcFile file;
    file.FromBytes(text);
    return file;
}

}  // namespace ovra
