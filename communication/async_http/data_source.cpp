/*
 * Feeds a request body to a transfer that pulls it piece by piece, from a stream or from chunks
 * that may still be arriving. The stream source measures its length on construction, then reads
 * straight through. The chunked source keeps an offset into the current chunk, so one read never
 * crosses a chunk boundary.
 */
#include "communication/async_http/data_source.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "communication/async_http/body_data_writer.h"

namespace ovra::communication::async_http {

StreamDataSource::StreamDataSource(std::unique_ptr<std::istream> stream)
    : ownedStream_(std::move(stream)), stream_(ownedStream_.get()) {
    Measure();
}

StreamDataSource::StreamDataSource(std::istream& stream) : stream_(&stream) { Measure(); }

void StreamDataSource::Measure() {
    // With failbit left over, seekg does nothing and tellg gives -1. The second clear is for a
    // stream that cannot seek: it sets failbit here and counts as size 0.
    stream_->clear();
    stream_->seekg(0, std::ios_base::end);
    const std::streamoff end = stream_->tellg();
    size_ = end < 0 ? 0 : static_cast<std::size_t>(end);
    stream_->clear();
    stream_->seekg(0, std::ios_base::beg);
}

IDataSource::ReadResult StreamDataSource::Read(char* buffer, std::size_t size) {
    if (!stream_ || stream_->bad()) return {Failed, 0};
    stream_->read(buffer, static_cast<std::streamsize>(size));
    // Only badbit is an error: a short read at the end sets eofbit and failbit, yet its gcount
    // bytes are valid.
    if (stream_->bad()) return {Failed, 0};
    return {Ok, static_cast<std::size_t>(stream_->gcount())};
}

bool StreamDataSource::Seek(std::int64_t, int) {
    stream_->clear();
    stream_->seekg(0, std::ios_base::beg);
    if (stream_->fail()) {
        stream_->clear();
        return false;
    }
    return true;
}

BodyDataSource::BodyDataSource(BodyData body) : body_(std::move(body)) {}

bool BodyDataSource::HasFirstChunk() {
    if (!hasFirstChunk_) hasFirstChunk_ = !AwaitsFirstChunk(body_);
    return hasFirstChunk_;
}

IDataSource::ReadResult BodyDataSource::Read(char* buffer, std::size_t size) {
    if (!HasFirstChunk()) return {NotReady, 0};
    // A failed body is never sent as if it were whole, the first chunk included.
    if (body_.Producer()->CurrentChunk().GetStatus() != BodyDataChunk::Ok) return {Failed, 0};
    BinaryStringView chunk = body_.CurrentChunk();
    if (offset_ == chunk.size()) {
        // Tested before readiness, so a used-up last chunk reports the end instead of a wait.
        if (body_.IsCurrentChunkTheLast()) return {Ok, 0};
        if (!body_.IsReady()) return {NotReady, 0};
        if (body_.GetNextChunk() != BodyDataChunk::Ok) return {Failed, 0};
        chunk = body_.CurrentChunk();
        offset_ = 0;
    }
    // With a 4-byte chunk and size 3, the first call copies 3 bytes and the second copies 1, which
    // uses up the chunk.
    const std::size_t n = std::min<std::size_t>(chunk.size() - offset_, size);
    if (n != 0) std::memcpy(buffer, chunk.data() + offset_, n);
    offset_ += n;
    // The producer prepares the next chunk while this one travels.
    if (offset_ == chunk.size() && !body_.IsCurrentChunkTheLast()) body_.RequestNextChunk();
    return {Ok, n};
}

std::optional<std::size_t> BodyDataSource::TotalSize() {
    const boost::optional<uint64_t> size = body_.TotalSize();
    if (!size) return std::nullopt;
    return static_cast<std::size_t>(*size);
}

std::size_t BodyDataSource::AvailableSize() {
    return HasFirstChunk() ? body_.CurrentChunk().size() : 0;
}

void BodyDataSource::SetDataAvailableCallback(std::function<void()> callback) {
    body_.AddOnReadyCallback(std::move(callback));
}

}  // namespace ovra::communication::async_http
