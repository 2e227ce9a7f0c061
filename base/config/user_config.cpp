#include "base/config/user_config.h"

#include <boost/filesystem/operations.hpp>
#include <exception>

#include "base/files/path_helpers.h"
#include "base/files/special_folders.h"
#include "base/text/error_log.h"
#include "base/text/format.h"

namespace ovra {

namespace {

namespace fs = boost::filesystem;

std::unique_ptr<IniParser> OpenSettings(const std::wstring& path) {
    return std::make_unique<IniParser>(path, Encoding::UTF8, false);
}

// A name beside the file that nothing holds yet, so that no earlier kept copy is replaced.
fs::path FreeBrokenName(const fs::path& file) {
    for (int n = 0;; ++n) {
        fs::path candidate = file;
        candidate += n == 0 ? L".broken" : L".broken." + std::to_wstring(n);
        boost::system::error_code code;
        const fs::file_status status = fs::symlink_status(candidate, code);
        // A name that cannot be examined is taken too: the rename then fails and reports it.
        if (status.type() == fs::file_not_found || status.type() == fs::status_error)
            return candidate;
    }
}

// Renames the unreadable file out of the way; false when it cannot be moved.
bool KeepAside(const std::wstring& path) {
    const fs::path file(path);
    const fs::path kept = FreeBrokenName(file);
    boost::system::error_code code;
    fs::rename(file, kept, code);
    if (code) return false;
    WarningMsg(Format(L"Файл настроек \"%1%\" не читается и сохранён как \"%2%\"", path,
                      filesystem::PathStr(kept)));
    return true;
}

std::wstring DefaultPath() {
    return filesystem::AbsolutePath(filesystem::ApplicationDataPath() / "user-config.ini");
}

}  // namespace

UserConfig::UserConfig() : UserConfig(DefaultPath()) {}

UserConfig::UserConfig(std::wstring path) : path_(std::move(path)), mutex_(path_) {
    try {
        parser_ = OpenSettings(path_);
    } catch (...) {
        // A broken file is never destroyed: without a place to keep it the error stands.
        if (!KeepAside(path_)) throw;
        parser_ = OpenSettings(path_);
    }
}

UserConfig::~UserConfig() = default;

}  // namespace ovra
