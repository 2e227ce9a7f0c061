/*
 * Turns the events of an IDataConsumer into the content of an RpcFile. The factory creates a
 * converter for a parameter that offers an RpcFile, and the converter hands out its consumer when
 * asked for writing. The consumer expects one OnBegin, then blocks and file chunks, then one
 * OnEnd; an event out of this order marks it failed for good. Restoring the parameter calls
 * Deliver, which gives the file its stream and size or throws.
 */
#include "base/funclist/file_data_consumer.h"

#include <algorithm>
#include <boost/iostreams/device/file.hpp>
#include <boost/iostreams/restrict.hpp>
#include <boost/iostreams/stream.hpp>
#include <istream>
#include <ostream>

#include "base/files/tmp_file_stream_device.h"
#include "base/funclist/data_consumer.h"
#include "base/http/file_chunk.h"
#include "base/http/http_headers.h"
#include "base/values/rpc_file.h"

namespace ovra {
namespace {

using TmpStream = boost::iostreams::stream<TmpFileStreamDevice>;
// A byte range of a file whose position 0 is the range's first byte: an RpcFile reads its
// content from position 0.
using ChunkStream =
    boost::iostreams::stream<boost::iostreams::restriction<boost::iostreams::file_source>>;

// Moves up to `count` bytes in pieces of at most 1024; writes only what was read.
void CopyBytes(std::istream& from, std::ostream& to, int64_t count) {
    char buffer[1024];
    while (count > 0) {
        // A short read still reports its bytes through gcount, so the tail is kept: 2500 bytes
        // move as 1024, 1024 and 452. A read that yields nothing ends the loop early.
        from.read(buffer, static_cast<std::streamsize>(std::min<int64_t>(count, sizeof buffer)));
        const std::streamsize got = from.gcount();
        if (got <= 0) break;
        to.write(buffer, got);
        count -= got;
    }
}

class FileDataConsumer : public IDataConsumer {
public:
    void SetFile(RpcFile* file) { file_ = file; }

    void OnProgress(uint64_t, uint64_t) override {}
    void OnRestart() override {}

    // Refuses a second begin, an empty status and one starting with 4 or 5, returning before the
    // headers reach the file. Otherwise the file is described at once, not on delivery; a missing
    // type or ETag leaves the file's own value.
    void OnBegin(const HttpHeaders& headers, const void*, const StringView& status) override {
        if (started_ || status.empty() || status.data()[0] == L'4' || status.data()[0] == L'5') {
            failed_ = true;
            return;
        }
        started_ = true;
        const auto disposition = headers.TryGet(L"Content-Disposition");
        file_->SetContentDisposition(disposition ? *disposition : StringView(L"inline"));
        if (const auto type = headers.ContentType()) file_->SetContentType(*type);
        if (const auto etag = headers.TryGet(L"ETag")) file_->SetEtag(*etag);
    }

    void OnData(const char* data, uint64_t size) override {
        if (!Receiving()) return;
        total_ += size;
        Temporary();
        // Bytes of an earlier chunk must reach the temporary file before this block: chunk "01"
        // followed by "xyz" gives "01xyz". Temporary comes before the flush because the flush
        // writes to that stream.
        FlushPending();
        temporary_->write(data, static_cast<std::streamsize>(size));
    }

    void OnFileChunk(const FileChunk& chunk) override {
        if (!Receiving()) return;
        auto stream = std::make_shared<ChunkStream>(boost::iostreams::restrict(
            boost::iostreams::file_source(chunk.Name(), std::ios::binary), chunk.Offset(),
            chunk.Size()));
        total_ += static_cast<uint64_t>(chunk.Size());
        // The first chunk is only remembered as a range of its own file. A second one forces both
        // into the temporary file, in order of arrival; once that file exists, later chunks are
        // copied straight in.
        if (pending_) {
            Temporary();
            FlushPending();
            CopyBytes(*stream, *temporary_, chunk.Size());
        } else if (!temporary_) {
            pending_ = std::move(stream);
            pendingCount_ = chunk.Size();
        } else {
            CopyBytes(*stream, *temporary_, chunk.Size());
        }
    }

    void OnEnd() override {
        if (started_ && !failed_ && !done_)
            done_ = true;
        else
            failed_ = true;
    }

    void OnFail() override { failed_ = true; }

    // A range still pending is the whole content and is handed over uncopied. With no content at
    // all, Temporary creates an empty stream, so the file gets size 0 rather than an error.
    void Deliver() {
        if (!done_ || failed_) throw Exception(L"IDataConsumer не сформировал файл!");
        if (pending_) return file_->SetStream(pending_, total_);
        Temporary();
        // Pushes buffered bytes out to the device before the file gets the stream.
        temporary_->flush();
        file_->SetStream(temporary_, total_);
    }

private:
    // Not a plain query: an event before OnBegin or after OnEnd sets failed_, so a later correct
    // sequence cannot make Deliver succeed.
    bool Receiving() {
        if (started_ && !failed_ && !done_) return true;
        failed_ = true;
        return false;
    }
    void Temporary() {
        if (!temporary_) temporary_ = std::make_shared<TmpStream>(TmpFileStreamDevice());
    }
    void FlushPending() {
        if (!pending_) return;
        CopyBytes(*pending_, *temporary_, pendingCount_);
        pending_.reset();
        pendingCount_ = 0;
    }

    // Not owned. SetFile must run before OnBegin, which uses the pointer unchecked.
    RpcFile* file_ = nullptr;
    bool done_ = false;
    bool failed_ = false;
    bool started_ = false;
    uint64_t total_ = 0;
    int64_t pendingCount_ = 0;
    std::shared_ptr<TmpStream> temporary_;
    std::shared_ptr<ChunkStream> pending_;
};

class RpcFileConverter : public detail::AbstractDynamicConverter {
public:
    void WriteBack(detail::IParam&) override { consumer_.Deliver(); }
    void* TryConvert(detail::IParam& param, bool forWriting) override {
        if (!forWriting) return nullptr;
        auto* file = static_cast<RpcFile*>(param.TryCastTo(TypeIndex(typeid(RpcFile))));
        if (!file) return nullptr;
        consumer_.SetFile(file);
        // The caller casts the void pointer back to IDataConsumer*, so it must be made from
        // exactly that type. It points into this converter and is valid only as long as the
        // converter lives.
        return static_cast<IDataConsumer*>(&consumer_);
    }

private:
    FileDataConsumer consumer_;
};

class DataConsumerConverterFactory : public detail::DynamicConverterFactory {
public:
    std::unique_ptr<detail::AbstractDynamicConverter> CreateConverter(
        detail::IParam& param) const override {
        if (!param.CanBeCastedTo(TypeIndex(typeid(RpcFile)))) return nullptr;
        return std::make_unique<RpcFileConverter>();
    }
};

}  // namespace

namespace detail {

std::unique_ptr<DynamicConverterFactory> MakeDataConsumerConverterFactory() {
    return std::make_unique<DataConsumerConverterFactory>();
}

}  // namespace detail
}  // namespace ovra
