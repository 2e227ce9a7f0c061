#include "base/config/user_config.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/path.hpp>
#include <cerrno>
#include <chrono>
#include <exception>
#include <optional>
#include <sstream>
#include <vector>

#include "base/datetime/sleep.h"
#include "base/files/no_follow_open.h"
#include "base/files/path_helpers.h"
#include "base/files/special_folders.h"
#include "base/process/named_mutex.h"
#include "base/text/error_log.h"
#include "base/text/exception.h"
#include "base/text/format.h"

namespace ovra {

namespace {

namespace fs = boost::filesystem;
using filesystem::UniqueFd;

// The largest settings file that is read, as for the installer's options file: a larger
// one was not written by this class and would cost many times its size in memory.
constexpr std::size_t kMaxSettingsBytes = 1024 * 1024;
// Only the folder's owner (and root) may open the lock: a lock another user can open, that
// user can hold for good.
constexpr mode_t kLockMode = 0600;

// What stands at the settings file's name: nothing, a settings text, or something that is no
// settings file (a link, a FIFO, a device, a folder, a file over kMaxSettingsBytes).
struct SettingsText {
    enum Kind { Missing, Text, Broken };
    Kind kind = Missing;
    std::string bytes;
};

// The settings file's place. Its folder is opened once (links in the folder's own path are
// followed, as the system resolves them) and every later step is taken relative to that
// descriptor, never following the file's name: a link planted there is neither read nor
// written through, and the folder cannot be swapped under the open object.
class SettingsPlace {
public:
    explicit SettingsPlace(const std::wstring& path)
        : path_(path), file_(filesystem::ToPath(path)), name_(file_.filename().native()) {}

    // Throws (logged) when something stands at the name that cannot be read: it is left
    // as it is.
    SettingsText Read();
    // Renames what stands at the name to "<name>.broken" (or "<name>.broken.<n>"); false
    // with errno set when that cannot be done.
    bool KeepAside();
    // Replaces the file with the bytes (creating the folder when missing); throws (logged).
    void Write(const std::string& bytes);
    // Takes the file's lock (creating the folder when missing), waiting for it at most
    // detail::LibraryLockTimeout(); throws ovra::Exception (not logged) when it is not had.
    UniqueFd Lock();

private:
    // The folder's descriptor, or -1 with errno set.
    int Folder(bool create);
    // The owner root gives what it makes in the folder: the user whose settings they are
    // (NearestUserAbove the folder); none when this run is not root's or no such user is.
    std::optional<filesystem::FileOwner> OwnerOfNew() const;
    [[noreturn]] void ThrowLockFailure(const std::wstring& lock, const std::wstring& reason) const {
        throw Exception(-1, Format(L"Файл настроек \"%1%\" недоступен: его блокировка \"%2%\" не "
                                   L"получена (%3%)",
                                   path_, lock, reason));
    }
    [[noreturn]] void ThrowUnreadable() const {
        SysError(Format(L"Файл настроек \"%1%\" не читается и оставлен как есть: ", path_));
    }

    std::wstring path_;
    fs::path file_;
    std::string name_;
    UniqueFd folder_;
    struct stat folderInfo_ {};
};

// The owner of the nearest folder at or above the open folder `folder` that a user other than
// root owns: whose settings lie below it, such as the home above a "~/.local" that a tool run
// with sudo left root's. None when every folder up to the top is root's. The walk goes
// through "..", the folders the system itself resolved.
std::optional<filesystem::FileOwner> NearestUserAbove(int folder) {
    struct stat info {};
    if (::fstat(folder, &info) != 0) return std::nullopt;
    UniqueFd current;
    while (info.st_uid == 0) {
        const struct stat below = info;
        UniqueFd above(
            ::openat(current ? current.Get() : folder, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!above || ::fstat(above.Get(), &info) != 0) return std::nullopt;
        if (info.st_dev == below.st_dev && info.st_ino == below.st_ino) return std::nullopt;
        current = std::move(above);
    }
    return filesystem::FileOwner{info.st_uid, info.st_gid};
}

// Makes the missing folders of `folder` one by one, each inside the one before and never
// through a link. Root gives each folder it makes to the user whose settings they are, so
// that the user can use them.
UniqueFd MakeFolders(const fs::path& folder) {
    std::vector<std::string> missing;
    fs::path existing = folder;
    UniqueFd fd = filesystem::OpenFolder(existing);
    while (!fd && errno == ENOENT && existing.has_relative_path()) {
        missing.push_back(existing.filename().native());
        existing = existing.parent_path();
        fd = filesystem::OpenFolder(existing);
    }
    const auto owner =
        fd && !missing.empty() && ::geteuid() == 0 ? NearestUserAbove(fd.Get()) : std::nullopt;
    for (auto name = missing.rbegin(); fd && name != missing.rend(); ++name) {
        const bool made = ::mkdirat(fd.Get(), name->c_str(), 0777) == 0;
        if (!made && errno != EEXIST) return UniqueFd();
        UniqueFd next(
            ::openat(fd.Get(), name->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) return next;
        struct stat info {};
        if (made && owner && ::fstat(next.Get(), &info) == 0 && info.st_uid == 0) {
            (void)::fchown(next.Get(), owner->uid, owner->gid);
        }
        fd = std::move(next);
    }
    return fd;
}

int SettingsPlace::Folder(bool create) {
    if (!folder_) folder_ = filesystem::OpenFolder(file_.parent_path());
    if (!folder_ && create && errno == ENOENT) folder_ = MakeFolders(file_.parent_path());
    if (folder_ && ::fstat(folder_.Get(), &folderInfo_) != 0) folder_ = UniqueFd();
    return folder_.Get();
}

std::optional<filesystem::FileOwner> SettingsPlace::OwnerOfNew() const {
    if (::geteuid() != 0 || !folder_) return std::nullopt;
    return NearestUserAbove(folder_.Get());
}

SettingsText SettingsPlace::Read() {
    const int folder = Folder(false);
    if (folder < 0) {
        if (errno == ENOENT) return {};
        ThrowUnreadable();
    }
    struct stat info {};
    if (::fstatat(folder, name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return {};
        ThrowUnreadable();
    }
    // Only a regular file is opened at all: a FIFO would block the open, a device the read.
    if (!S_ISREG(info.st_mode) || static_cast<std::uintmax_t>(info.st_size) > kMaxSettingsBytes)
        return {SettingsText::Broken, {}};
    const UniqueFd fd(
        ::openat(folder, name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT) return {};
        if (errno == ELOOP) return {SettingsText::Broken, {}};  // a link put there meanwhile
        ThrowUnreadable();
    }
    if (::fstat(fd.Get(), &info) != 0) ThrowUnreadable();
    if (!S_ISREG(info.st_mode)) return {SettingsText::Broken, {}};
    SettingsText text{SettingsText::Text, {}};
    char buffer[16384];
    for (;;) {
        const ssize_t count = ::read(fd.Get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) ThrowUnreadable();
        if (count == 0) return text;
        text.bytes.append(buffer, static_cast<std::size_t>(count));
        if (text.bytes.size() > kMaxSettingsBytes) return {SettingsText::Broken, {}};  // grew
    }
}

bool SettingsPlace::KeepAside() {
    const int folder = Folder(false);
    if (folder < 0) return false;
    for (int n = 0;; ++n) {
        const std::string kept = name_ + (n == 0 ? ".broken" : ".broken." + std::to_string(n));
        struct stat info {};
        // A name that cannot be examined is taken too: the rename then fails and says why.
        if (::fstatat(folder, kept.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) continue;
        if (::renameat(folder, name_.c_str(), folder, kept.c_str()) != 0) return false;
        WarningMsg(Format(L"Файл настроек \"%1%\" не читается и сохранён как \"%2%\"", path_,
                          filesystem::PathStr(file_.parent_path() / kept)));
        return true;
    }
}

void SettingsPlace::Write(const std::string& bytes) {
    const int folder = Folder(true);
    if (folder < 0 || !filesystem::ReplaceFileAt(folder, name_, bytes, OwnerOfNew()))
        SysError(L"Не удалось записать файл \"" + path_ + L"\": ");
}

// The lock is an exclusive flock of "<name>.lock" beside the file, in the user's own folder:
// there no other user can make, plant or hold it, as anyone could in a machine-wide lock
// folder, and so deny the user its own settings. The file stays for the next holder.
// A lock made here belongs to the user whose settings they are whichever of root and that
// user made it, so that both open it with a mode that keeps everyone else out. A lock found
// there is only taken, never changed by root: whatever stands at the name may be a link to a
// file of someone else. A user's run takes its own lock whatever links it has: a second one
// (the user's own "cp -al" backup of the home) does nothing to what the run may do.
UniqueFd SettingsPlace::Lock() {
    const std::string lockName = name_ + ".lock";
    const std::wstring lockPath = filesystem::PathStr(file_.parent_path() / lockName);
    const int timeout = detail::LibraryLockTimeout();
    const int folder = Folder(true);
    if (folder < 0) ThrowLockFailure(lockPath, GetSysErrorMsg());
    const uid_t self = ::geteuid();
    const auto user = OwnerOfNew();
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        // Never a blocking open: a FIFO at the name would hold it for good.
        const int flags = O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
        UniqueFd fd(::openat(folder, lockName.c_str(), flags | O_CREAT | O_EXCL, kLockMode));
        const bool made = static_cast<bool>(fd);
        if (!made && errno == EEXIST) {
            fd = UniqueFd(::openat(folder, lockName.c_str(), flags));
            if (!fd && errno == ENOENT) continue;  // removed meanwhile: made again
        }
        if (!fd) ThrowLockFailure(lockPath, GetSysErrorMsg());
        struct stat info {};
        if (::fstat(fd.Get(), &info) != 0) ThrowLockFailure(lockPath, GetSysErrorMsg());
        if (made) {
            // The mode is set, not left to the umask.
            if (user) (void)::fchown(fd.Get(), user->uid, user->gid);
            (void)::fchmod(fd.Get(), kLockMode);
        } else {
            // For root a second link would make the lock someone else's file as well.
            const bool ownersLock = S_ISREG(info.st_mode) && (self != 0 || info.st_nlink == 1) &&
                                    (info.st_uid == self || info.st_uid == folderInfo_.st_uid ||
                                     (user && info.st_uid == user->uid));
            if (!ownersLock) ThrowLockFailure(lockPath, L"не обычный файл этого пользователя");
            // A user's own lock that others may open is closed to them.
            if (self != 0 && info.st_uid == self && (info.st_mode & 07777) != kLockMode) {
                (void)::fchmod(fd.Get(), kLockMode);
            }
        }
        if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) return fd;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) ThrowLockFailure(lockPath, GetSysErrorMsg());
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        if (timeout >= 0 && waited.count() >= timeout) {
            ThrowLockFailure(lockPath, Format(L"не получена за %1% мс", timeout));
        }
        SleepFor(DateTimeDelta(steps::Milliseconds(10)));
    }
}

std::unique_ptr<IniParser> OpenSettings(const std::string& bytes,
                                        const std::shared_ptr<SettingsPlace>& place) {
    std::istringstream stream(bytes);
    return std::make_unique<IniParser>(
        stream, Encoding::UTF8, [place](const std::string& text) { place->Write(text); }, false);
}

std::wstring DefaultPath() {
    return filesystem::AbsolutePath(filesystem::ApplicationDataPath() / "user-config.ini");
}

}  // namespace

UserConfig::UserConfig() : UserConfig(DefaultPath()) {}

UserConfig::UserConfig(std::wstring path) : path_(std::move(path)) {
    const auto place = std::make_shared<SettingsPlace>(path_);
    lock_ = place->Lock();
    SettingsText text = place->Read();
    if (text.kind == SettingsText::Broken && !place->KeepAside()) {
        SysError(
            Format(L"Файл настроек \"%1%\" не является обычным файлом до %2% байт и не "
                   L"может быть сохранён в стороне: ",
                   path_, kMaxSettingsBytes));
    }
    if (text.kind != SettingsText::Text) {
        if (text.kind == SettingsText::Missing)
            WarningMsg(L"Configuration file \"" + path_ + L"\" not found");
        parser_ = OpenSettings(std::string(), place);
        return;
    }
    try {
        parser_ = OpenSettings(text.bytes, place);
    } catch (...) {
        // A broken file is never destroyed: without a place to keep it the error stands.
        if (!place->KeepAside()) throw;
        parser_ = OpenSettings(std::string(), place);
    }
}

UserConfig::~UserConfig() = default;

}  // namespace ovra
