// ovra::UserConfig: the per-user settings file "user-config.ini" in the application-data
// folder, held open under a lock beside it ("user-config.ini.lock", in the user's own
// folder, where no other user can take it), so that one holder at a time (in any process)
// reads and changes it.
//
//   ovra::UserConfig settings;
//   settings.Parser().SetValue(L"Окно.Ширина", 800);
//   settings.Parser().WriteChanges();
#pragma once

#include <memory>
#include <string>

#include "base/config/ini_parser.h"
#include "base/files/no_follow_open.h"

namespace ovra {

class UserConfig {
public:
    // The file "user-config.ini" of ovra::filesystem::ApplicationDataPath(), made absolute.
    UserConfig();
    // Waits for the lock of the path (an exclusive flock of "<path>.lock", made when missing
    // with the folder; only a regular file of this user, of the folder's owner or of the
    // user whose settings they are is taken, by root only with one link, and root changes
    // no lock it did not make) for at most
    // detail::LibraryLockTimeout() (named_mutex.h), else throws ovra::Exception
    // "Файл настроек \"<path>\" недоступен: ...". Then reads the file as UTF-8 (a missing
    // file or folder starts empty). The file is opened relative to its folder and never
    // through a link; only a regular file of at most 1 MiB is read. What cannot be read as
    // settings (a link, a FIFO, a device, a folder, a larger file, a text that does not
    // parse) is first kept aside, renamed to
    // "<path>.broken" (or "<path>.broken.<n>" when that name is taken), with a warning, and
    // the settings start empty; when it cannot be renamed, the error is thrown and it is left
    // as it is. A file that exists but cannot be read (no permission, a read error) is never
    // replaced: the constructor logs and throws ovra::Exception.
    explicit UserConfig(std::wstring path);
    UserConfig(const UserConfig&) = delete;
    UserConfig& operator=(const UserConfig&) = delete;
    // Releases the lock; the file is written only by WriteChanges (no autosave), as a new
    // file beside it renamed over the name, relative to the folder opened at construction (or
    // created then, when it was missing). What root makes for another user's settings (the
    // missing folders, the lock, the settings file) belongs to that user: the owner of the
    // nearest folder at or above the settings folder that is not root's (such as the home).
    ~UserConfig();

    const std::wstring& Path() const { return path_; }
    IniParser& Parser() { return *parser_; }

private:
    std::wstring path_;
    filesystem::UniqueFd lock_;
    std::unique_ptr<IniParser> parser_;
};

}  // namespace ovra
