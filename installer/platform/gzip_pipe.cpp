/*
 * Inflates a gzip file on a worker thread and passes the data to the reading thread through a
 * bounded queue of pieces. The constructor starts Inflate, which fills pieces and queues them with
 * Push until Finish records the end or an error; Read takes them out in order. One mutex and one
 * condition variable cover the queue, the spare pieces and the end flags, and wake both sides.
 */
#include "installer/platform/gzip_pipe.h"

#include <zlib.h>

#include <cstdio>
#include <memory>

namespace ovra::zenkard {
namespace {

constexpr std::size_t kInputSize = 256 * 1024;
constexpr std::size_t kPieceSize = 1024 * 1024;
// Enough pieces in flight to keep both threads busy, few enough to bound memory.
constexpr std::size_t kMaxReady = 8;

// unique_ptr does not call its deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

bool GzipPipe::IsGzip(const boost::filesystem::path& file) {
    std::unique_ptr<std::FILE, FileCloser> in(std::fopen(file.c_str(), "rb"));
    unsigned char magic[2] = {};
    return in && std::fread(magic, 1, 2, in.get()) == 2 && magic[0] == 0x1f && magic[1] == 0x8b;
}

// thread_ is declared last in the class, so the mutex and queue it uses exist before it starts.
// The path is captured by copy because the worker outlives this call.
GzipPipe::GzipPipe(const boost::filesystem::path& file)
    : thread_([this, file] { Inflate(file); }) {}

// The worker looks at stopped_ only in Push, so it may still finish its current piece before the
// join returns.
GzipPipe::~GzipPipe() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopped_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

ssize_t GzipPipe::Read(const void** data) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !ready_.empty() || finished_; });
    // Queued pieces come out before an error is reported, so data inflated ahead of the damage
    // still reaches the reader.
    if (ready_.empty()) return error_.empty() ? 0 : -1;
    // Recycling the previous piece is what ends the validity of the pointer handed out before.
    if (!current_.empty()) spare_.push_back(std::move(current_));
    current_ = std::move(ready_.front());
    ready_.pop_front();
    lock.unlock();
    changed_.notify_all();
    *data = current_.data();
    return static_cast<ssize_t>(current_.size());
}

bool GzipPipe::Push(std::vector<char>& piece) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return ready_.size() < kMaxReady || stopped_; });
    if (stopped_) return false;
    ready_.push_back(std::move(piece));
    // Allocating only when no spare is left keeps the total at ten pieces: eight queued, one being
    // read, one being filled.
    if (spare_.empty()) {
        piece = std::vector<char>(kPieceSize);
    } else {
        piece = std::move(spare_.back());
        spare_.pop_back();
        piece.resize(kPieceSize);
    }
    lock.unlock();
    changed_.notify_all();
    return true;
}

// Each way out of Inflate must come through here, or Read would wait forever. An empty error means
// a normal end or a stopped pipe.
void GzipPipe::Finish(const std::string& error) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        finished_ = true;
        error_ = error;
    }
    changed_.notify_all();
}

void GzipPipe::Inflate(const boost::filesystem::path& file) {
    std::unique_ptr<std::FILE, FileCloser> in(std::fopen(file.c_str(), "rb"));
    if (!in) return Finish("Unable to open " + file.string());
    z_stream stream{};
    // 16 + 15: gzip wrapper, 32 KiB window.
    if (inflateInit2(&stream, 16 + 15) != Z_OK) return Finish("Unable to start gzip decoding");
    std::unique_ptr<z_stream, int (*)(z_stream*)> guard(&stream, inflateEnd);

    std::vector<unsigned char> input(kInputSize);
    std::vector<char> piece(kPieceSize);
    std::size_t filled = 0;
    bool inputEnded = false;
    bool memberEnded = false;
    for (;;) {
        if (stream.avail_in == 0 && !inputEnded) {
            const std::size_t got = std::fread(input.data(), 1, input.size(), in.get());
            if (got < input.size()) {
                if (std::ferror(in.get())) return Finish("Unable to read " + file.string());
                inputEnded = true;
            }
            stream.next_in = input.data();
            stream.avail_in = static_cast<uInt>(got);
        }
        if (stream.avail_in == 0 && inputEnded) {
            // An empty file also ends here, since no member was completed.
            if (!memberEnded) return Finish("Unexpected end of gzip data");
            break;
        }
        if (memberEnded) {
            // Another gzip member may follow the one that ended; anything else after it is
            // padding, which gzip itself ignores too.
            if (stream.next_in[0] != 0x1f) break;
            // The reset keeps the unread input, so decoding goes on at the next member's header.
            inflateReset(&stream);
            memberEnded = false;
        }
        stream.next_out = reinterpret_cast<Bytef*>(piece.data() + filled);
        stream.avail_out = static_cast<uInt>(piece.size() - filled);
        const int result = inflate(&stream, Z_NO_FLUSH);
        filled = piece.size() - stream.avail_out;
        if (result == Z_STREAM_END) {
            // Z_BUF_ERROR only means no progress was possible; the loop then brings more input or
            // room.
            memberEnded = true;
        } else if (result != Z_OK && result != Z_BUF_ERROR) {
            return Finish(std::string("Damaged gzip data: ") + (stream.msg ? stream.msg : "error"));
        }
        if (filled == piece.size()) {
            if (!Push(piece)) return Finish({});
            filled = 0;
        }
    }
    if (filled != 0) {
        // Read reports the vector's size, so the last piece is trimmed to its real data.
        piece.resize(filled);
        if (!Push(piece)) return Finish({});
    }
    Finish({});
}

}  // namespace ovra::zenkard
