// ovra::log::BinaryFileSink: writes log records into a binary log package, a ".logpack2"
// file of frames (a uint64 little-endian length, then one record in its binary form) that
// another component, possibly another process, later takes with BinaryFileSource.
//
//   #include "base/log/pipeline.h"
//   ovra::log::Pipeline pipeline;
//   boost::filesystem::path folder = "/var/tmp/ovra-packages";
//   auto sink = ovra::log::BinaryFileSink::CreateNewInFolder(folder);
//   if (sink->IsValid()) pipeline.PushBack(std::move(sink));
//
// While a sink lives it holds its package's lock, so no source takes the package and no
// clean-up deletes it; the package is complete once the sink is destroyed. Locks belong to
// the folder itself (its device and inode), so every path to it meets the same locks, and
// they are removed when released.
#pragma once

#include <boost/filesystem/path.hpp>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>

#include "base/datetime/date_time_delta.h"
#include "base/log/fork_held_log_locks.h"
#include "base/log/sink.h"
#include "base/process/named_mutex.h"

namespace ovra::log {

class BinaryFileSink : public Sink {
public:
    // A sink for a new, uniquely named package in the folder (created when missing), chosen
    // under the folder's lock. Returned also when its file could not be locked or opened:
    // check IsValid. Throws ovra::Exception when the folder's lock cannot be made or another
    // process keeps it longer than `wait` (30 s without one).
    static std::unique_ptr<BinaryFileSink> CreateNewInFolder(boost::filesystem::path folder);
    static std::unique_ptr<BinaryFileSink> CreateNewInFolder(boost::filesystem::path folder,
                                                             std::chrono::milliseconds wait);
    // Deletes up to `count` packages whose names state a creation at least `age` ago and
    // that nobody writes or reads. True when at least one was deleted; false at once for a
    // non-positive age or a count of 0. Throws ovra::Exception when the folder's lock
    // cannot be made or had within 30 s.
    static bool DeleteOldInFolder(boost::filesystem::path folder, DateTimeDelta age,
                                  unsigned long count);

    // Takes the package's lock without waiting and, only when it got it, opens the file for
    // writing (truncating an existing one).
    explicit BinaryFileSink(boost::filesystem::path file);
    // Closes the file, writing out what is buffered, then releases the lock. The file stays.
    ~BinaryFileSink() override;

    // Append one frame; a record that cannot be encoded or written, or whose encoding is
    // longer than a reader accepts (10 MiB), is dropped silently.
    void Send(const LogRecord& record) override;
    void Send(LogRecord&& record) override;

    // The file is open and its stream has not failed.
    bool IsValid() const;
    const boost::filesystem::path& Path() const { return path_; }

private:
    friend void detail::TakeBinaryPackageLocks(detail::ForkDeadline deadline);
    friend void detail::GiveBackBinaryPackageLocks(bool inChild);

    void WriteFrame(const LogRecord& record);

    mutable std::recursive_mutex mutex_;
    std::optional<NamedMutex> lock_;
    std::ofstream stream_;
    boost::filesystem::path path_;
};

}  // namespace ovra::log
