#include "base/log/binary_file_sink.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/files/directories.h"
#include "base/files/file_helpers.h"
#include "base/files/file_status.h"
#include "base/log/binary_package_names.h"
#include "base/log/delivery_scope.h"
#include "base/log/log_record_binary_form.h"
#include "base/process/fork_handler.h"
#include "base/serialization/memory_stream.h"

namespace ovra::log {

namespace fs = boost::filesystem;

namespace {

// The sinks alive, whose locks every fork holds (fork_held_log_locks.h), and those the fork
// under way took.
struct OpenPackageSinks {
    std::mutex mutex;
    std::vector<BinaryFileSink*> sinks;
    bool listTaken = false;
    std::vector<BinaryFileSink*> taken;
};
// Never destroyed: forks may run while the process exits.
OpenPackageSinks& OpenSinks() {
    static auto* const open = new OpenPackageSinks();
    return *open;
}

}  // namespace

BinaryFileSink::BinaryFileSink(fs::path file) : path_(detail::NormalizePackagePath(file)) {
    lock_ = detail::TryPackageLock(path_);
    if (lock_) stream_.open(path_.string(), std::ios::binary | std::ios::out | std::ios::trunc);
    OpenPackageSinks& open = OpenSinks();
    std::lock_guard list(open.mutex);
    open.sinks.push_back(this);
}

BinaryFileSink::~BinaryFileSink() {
    {
        // A fork under way holds the list until it has given this sink's lock back.
        OpenPackageSinks& open = OpenSinks();
        std::lock_guard list(open.mutex);
        open.sinks.erase(std::find(open.sinks.begin(), open.sinks.end(), this));
    }
    std::lock_guard lock(mutex_);
    if (stream_.is_open()) stream_.close();
}

// The list's lock and a sink's are never held together but here.
void detail::TakeBinaryPackageLocks(ForkDeadline deadline) {
    OpenPackageSinks& open = OpenSinks();
    open.listTaken = ovra::detail::TakeForFork(open.mutex, deadline);
    if (!open.listTaken) return;
    try {
        open.taken.reserve(open.sinks.size());
    } catch (...) {
        return;
    }
    for (BinaryFileSink* sink : open.sinks) {
        if (ovra::detail::TakeForFork(sink->mutex_, deadline)) open.taken.push_back(sink);
    }
}

void detail::GiveBackBinaryPackageLocks(bool inChild) {
    OpenPackageSinks& open = OpenSinks();
    for (BinaryFileSink* sink : open.taken) {
        if (inChild) {
            ovra::detail::UnlockInForkChild(*sink->mutex_.native_handle());
        } else {
            sink->mutex_.unlock();
        }
    }
    open.taken.clear();
    if (std::exchange(open.listTaken, false)) open.mutex.unlock();
}

void BinaryFileSink::Send(const LogRecord& record) { WriteFrame(record); }

void BinaryFileSink::Send(LogRecord&& record) { WriteFrame(record); }

bool BinaryFileSink::IsValid() const {
    std::lock_guard lock(mutex_);
    return stream_.is_open() && stream_.good();
}

void BinaryFileSink::WriteFrame(const LogRecord& record) {
    // Records raised while encoding (a settings read, say) wait until this one is written.
    detail::DeliveryScope delivering;
    std::lock_guard lock(mutex_);
    if (!stream_.is_open() || !stream_.good()) return;
    try {
        bs::MemoryStream encoded(256);
        bs::BinarySerialization<LogRecord>::ImplSerialize(encoded, record, true);
        const std::string& bytes = encoded.Bytes();
        // A frame the reader would refuse is not written: it would cost the records after it.
        if (bytes.empty() || bytes.size() > detail::kMaxLogPackFrame) return;
        char length[8];
        for (int i = 0; i < 8; ++i) {
            length[i] = static_cast<char>((uint64_t{bytes.size()} >> (8 * i)) & 0xFF);
        }
        stream_.write(length, sizeof length);
        stream_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    } catch (...) {
        // A record that cannot be stored is lost; the sink goes on.
    }
}

std::unique_ptr<BinaryFileSink> BinaryFileSink::CreateNewInFolder(fs::path folder) {
    return CreateNewInFolder(std::move(folder), detail::kFolderLockWait);
}

std::unique_ptr<BinaryFileSink> BinaryFileSink::CreateNewInFolder(fs::path folder,
                                                                  std::chrono::milliseconds wait) {
    folder = detail::NormalizePackagePath(folder);
    // Made before the lock, which is keyed on the folder itself; making it twice is harmless.
    filesystem::CreateDir(folder);
    const NamedMutex folderLock = detail::LockPackageFolder(folder, wait);
    for (unsigned long counter = 0;; ++counter) {
        const fs::path file = folder / detail::PackageFileName(DateTime::Now(), counter);
        if (!filesystem::FileExist(file)) return std::make_unique<BinaryFileSink>(file);
    }
}

bool BinaryFileSink::DeleteOldInFolder(fs::path folder, DateTimeDelta age, unsigned long count) {
    if (!(age > DateTimeDelta()) || count == 0) return false;
    folder = detail::NormalizePackagePath(folder);
    if (!filesystem::FileExist(folder)) return false;
    const NamedMutex folderLock = detail::LockPackageFolder(folder, detail::kFolderLockWait);
    const DateTime now = DateTime::Now();
    std::vector<fs::path> old;
    for (const fs::path& file : detail::ListPackages(folder, ~0ul)) {
        const DateTime created = detail::PackageCreationTime(file);
        if (!created.IsValid() || !(now - created >= age)) continue;
        old.push_back(file);
        if (old.size() >= count) break;
    }
    bool deleted = false;
    for (const fs::path& file : old) {
        // A package that is still written or read is no clean-up's to take.
        const std::optional<NamedMutex> lock =
            detail::TryPackageLock(detail::NormalizePackagePath(file));
        if (lock && filesystem::FileDelete(file, nullptr)) deleted = true;
    }
    return deleted;
}

}  // namespace ovra::log
