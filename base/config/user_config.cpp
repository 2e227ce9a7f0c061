#include "base/config/user_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/path.hpp>
#include <cerrno>
#include <exception>
#include <sstream>

#include "base/files/directories.h"
#include "base/files/no_follow_open.h"
#include "base/files/path_helpers.h"
#include "base/files/special_folders.h"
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

private:
    // The folder's descriptor, or -1 with errno set.
    int Folder(bool create);
    [[noreturn]] void ThrowUnreadable() const {
        SysError(Format(L"Файл настроек \"%1%\" не читается и оставлен как есть: ", path_));
    }

    std::wstring path_;
    fs::path file_;
    std::string name_;
    UniqueFd folder_;
};

int SettingsPlace::Folder(bool create) {
    if (!folder_ && create) {
        try {
            filesystem::CreateDirByFileName(file_);
        } catch (...) {
            // The open below fails and says why.
        }
    }
    if (!folder_) folder_ = filesystem::OpenFolder(file_.parent_path());
    return folder_.Get();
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
    if (folder < 0 || !filesystem::ReplaceFileAt(folder, name_, bytes))
        SysError(L"Не удалось записать файл \"" + path_ + L"\": ");
}

std::unique_ptr<IniParser> OpenSettings(const std::string& bytes,
                                        const std::shared_ptr<SettingsPlace>& place) {
    std::istringstream stream(bytes);
    return std::make_unique<IniParser>(
        stream, Encoding::UTF8, [place](const std::string& text) { place->Write(text); }, false);
}

NamedMutex LockSettings(const std::wstring& path) {
    const int timeout = detail::LibraryLockTimeout();
    try {
        return NamedMutex(path, timeout);
    } catch (const Exception& e) {
        throw Exception(-1, Format(L"Файл настроек \"%1%\" недоступен: его блокировка не получена "
                                   L"за %2% мс (%3%)",
                                   path, timeout, e.ErrorMessage()));
    }
}

std::wstring DefaultPath() {
    return filesystem::AbsolutePath(filesystem::ApplicationDataPath() / "user-config.ini");
}

}  // namespace

UserConfig::UserConfig() : UserConfig(DefaultPath()) {}

UserConfig::UserConfig(std::wstring path) : path_(std::move(path)), mutex_(LockSettings(path_)) {
    const auto place = std::make_shared<SettingsPlace>(path_);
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
