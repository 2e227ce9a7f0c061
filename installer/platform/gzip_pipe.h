// Inflating a gzip file on a thread of its own, so that reading the archive inside it
// overlaps with decompression, as "tar -xzf" overlaps with its gzip process.
//
//   GzipPipe pipe(file);
//   for (const void* data; (n = pipe.Read(&data)) > 0;) Use(data, n);   // 0: end, -1: error
#pragma once

#include <sys/types.h>

#include <boost/filesystem/path.hpp>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ovra::zenkard {

class GzipPipe {
public:
    // Whether the file begins with the gzip magic bytes.
    static bool IsGzip(const boost::filesystem::path& file);

    explicit GzipPipe(const boost::filesystem::path& file);
    // Stops the inflating thread and waits for it.
    ~GzipPipe();
    GzipPipe(const GzipPipe&) = delete;
    GzipPipe& operator=(const GzipPipe&) = delete;

    // The next piece of inflated data, valid until the next call: its size, 0 at the end of
    // the data (all gzip members), -1 when the file cannot be read or its data is damaged or
    // cut short (see Error).
    ssize_t Read(const void** data);
    const std::string& Error() const { return error_; }

private:
    void Inflate(const boost::filesystem::path& file);
    // Hands a filled piece to the reader and gives `piece` a new one to fill; false when
    // the reader stopped the pipe.
    bool Push(std::vector<char>& piece);
    void Finish(const std::string& error);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::vector<char>> ready_;
    bool finished_ = false;
    bool stopped_ = false;
    std::string error_;
    std::vector<char> current_;
    // Pieces the reader is done with, for the inflating thread to fill again.
    std::vector<std::vector<char>> spare_;
    std::thread thread_;
};

}  // namespace ovra::zenkard
