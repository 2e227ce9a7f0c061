#include "base/log/log_archiver.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ext/stdio_filebuf.h>
#include <istream>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "base/archive/unzip.h"
#include "base/archive/zip.h"
#include "base/datetime/date.h"
#include "base/datetime/date_time.h"
#include "base/files/file_helpers.h"
#include "base/files/no_follow_open.h"
#include "base/files/path_helpers.h"
#include "base/log/log_record.h"

namespace ovra::logging {

namespace {

namespace fs = boost::filesystem;
using filesystem::UniqueFd;

const std::string& ArchiveFolderName() {
    static const std::string* const name = new std::string("archives");
    return *name;
}

const char kTemporaryArchive[] = "logs_tmp.zip";

template <class... Args>
void Report(const Args&... args) {
    if (!log::LogRecord::CheckLevel(Minimal)) return;
    log::Submit(log::LogRecord::Concatenate(Minimal, args...));
}

std::wstring Text(const fs::path& path) { return filesystem::PathStr(path); }

// The day an 8-digit text names ("%Y%m%d"); nothing for other texts and for days that do
// not exist (month 13, 30 February).
std::optional<Date> DayOfDigits(const std::string& text) {
    if (text.size() != 8 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    try {
        return Date(std::stoi(text.substr(0, 4)), std::stoi(text.substr(4, 2)),
                    std::stoi(text.substr(6, 2)));
    } catch (...) {
        return std::nullopt;
    }
}

// The day of an archive's file name: the eight digits before a final ".zip" (any case).
std::optional<Date> DayOfArchiveName(const std::string& name) {
    if (name.size() < 12) return std::nullopt;
    std::string extension = name.substr(name.size() - 4);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension != ".zip") return std::nullopt;
    return DayOfDigits(name.substr(name.size() - 12, 8));
}

bool IsA(int folder, const std::string& name, mode_t kind) {
    struct stat info {};
    return ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           (info.st_mode & S_IFMT) == kind;
}

UniqueFd OpenSubFolder(int parent, const std::string& name) {
    return UniqueFd(
        ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The names of the entries of an open folder ("." and ".." left out).
std::vector<std::string> EntryNames(int folder) {
    std::vector<std::string> names;
    const int copy = ::dup(folder);
    if (copy < 0) return names;
    DIR* listing = ::fdopendir(copy);
    if (!listing) {
        ::close(copy);
        return names;
    }
    ::rewinddir(listing);
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(listing);
    return names;
}

// One past day: its folder and the regular files found in it.
struct Day {
    std::string folder;
    std::vector<std::string> files;
};

// A stream buffer over a copy of the descriptor, so that the caller's stays open (for
// fsync) when the buffer closes its own.
class DescriptorBuffer : public __gnu_cxx::stdio_filebuf<char> {
public:
    DescriptorBuffer(int fd, std::ios_base::openmode mode)
        : __gnu_cxx::stdio_filebuf<char>(::fcntl(fd, F_DUPFD_CLOEXEC, 0),
                                         mode | std::ios_base::binary) {}
};

class Pass {
public:
    Pass(const LogArchiver& archiver, int logFolder, int archiveFolder)
        : archiver_(archiver), logFolder_(logFolder), archiveFolder_(archiveFolder) {}

    void Run();

private:
    void Survey(const Date& archiveBefore, const Date& deleteBefore);
    // Whether the day's archive stands under its final name afterwards.
    bool Archive(const Date& date, const Day& day);
    bool WriteArchive(const Day& day, int dayFolder, int target, const fs::path& archive);
    bool AddFile(Zip& zip, int dayFolder, const Day& day, const std::string& file,
                 const fs::path& archive);
    // Removes the day's files the archive holds, then the day folder when it is empty.
    void RemoveArchived(const Date& date, const Day& day);
    // False when the archive cannot be read (nothing removed then).
    bool RemoveArchivedFiles(const Date& date, const Day& day);
    std::optional<uint64_t> ArchivedSize(UnZip& reader, const Day& day,
                                         const std::string& file) const;

    fs::path ArchivePath(const std::string& name) const {
        return archiver_.folder / ArchiveFolderName() / name;
    }

    const LogArchiver& archiver_;
    int logFolder_;
    int archiveFolder_;
    std::map<Date, Day> days_;
    std::vector<std::string> expiredArchives_;
};

void Pass::Run() {
    // The log files name their day by the process's clock, whose offset may differ from the
    // system's zone: the later of the two days is the one still being written.
    const Date today = std::max(Date::Now(), DateTime::Now().GetDate());
    Date archiveBefore = today;
    Date deleteBefore = today;
    // Today's folder is still written by the log files: it waits for tomorrow.
    archiveBefore.AddDays(-std::max<int32_t>(archiver_.archiveAfterDays, 1));
    deleteBefore.AddDays(-archiver_.keepArchivesDays);
    Survey(archiveBefore, deleteBefore);
    for (const auto& [date, day] : days_) {
        if (Archive(date, day)) RemoveArchived(date, day);
    }
    for (const std::string& name : expiredArchives_) {
        ::unlinkat(archiveFolder_, name.c_str(), 0);
    }
}

void Pass::Survey(const Date& archiveBefore, const Date& deleteBefore) {
    for (const std::string& name : EntryNames(logFolder_)) {
        // A link named like a day or like the archive folder may lead anywhere: skipped.
        if (!IsA(logFolder_, name, S_IFDIR)) continue;
        const std::optional<Date> date = DayOfDigits(name);
        if (date && *date <= archiveBefore) {
            const UniqueFd folder = OpenSubFolder(logFolder_, name);
            if (!folder) continue;
            Day& day = days_[*date];
            day.folder = name;
            for (const std::string& file : EntryNames(folder.Get())) {
                if (IsA(folder.Get(), file, S_IFREG)) day.files.push_back(file);
            }
            std::sort(day.files.begin(), day.files.end());
        }
    }
    for (const std::string& name : EntryNames(archiveFolder_)) {
        const std::optional<Date> date = DayOfArchiveName(name);
        if (date && *date <= deleteBefore && IsA(archiveFolder_, name, S_IFREG)) {
            expiredArchives_.push_back(name);
        }
    }
}

std::string ArchiveName(const Date& date) {
    const std::wstring stamp = date.ToString(L"%Y%m%d");
    return "logs_" + std::string(stamp.begin(), stamp.end()) + ".zip";
}

bool Pass::Archive(const Date& date, const Day& day) {
    const std::string name = ArchiveName(date);
    const fs::path archive = ArchivePath(name);
    if (IsA(archiveFolder_, name, S_IFREG)) return true;  // packed by an earlier pass

    const UniqueFd dayFolder = OpenSubFolder(logFolder_, day.folder);
    ::unlinkat(archiveFolder_, kTemporaryArchive, 0);
    // Exclusive and without following: nothing planted under the name is ever written.
    UniqueFd target(::openat(archiveFolder_, kTemporaryArchive,
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    bool written = dayFolder && target && WriteArchive(day, dayFolder.Get(), target.Get(), archive);
    if (written) {
        written = ::fsync(target.Get()) == 0 && ::close(target.Release()) == 0 &&
                  ::renameat(archiveFolder_, kTemporaryArchive, archiveFolder_, name.c_str()) == 0;
    }
    if (!written) {
        ::unlinkat(archiveFolder_, kTemporaryArchive, 0);
        Report(L"[LogArchiver] Cannot archive logs to ", Text(archive), L", the logs are kept");
        return false;
    }
    ::fsync(archiveFolder_);
    Report(L"[LogArchiver] Archived logs to ", Text(archive));
    return true;
}

bool Pass::WriteArchive(const Day& day, int dayFolder, int target, const fs::path& archive) {
    DescriptorBuffer buffer(target, std::ios_base::out);
    if (!buffer.is_open()) return false;
    std::ostream out(&buffer);
    Zip zip;
    const int opened = zip.Init(out, Zip::Cp866, Zip::BestCompression, true);
    Report(L"[LogArchiver] create if not exists ", Text(archive), L" res ", opened);
    if (opened != 0) return false;
    bool complete = true;
    for (const std::string& file : day.files) {
        if (!AddFile(zip, dayFolder, day, file, archive)) {
            complete = false;
            break;
        }
    }
    const int closed = zip.Close();
    out.flush();
    // The bytes still buffered reach the descriptor only here: a full disk shows now.
    return complete && closed == 0 && out.good() && buffer.close() != nullptr;
}

bool Pass::AddFile(Zip& zip, int dayFolder, const Day& day, const std::string& file,
                   const fs::path& archive) {
    const fs::path path = archiver_.folder / day.folder / file;
    // Non-blocking open, so that a FIFO put in place of the file cannot stall the pass.
    const UniqueFd fd(
        ::openat(dayFolder, file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    int result = 1;
    if (fd && ::fstat(fd.Get(), &info) == 0 && S_ISREG(info.st_mode)) {
        DateTime time;
        try {
            time = filesystem::GetFileLastWriteTime(path);
        } catch (...) {
        }
        DescriptorBuffer buffer(fd.Get(), std::ios_base::in);
        std::istream in(buffer.is_open() ? &buffer : nullptr);
        try {
            result = zip.Add(in, Text(fs::path(day.folder) / file), time);
        } catch (...) {
            result = 1;  // a name the archive's code page lacks
        }
    }
    Report(L"[LogArchiver] Added ", Text(path), L" to ", Text(archive), L" res ", result);
    return result == 0;
}

// The size the archive gives for the day's file, when it holds that file.
std::optional<uint64_t> Pass::ArchivedSize(UnZip& reader, const Day& day,
                                           const std::string& file) const {
    try {
        const std::wstring entry = Text(fs::path(day.folder) / file);
        if (!reader.HasItem(entry)) return std::nullopt;
        return reader.GetInfo(entry).size;
    } catch (...) {
        return std::nullopt;  // a name the archive's code page lacks was never packed
    }
}

bool Pass::RemoveArchivedFiles(const Date& date, const Day& day) {
    const std::string name = ArchiveName(date);
    // What the archive holds is read back from it: a file that came or grew after it was
    // written, or that an earlier pass's archive lacks, is not in it and stays.
    const UniqueFd archive(
        ::openat(archiveFolder_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!archive || ::fstat(archive.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    DescriptorBuffer buffer(archive.Get(), std::ios_base::in);
    std::istream in(buffer.is_open() ? &buffer : nullptr);
    UnZip reader;
    try {
        if (reader.Init(in, UnZip::Cp866, 0) != 0) return false;
    } catch (...) {
        return false;
    }
    const UniqueFd dayFolder = OpenSubFolder(logFolder_, day.folder);
    for (const std::string& file : day.files) {
        struct stat current {};
        const bool present = dayFolder && ::fstatat(dayFolder.Get(), file.c_str(), &current,
                                                    AT_SYMLINK_NOFOLLOW) == 0;
        const std::optional<uint64_t> archived = ArchivedSize(reader, day, file);
        if (!present || !S_ISREG(current.st_mode) || !archived ||
            *archived != static_cast<uint64_t>(current.st_size)) {
            continue;
        }
        if (::unlinkat(dayFolder.Get(), file.c_str(), 0) != 0) {
            Report(L"[LogArchiver] Cannot remove file ",
                   Text(archiver_.folder / day.folder / file));
        }
    }
    return true;
}

void Pass::RemoveArchived(const Date& date, const Day& day) {
    const fs::path folder = archiver_.folder / day.folder;
    if (!day.files.empty() && !RemoveArchivedFiles(date, day)) {
        Report(L"[LogArchiver] Cannot read archive ", Text(ArchivePath(ArchiveName(date))),
               L", the logs are kept");
        return;
    }
    // Only an empty folder goes: what is left in it was not archived.
    if (::unlinkat(logFolder_, day.folder.c_str(), AT_REMOVEDIR) == 0) return;
    if (errno == ENOTEMPTY || errno == EEXIST) {
        Report(L"[LogArchiver] Kept folder ", Text(folder),
               L": it holds what the archive does not");
    } else {
        Report(L"[LogArchiver] Cannot remove locked folder ", Text(folder));
    }
}

}  // namespace

void LogArchiver::ArchiveLogs() {
    try {
        const UniqueFd logFolder = filesystem::OpenFolder(folder);
        const UniqueFd archiveFolder =
            logFolder ? filesystem::OpenOrCreateFolderAt(logFolder.Get(), ArchiveFolderName())
                      : UniqueFd();
        if (!archiveFolder) {
            Report(L"[LogArchiver] Cannot open archive folder ",
                   Text(folder / ArchiveFolderName()));
            return;
        }
        // Two passes sharing the temporary archive would move each other's half-written
        // file into place.
        if (::flock(archiveFolder.Get(), LOCK_EX | LOCK_NB) != 0) return;
        Pass(*this, logFolder.Get(), archiveFolder.Get()).Run();
    } catch (...) {
        Report(L"[LogArchiver] Archiving failed");
    }
}

}  // namespace ovra::logging
