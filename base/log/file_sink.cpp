#include "base/log/file_sink.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/filesystem/operations.hpp>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <ext/stdio_filebuf.h>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "base/config/config.h"
#include "base/datetime/date_time.h"
#include "base/datetime/utc_offset.h"
#include "base/files/directories.h"
#include "base/files/directory_walk.h"
#include "base/files/file_helpers.h"
#include "base/files/file_status.h"
#include "base/files/no_follow_open.h"
#include "base/files/path_helpers.h"
#include "base/files/special_folders.h"
#include "base/files/write_all.h"
#include "base/log/delivery_scope.h"
#include "base/log/fork_held_log_locks.h"
#include "base/log/log_record.h"
#include "base/process/fork_handler.h"
#include "base/process/named_mutex.h"
#include "base/process/quick_exit.h"
#include "base/text/allocator.h"
#include "base/text/encoding.h"
#include "base/text/error_log.h"
#include "base/text/format.h"
#include "base/text/regexp.h"

namespace ovra::log {

namespace fs = boost::filesystem;

namespace {

const wchar_t kRetentionKey[] = L"Ядро.Логирование.ХранениеФайловыхЛогов";
const wchar_t kPartsPerDayKey[] = L"Ядро.Логирование.ЧастейФайловыхЛоговВДень";
const wchar_t kBufferSizeKey[] = L"Ядро.Логирование.РазмерБуфераФайловыхЛогов";
constexpr int kDefaultRetentionDays = 5;
constexpr int kDefaultPartsPerDay = 20;
constexpr long kDefaultBufferKiB = 5120;
constexpr long kMinBufferKiB = 64;
// The encoded bytes kept for the next write: enough for unbatched lines.
constexpr std::size_t kMaxKeptBytes = 65536;

constexpr int64_t kTicksPerSecond = 1000000;
constexpr int64_t kTicksPerDay = 86400 * kTicksPerSecond;
// DateTime's tick count of 1970-01-01 00:00:00.
constexpr int64_t kUnixEpochTicks = 210866803200000000;

// --- Registry of stream states

// The parts stay apart: ("a", "bc", ...) and ("ab", "c", ...) are different streams. Whether
// the word already carries the prefix is part of the key too: with a prefix set, a plain
// and a PREFIXED sink of one word write different files.
using StreamKey = std::tuple<std::wstring, std::wstring, std::wstring, bool>;

struct Registry {
    std::mutex mutex;
    std::map<StreamKey, std::weak_ptr<LogFileData>> streams;
};

Registry& Streams() {
    static Registry* const registry = new Registry();
    return *registry;
}

// A process-wide handle on one whole-number setting of the log files, made on first use
// rather than in a one-time static initialisation: making it reads the setting, and the
// records that read may raise (a type mismatch, an undeclared name, a value beyond 32 bits)
// are written by sinks that read the same setting.
class IntSetting {
public:
    constexpr IntSetting(const wchar_t* key, int fallback) : key_(key), default_(fallback) {}

    // The setting; the default when it is absent, does not convert or lies beyond 32 bits.
    // Each such value is reported once, until the store changes again.
    int Read() noexcept {
        try {
            Config& config = Config::Instance();
            const uint64_t revision = config.GetRevision();
            if (int cached; ReadCached(revision, cached)) return cached;
            if (failedRevision_.load(std::memory_order_relaxed) == revision) return default_;
            try {
                Value<int>* handle = handle_.load(std::memory_order_acquire);
                if (!handle) handle = MakeHandle(config);
                const int value = **handle;
                Cache(revision, value);
                return value;
            } catch (...) {
                failedRevision_.store(revision, std::memory_order_relaxed);
            }
        } catch (...) {
        }
        return default_;
    }

    // Held across forks (fork_held_log_locks.h): a child would otherwise find it held.
    std::mutex& CacheLock() { return cacheMutex_; }

private:
    static constexpr uint64_t kNoRevision = UINT64_MAX;

    // The value last read at this revision of the store: a file sink reads its setting for
    // every line, and the handle's read takes a lock that every logging thread shares. The
    // value holds while the revision bracketing it is the same on both sides.
    bool ReadCached(uint64_t revision, int& value) const {
        if (cachedRevision_.load() != revision) return false;
        value = cachedValue_.load();
        return cachedRevision_.load() == revision;
    }

    void Cache(uint64_t revision, int value) {
        std::lock_guard lock(cacheMutex_);
        cachedRevision_.store(kNoRevision);
        cachedValue_.store(value);
        cachedRevision_.store(revision);
    }

    Value<int>* MakeHandle(const Config& config) {
        auto fresh = std::make_unique<Value<int>>(config.GetValue<int>(key_, default_));
        Value<int>* first = nullptr;
        // Never freed: files are written while the process exits.
        if (handle_.compare_exchange_strong(first, fresh.get())) return fresh.release();
        return first;  // another thread made one meanwhile
    }

    const wchar_t* key_;
    int default_;
    std::atomic<Value<int>*> handle_{nullptr};
    std::atomic<uint64_t> failedRevision_{UINT64_MAX};
    std::mutex cacheMutex_;
    std::atomic<uint64_t> cachedRevision_{kNoRevision};
    std::atomic<int> cachedValue_{0};
};

constinit IntSetting g_retentionDays(kRetentionKey, kDefaultRetentionDays);
constinit IntSetting g_partsPerDay(kPartsPerDayKey, kDefaultPartsPerDay);

int RetentionFromConfig() { return g_retentionDays.Read(); }

// --- Dates

// The day number of an 8-digit folder name read as "%Y%m%d" (year 1400 to 9999, month 1 to
// 12, day 1 to 31, a real date); nothing for any other name.
std::optional<int64_t> DayOfFolderName(const std::wstring& name) {
    if (name.size() != 8 ||
        !std::all_of(name.begin(), name.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; })) {
        return std::nullopt;
    }
    const auto number = [&](std::size_t from, std::size_t count) {
        int value = 0;
        for (std::size_t i = from; i < from + count; ++i) value = value * 10 + (name[i] - L'0');
        return value;
    };
    const int year = number(0, 4), month = number(4, 2), day = number(6, 2);
    if (year < 1400 || month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
    try {
        return DateTime(year, month, day, 0, 0, 0).Ticks() / kTicksPerDay;
    } catch (...) {
        return std::nullopt;  // 30 February and the like
    }
}

int64_t Today(const DateTime& now) { return now.Ticks() / kTicksPerDay; }

// The Unix time of the local midnight that ends the day of `now`.
int64_t NextMidnight(const DateTime& now) {
    const int64_t midnight = (now.Ticks() / kTicksPerDay + 1) * kTicksPerDay;
    return (midnight - kUnixEpochTicks - ovra::detail::UTCOffsetTicks()) / kTicksPerSecond;
}

// --- Names

std::wstring EscapeForRegExp(const std::wstring& text) {
    std::wstring escaped;
    escaped.reserve(text.size() * 2);
    for (const wchar_t c : text) {
        const bool plain = (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') ||
                           (c >= L'0' && c <= L'9') || c == L'_' || c > 127;
        if (!plain) escaped += L'\\';
        escaped += c;
    }
    return escaped;
}

std::wstring StreamName(const LogFileData& data) {
    if (data.prefixed) return data.baseName;
    const std::wstring& prefix = logging::LogFilePrefix();
    if (prefix.empty() || data.baseName.rfind(prefix + L"-", 0) == 0) return data.baseName;
    return Format(L"%1%-", prefix) + data.baseName;
}

std::wstring PartSuffix(uint64_t part) {
    if (part == 0) return std::wstring();
    wchar_t digits[32];
    std::swprintf(digits, sizeof digits / sizeof digits[0], L"_%03llu",
                  static_cast<unsigned long long>(part));
    return digits;
}

// --- Clean-up

// Removes the stream's files of one expired day folder, then the folder when that left it
// empty. Failures are ignored: the next opening tries again.
void RemoveExpiredDayFolder(const LogFileData& data, const std::wstring& streamName,
                            const fs::path& dayFolder, int64_t today) {
    const std::optional<int64_t> day = DayOfFolderName(filesystem::PathStr(dayFolder.filename()));
    if (!day || today - *day < data.retentionDays) return;
    for (const fs::path& file : detail::ListLogFiles(dayFolder, streamName, data.extension)) {
        const std::optional<int64_t> fileDay =
            DayOfFolderName(filesystem::PathStr(file.parent_path().filename()));
        if (fileDay && today - *fileDay >= data.retentionDays) {
            filesystem::FileDelete(file, nullptr);
        }
    }
    boost::system::error_code ignored;
    fs::remove(dayFolder, ignored);  // fails while files of other streams remain
}

void RemoveExpiredDays(const LogFileData& data, const std::wstring& streamName,
                       const DateTime& now) {
    const std::optional<NamedMutex> lock =
        NamedMutex::TryLock(detail::MakeFileSyncName(data.folder, streamName), 0);
    if (!lock) return;
    std::vector<fs::path> days;
    filesystem::detail::IterateFilesImpl(data.folder, StringView(L"^\\d{8}$"), filesystem::Name,
                                         fs::directory_file, false, true, [&](const fs::path& day) {
                                             days.push_back(day);
                                             return true;
                                         });
    for (const fs::path& day : days) {
        // A link named like a day may lead anywhere: only real folders are cleaned.
        boost::system::error_code code;
        if (!fs::is_directory(fs::symlink_status(day, code))) continue;
        RemoveExpiredDayFolder(data, streamName, day, Today(now));
    }
}

// Deletes the lowest parts beyond the day's maximum.
void RemoveSurplusParts(const std::vector<fs::path>& files, bool newFile,
                        const std::wstring& lockedName, int partsPerDay) {
    const std::size_t maximum = static_cast<std::size_t>(partsPerDay < 1 ? 1 : partsPerDay);
    const std::size_t count = files.size() + (newFile ? 1 : 0);
    if (files.empty() || count <= maximum) return;
    const std::optional<NamedMutex> lock =
        NamedMutex::TryLock(detail::MakeFileSyncName(files.front().parent_path(), lockedName), 0);
    if (!lock) return;
    const std::size_t surplus = std::min(count - maximum, files.size());
    for (std::size_t i = 0; i < surplus; ++i) filesystem::FileDelete(files[i], nullptr);
}

// --- Writing

// Reports on standard error, once until a write succeeds again, that text was lost. The
// log itself cannot carry the news: it is the log that fails. The report is written once the
// stream's lock is released (WriteLostTextReport).
void ReportLostText(LogFileData& data, uint64_t characters, const std::wstring& reason) {
    if (data.failureReported) return;
    data.failureReported = true;
    try {
        const std::wstring message = Format(
            L"Log file \"%1%\" could not be written (%2%): %3% characters of log text "
            L"were lost\n",
            filesystem::PathStr(data.currentPath), reason, characters);
        data.lostTextReport += EncodeString<Encoding::UTF8>(
            message.data(), message.size(), ovra::detail::BaseReplacePolicy<char>('?'));
    } catch (...) {
    }
}

std::wstring ReasonOfErrno(int error) {
    if (error == 0) return L"unknown error";
    errno = error;
    return GetSysErrorMsg();
}

// An output stream over a descriptor it owns; a failed stream when there is none.
class DescriptorStream : public std::ostream {
public:
    explicit DescriptorStream(filesystem::UniqueFd fd) : std::ostream(nullptr) {
        if (!fd) return;
        buffer_.emplace(fd.Get(), std::ios_base::out | std::ios_base::binary);
        if (!buffer_->is_open()) return;
        fd.Release();
        rdbuf(&*buffer_);
    }

    // The descriptor written to; -1 for a failed stream.
    int Descriptor() { return buffer_ && buffer_->is_open() ? buffer_->fd() : -1; }

private:
    std::optional<__gnu_cxx::stdio_filebuf<char>> buffer_;
};

// The log folder. It and the folder that holds it (the application-data folder) are the
// program's own: made when missing and never taken through a link, for that folder may lie
// in a home whose user can plant links there. What lies above is taken as the system
// resolves it and never created: a missing home stays missing.
filesystem::UniqueFd OpenLogFolder(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::path& element : folder.relative_path()) {
        if (!element.empty() && element != ".") names.push_back(element.native());
    }
    const std::size_t owned = std::min<std::size_t>(names.size(), 2);
    fs::path base = folder.root_path();
    for (std::size_t i = 0; i + owned < names.size(); ++i) base /= names[i];
    filesystem::UniqueFd fd = filesystem::OpenFolder(base);
    for (std::size_t i = names.size() - owned; fd && i < names.size(); ++i) {
        fd = filesystem::OpenOrCreateFolderAt(fd.Get(), names[i]);
    }
    return fd;
}

// The file at `name` below the open folder, its folders made on the way, no link followed.
filesystem::UniqueFd OpenFileBelow(filesystem::UniqueFd folder, const fs::path& name) {
    std::vector<std::string> elements;
    for (const fs::path& element : name) {
        if (!element.empty() && element != "." && element != "/") {
            elements.push_back(element.native());
        }
    }
    if (elements.empty()) {
        errno = EISDIR;
        return filesystem::UniqueFd();
    }
    for (std::size_t i = 0; folder && i + 1 < elements.size(); ++i) {
        folder = filesystem::OpenOrCreateFolderAt(folder.Get(), elements[i]);
    }
    if (!folder) return folder;
    return filesystem::OpenFileForAppendAt(folder.Get(), elements.back());
}

// The open file's size from its descriptor, which also tells whether the file is still
// there; false when it was removed.
bool ReadFileSize(LogFileData& data, int64_t now) {
    struct stat status;
    if (::fstat(data.fileDescriptor, &status) != 0 || status.st_nlink == 0) return false;
    data.fileSize = static_cast<uint64_t>(status.st_size);
    data.sizeReadAt = now;
    return true;
}

bool KeepOpenFile(LogFileData& data) {
    if (!data.fileStream || !data.fileStream->good()) return false;
    const int64_t now = std::time(nullptr);
    if (now > data.dayEnd) return false;
    if (data.rotate) {
        // Our own lines are counted as they are written; other processes writing the same
        // part add theirs unseen, so the size is read from the descriptor again each second.
        // No path is looked up per line.
        if (now != data.sizeReadAt && !ReadFileSize(data, now)) return false;
        return data.fileSize < data.maxFileSize;
    }
    // A plain file renamed or removed by someone else is made again under its name.
    bool exists = false;
    filesystem::FileExist(data.currentPath, exists, nullptr);
    return exists;
}

}  // namespace

namespace detail {

std::shared_ptr<LogFileData> AcquireLogFileData(const std::wstring& folder,
                                                const std::wstring& name,
                                                const std::wstring& extension, bool prefixed) {
    Registry& registry = Streams();
    std::lock_guard lock(registry.mutex);
    std::weak_ptr<LogFileData>& entry =
        registry.streams[StreamKey(folder, name, extension, prefixed)];
    if (std::shared_ptr<LogFileData> alive = entry.lock()) return alive;
    auto data = std::make_shared<LogFileData>();
    // A relative folder is taken from the working folder, as the application-data folder
    // is, so the folder a program reports is the one written.
    data->folder =
        filesystem::detail::FromWorkingFolder(filesystem::detail::PathFromText(StringView(folder)));
    data->baseName = name;
    data->extension = extension;
    data->prefixed = prefixed;
    entry = data;
    return data;
}

void ConfigureLogFileData(LogFileData& data, bool rotate, int retentionDays) {
    const int64_t days = retentionDays != 0 ? retentionDays : RetentionFromConfig();
    std::lock_guard lock(data.dataMutex);
    data.rotate = rotate;
    data.retentionDays = days < 0 ? 0 : days;
}

std::vector<fs::path> ListLogFiles(const fs::path& dayFolder, const std::wstring& streamName,
                                   const std::wstring& extension) {
    const std::wstring expression = L".*/(?:\\d{4}-\\d{2}-\\d{2}_)?" + EscapeForRegExp(streamName) +
                                    L"(?:_\\d{3,})?\\." + EscapeForRegExp(extension) + L"$";
    std::vector<fs::path> files;
    filesystem::ListFilesRegex(dayFolder, files, StringView(expression), fs::regular_file, false);
    std::vector<std::pair<uint64_t, fs::path>> numbered;
    numbered.reserve(files.size());
    for (fs::path& file : files) numbered.emplace_back(PartNumber(file), std::move(file));
    std::sort(numbered.begin(), numbered.end());
    files.clear();
    for (auto& [part, file] : numbered) files.push_back(std::move(file));
    return files;
}

uint64_t PartNumber(const fs::path& file) {
    const std::string stem = file.stem().native();
    std::size_t digits = 0;
    while (digits < stem.size() &&
           std::isdigit(static_cast<unsigned char>(stem[stem.size() - 1 - digits]))) {
        ++digits;
    }
    if (digits < 3 || digits == stem.size() || stem[stem.size() - 1 - digits] != '_') return 0;
    uint64_t part = 0;
    for (std::size_t i = stem.size() - digits; i < stem.size(); ++i) {
        if (part > (UINT64_MAX - 9) / 10) return 0;  // no part number is that long
        part = part * 10 + static_cast<uint64_t>(stem[i] - '0');
    }
    return part;
}

std::wstring MakeFileSyncName(const fs::path& folder, const std::wstring& streamName) {
    std::wstring name;
    for (const fs::path& element : filesystem::Translate2UNC(folder)) {
        name += filesystem::PathStr(element);
    }
    return name + L"FileSync-" + streamName;
}

int PartsPerDay() {
    const int value = g_partsPerDay.Read();
    return value < 1 ? kDefaultPartsPerDay : value;
}

// Opens the file that the pending text goes to, cleaning up first (rotating form).
void OpenLogFile(LogFileData& data) {
    const DateTime now = DateTime::Now();
    data.dayEnd = NextMidnight(now);
    const std::wstring streamName = StreamName(data);
    fs::path name;  // the file's path below the folder open in `folder`
    filesystem::UniqueFd folder = OpenLogFolder(data.folder);
    int error = folder ? 0 : errno;
    if (!data.rotate) {
        name = filesystem::detail::PathFromText(StringView(streamName + L"." + data.extension));
        data.currentPath = data.folder / name;
    } else {
        const fs::path day = filesystem::detail::PathFromText(StringView(now.ToString(L"%Y%m%d")));
        const fs::path dayFolder = data.folder / day;
        // Only a log folder that is truly ours is cleaned.
        if (folder && data.retentionDays != 0 && !IsQuickExitInProgress()) {
            try {
                RemoveExpiredDays(data, streamName, now);
            } catch (...) {
                // Clean-up must never cost the log its text.
            }
        }
        std::vector<fs::path> files;
        if (folder) {
            folder = filesystem::OpenOrCreateFolderAt(folder.Get(), day.native());
            if (!folder) error = errno;
        }
        if (folder) {
            try {
                files = ListLogFiles(dayFolder, streamName, data.extension);
            } catch (...) {
            }
        }
        uint64_t part = 0;
        bool newFile = true;
        if (!files.empty()) {
            part = PartNumber(files.back());
            unsigned long size = 0;
            boost::system::error_code code;
            if (filesystem::FileSize(files.back(), size, &code) && size >= data.maxFileSize) {
                ++part;
            } else {
                newFile = false;
            }
        }
        const std::wstring partName = streamName + PartSuffix(part);
        try {
            RemoveSurplusParts(files, newFile, partName, data.partsPerDay);
        } catch (...) {
        }
        name = filesystem::detail::PathFromText(StringView(
            Format(L"%1%_%2%", now.ToString(L"%Y-%m-%d"), partName + L"." + data.extension)));
        data.currentPath = dayFolder / name;
    }
    if (folder) {
        folder = OpenFileBelow(std::move(folder), name);
        if (!folder) error = errno;
    }
    auto stream = std::make_unique<DescriptorStream>(std::move(folder));
    data.fileDescriptor = stream->Descriptor();
    data.fileStream = std::move(stream);
    data.fileSize = 0;
    if (data.fileDescriptor >= 0) ReadFileSize(data, std::time(nullptr));
    errno = error;  // the reason of a failed open, for the caller's report
}

namespace {

// The characters of UTF-8 text: every byte but a continuation byte starts one.
uint64_t Utf8Characters(const char* bytes, std::size_t size) {
    return static_cast<uint64_t>(std::count_if(bytes, bytes + size, [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// After a write that stopped `written` bytes into `bytes` (a full disk): the whole lines it
// wrote stay, the start of a line after them is cut off the file again, so that the file
// holds whole lines only. That is done only while the file still ends where this write left
// it (the descriptor appends, so its offset is there): another process may have appended
// its own lines meanwhile. When the part stays, the next write starts on a new line. The
// bytes of `bytes` that are left in the file.
std::size_t CutTornLine(LogFileData& data, const char* bytes, std::size_t written) {
    const void* lastEnd = written == 0 ? nullptr : ::memrchr(bytes, '\n', written);
    const std::size_t kept =
        lastEnd ? static_cast<std::size_t>(static_cast<const char*>(lastEnd) - bytes) + 1 : 0;
    const auto torn = static_cast<off_t>(written - kept);
    if (torn == 0) return kept;
    const int fd = data.fileDescriptor;
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    struct stat status;
    if (end >= torn && ::fstat(fd, &status) == 0 && status.st_size == end &&
        ::ftruncate(fd, end - torn) == 0) {
        return kept;
    }
    data.lineTorn = true;
    return written;
}

// Writes the text to the open file, straight to the descriptor in one call for the whole
// text: the stream's own buffer would only copy it on the way. False with errno set when the
// file refuses it; then `lost` is the characters that did not reach the file.
bool WriteToFile(LogFileData& data, const char* bytes, std::size_t size, uint64_t characters,
                 uint64_t& lost) {
    lost = characters;
    if (data.lineTorn) {
        // Whoever appended after the torn line may have ended it already: an empty line
        // then, which costs less than a line glued to another.
        if (!filesystem::WriteAll(data.fileDescriptor, "\n", 1)) return false;
        ++data.fileSize;
        data.lineTorn = false;
    }
    std::size_t written = 0;
    if (filesystem::WriteAll(data.fileDescriptor, bytes, size, written)) {
        data.fileSize += size;
        return true;
    }
    const int error = errno;
    const std::size_t kept = CutTornLine(data, bytes, written);
    data.fileSize += kept;
    lost = characters - std::min(characters, Utf8Characters(bytes, kept));
    errno = error;
    return false;
}

// Writes text to the stream's file, opening one when none is open; what cannot be written
// is reported and dropped. The caller has closed a file that is not to be kept.
void WriteText(LogFileData& data, const char* bytes, std::size_t size, uint64_t characters) {
    std::wstring reason;
    uint64_t lost = characters;
    try {
        errno = 0;
        if (!data.fileStream) OpenLogFile(data);
        if (!data.fileStream->good()) {
            const int error = errno;
            reason = error == ELOOP ? std::wstring(L"cannot open: a link stands on its path")
                                    : L"cannot open: " + ReasonOfErrno(error);
        } else if (!WriteToFile(data, bytes, size, characters, lost)) {
            // The stream is left bad, so that the next write opens the file again.
            reason = ReasonOfErrno(errno);
            data.fileStream->setstate(std::ios_base::badbit);
        }
    } catch (const Exception& e) {
        reason = e.ErrorMessage();
    } catch (const std::exception& e) {
        reason = DecodeExceptionMessage(BinaryStringView(e.what()));
    } catch (...) {
        reason = L"unknown error";
    }
    if (reason.empty()) {
        data.failureReported = false;
    } else {
        ReportLostText(data, lost, reason);
    }
}

// Whether `pending` characters are to be written now: the buffer is full, or the day of
// the open file is over.
bool IsDue(const LogFileData& data, uint64_t pending) {
    return pending >= data.bufferLimit || std::time(nullptr) > data.dayEnd;
}

void CloseUnlessKept(LogFileData& data) {
    if (data.fileStream && !KeepOpenFile(data)) data.fileStream.reset();
}

}  // namespace

void WritePending(LogFileData& data) {
    CloseUnlessKept(data);
    if (data.byteBuffer.empty()) return;
    WriteText(data, data.byteBuffer.data(), data.byteBuffer.size(), data.pendingChars);
    // The room is kept so that buffering a few lines allocates nothing; a large batch's is
    // given back.
    data.byteBuffer.clear();
    data.pendingChars = 0;
    if (data.byteBuffer.capacity() > kMaxKeptBytes) std::string().swap(data.byteBuffer);
}

void AddText(LogFileData& data, const char* bytes, std::size_t size, uint64_t characters) {
    if (data.byteBuffer.empty() && IsDue(data, characters)) {
        // Due at once with nothing before it: written from the caller's bytes, which saves
        // copying them into the buffer under the lock.
        CloseUnlessKept(data);
        WriteText(data, bytes, size, characters);
        return;
    }
    data.byteBuffer.append(bytes, size);
    data.pendingChars += characters;
    WriteIfDue(data);
}

void WriteIfDue(LogFileData& data) {
    if (IsDue(data, data.pendingChars)) WritePending(data);
}

void WriteLostTextReport(std::string& report) {
    if (report.empty()) return;
    filesystem::WriteAll(STDERR_FILENO, report.data(), report.size());
    report.clear();
}

}  // namespace detail

FileSink::FileSink(const std::wstring& folder, std::wstring name, std::wstring extension,
                   bool rotate, int retentionDays)
    : data_(detail::AcquireLogFileData(folder, name, extension, false)) {
    messageTypeMask = -1;
    detail::ConfigureLogFileData(*data_, rotate, retentionDays);
}

FileSink::FileSink(PrefixedTag, const std::wstring& folder, std::wstring name,
                   std::wstring extension, bool rotate, int retentionDays)
    : data_(detail::AcquireLogFileData(folder, name, extension, true)) {
    messageTypeMask = -1;
    detail::ConfigureLogFileData(*data_, rotate, retentionDays);
}

FileSink::~FileSink() = default;

// The line is formatted and encoded before the stream's lock is taken, so that threads
// logging into one stream wait for each other only while a line is added and written. The
// settings are read before the lock too, and whatever the formatting, the reading or the
// writing raises is delivered once the lock is released: a record sent back into this
// stream on the same thread would wait for the lock it holds.
void FileSink::Send(const LogRecord& record) {
    detail::DeliveryScope delivering;
    TextLineBytes line;
    const uint64_t characters = EncodeTextLine(formatter_, record, line);
    const int partsPerDay = detail::PartsPerDay();
    std::string report;
    {
        std::lock_guard lock(data_->dataMutex);
        data_->partsPerDay = partsPerDay;
        detail::AddText(*data_, line.data(), line.size(), characters);
        report.swap(data_->lostTextReport);
    }
    detail::WriteLostTextReport(report);
}

void FileSink::Send(LogRecord&& record) { Send(static_cast<const LogRecord&>(record)); }

void FileSink::Flush() {
    detail::DeliveryScope delivering;
    const int partsPerDay = detail::PartsPerDay();
    std::string report;
    {
        std::lock_guard lock(data_->dataMutex);
        data_->partsPerDay = partsPerDay;
        detail::WritePending(*data_);
        report.swap(data_->lostTextReport);
    }
    detail::WriteLostTextReport(report);
}

void FileSink::SetFileSize(unsigned long bytes) {
    if (bytes == 0) return;
    std::lock_guard lock(data_->dataMutex);
    data_->maxFileSize = bytes;
}

void FileSink::SetBufferSize(unsigned long characters) {
    std::lock_guard lock(data_->dataMutex);
    data_->bufferLimit = characters;
}

void FileSink::SetAsync() {
    long kib = Config::Instance().Get<long>(kBufferSizeKey, kDefaultBufferKiB);
    if (kib < kMinBufferKiB) kib = kMinBufferKiB;
    SetBufferSize(static_cast<unsigned long>(kib) * 1024);
}

void FileSink::SetFormatter(LogFormatter formatter) { formatter_ = std::move(formatter); }

// --- Held across forks

namespace {

// What the fork under way took.
struct LogFileLocksTaken {
    bool retention = false;
    bool partsPerDay = false;
    bool registry = false;
    // Kept alive until given back: a stream whose last sink goes meanwhile must not be
    // destroyed with its lock held.
    std::vector<std::shared_ptr<LogFileData>> streams;
};
// Never destroyed: forks may run while the process exits.
LogFileLocksTaken& LogFileLocksHeld() {
    static auto* const taken = new LogFileLocksTaken();
    return *taken;
}

}  // namespace

// The settings are read before a stream's lock is taken; the registry's lock and the streams'
// are never held together but here.
void detail::TakeLogFileLocks(ForkDeadline deadline) {
    LogFileLocksTaken& taken = LogFileLocksHeld();
    taken.retention = ovra::detail::TakeForFork(g_retentionDays.CacheLock(), deadline);
    taken.partsPerDay = ovra::detail::TakeForFork(g_partsPerDay.CacheLock(), deadline);
    Registry& registry = Streams();
    taken.registry = ovra::detail::TakeForFork(registry.mutex, deadline);
    if (!taken.registry) return;
    try {
        taken.streams.reserve(registry.streams.size());
    } catch (...) {
        return;
    }
    for (auto& [key, entry] : registry.streams) {
        std::shared_ptr<LogFileData> data = entry.lock();
        if (data && ovra::detail::TakeForFork(data->dataMutex, deadline))
            taken.streams.push_back(std::move(data));
    }
}

// None of these locks knows its owner, so the child's thread releases them as they are.
void detail::GiveBackLogFileLocks(bool) {
    LogFileLocksTaken& taken = LogFileLocksHeld();
    for (const auto& data : taken.streams) data->dataMutex.unlock();
    if (std::exchange(taken.registry, false)) Streams().mutex.unlock();
    if (std::exchange(taken.partsPerDay, false)) g_partsPerDay.CacheLock().unlock();
    if (std::exchange(taken.retention, false)) g_retentionDays.CacheLock().unlock();
    taken.streams.clear();
}

}  // namespace ovra::log
