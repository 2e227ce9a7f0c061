// ovra::UserConfig: the per-user settings file "user-config.ini" in the application-data
// folder, held open under a machine-wide lock named by its path, so that one holder at a
// time (in any process) reads and changes it.
//
//   ovra::UserConfig settings;
//   settings.Parser().SetValue(L"Окно.Ширина", 800);
//   settings.Parser().WriteChanges();
#pragma once

#include <memory>
#include <string>

#include "base/config/ini_parser.h"
#include "base/process/named_mutex.h"

namespace ovra {

class UserConfig {
public:
    // The file "user-config.ini" of ovra::filesystem::ApplicationDataPath(), made absolute.
    UserConfig();
    // Waits without limit for the named lock of the path, then reads the file as UTF-8 (a
    // missing file starts empty). A file that cannot be read is first kept aside, renamed to
    // "<path>.broken" (or "<path>.broken.<n>" when that name is taken), with a warning, and
    // the settings start empty. When it cannot be renamed, the reader's error is thrown and
    // the file is left as it is.
    explicit UserConfig(std::wstring path);
    UserConfig(const UserConfig&) = delete;
    UserConfig& operator=(const UserConfig&) = delete;
    // Releases the lock; the file is written only by WriteChanges (no autosave).
    ~UserConfig();

    const std::wstring& Path() const { return path_; }
    IniParser& Parser() { return *parser_; }

private:
    std::wstring path_;
    NamedMutex mutex_;
    std::unique_ptr<IniParser> parser_;
};

}  // namespace ovra
