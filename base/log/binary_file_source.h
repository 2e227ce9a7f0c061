// ovra::log::BinaryFileSource: takes a finished binary log package (see binary_file_sink.h),
// reads its records, and deletes the file when destroyed.
//
//   void Forward(const boost::filesystem::path& folder) {
//       while (auto source = ovra::log::BinaryFileSource::OpenFreeInFolder(folder)) {
//           for (auto& record : source->ReadAll()) ovra::log::Submit(std::move(record));
//       }   // each package is gone once its source is
//   }
//
// A source holds its package's lock from construction to destruction, so a package is
// never taken by two sources, nor while a sink still writes it.
#pragma once

#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

#include "base/log/log_record.h"
#include "base/process/named_mutex.h"

namespace ovra::log {

class BinaryFileSource {
public:
    // A source for a package of the folder that nobody holds, chosen under the folder's
    // lock; empty when there is none. Throws ovra::Exception when the folder's lock cannot
    // be made or another process keeps it beyond 30 s.
    static std::unique_ptr<BinaryFileSource> OpenFreeInFolder(boost::filesystem::path folder);

    // Takes the package's lock without waiting and, only when it got it, opens the file.
    explicit BinaryFileSource(boost::filesystem::path file);
    // Deletes the file when it was opened (errors ignored), then releases the lock.
    ~BinaryFileSource();
    BinaryFileSource(const BinaryFileSource&) = delete;
    BinaryFileSource& operator=(const BinaryFileSource&) = delete;

    bool IsValid() const { return stream_.is_open(); }
    // The next record, or an empty record at the end of the package. A frame whose record
    // does not decode is reported and skipped: the reading goes on at the next frame. A
    // frame length of 0, beyond 10 MiB or beyond the file's end leaves no frame boundary to
    // trust: the damage is reported and the reading goes on at the next place where a whole
    // frame with a decodable record stands.
    LogRecord ReadNext();
    // Every remaining record; at most n of them.
    std::vector<LogRecord> ReadAll();
    std::vector<LogRecord> Read(unsigned long n);
    const boost::filesystem::path& Path() const { return path_; }

private:
    // The first record of a whole frame from the offset on; the stream is left behind it.
    LogRecord Resynchronize(uint64_t from);

    std::optional<NamedMutex> lock_;
    std::ifstream stream_;
    boost::filesystem::path path_;
    uint64_t size_ = 0;
};

// Deletes up to n packages of the folder that nobody holds (all of them without n). Throws
// ovra::Exception when the folder's lock cannot be made or had within 30 s.
void DeleteBinaryPackages(boost::filesystem::path folder, unsigned long n);
void DeleteBinaryPackages(boost::filesystem::path folder);

}  // namespace ovra::log
