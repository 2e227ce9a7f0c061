#include "base/files/special_folders.h"

#include <cstdlib>
#include <mutex>
#include <string>

#include "base/config/config.h"
#include "base/files/file_status.h"
#include "base/files/path_helpers.h"
#include "base/files/shared_library.h"
#include "base/process/process.h"
#include "base/text/error_log.h"
#include "base/text/file_names.h"

namespace ovra::filesystem {

namespace fs = boost::filesystem;

namespace {

const wchar_t kDataFolderKey[] = L"Ядро.Сервер приложений.КаталогДанных";
const wchar_t kStartFolderKey[] = L"КаталогЗапуска";
const wchar_t kDefaultTemporaryFolder[] = L"/tmp/";

std::wstring ComputeTemporaryPath() {
    const std::wstring value = Process::GetEnvVar(L"TMPDIR");
    if (value.empty()) return kDefaultTemporaryFolder;
    if (FileExist(detail::PathFromText(StringView(value)))) return value;
    ErrorMsg(L"Указанный в переменной окружения TMPDIR путь \"" + value +
             L"\" не существует.\nБудет использован путь по умолчанию");
    return kDefaultTemporaryFolder;
}

// Where a setting's relative folder was made absolute: the setting's source (its position in
// the order of ApplicationDataPath), its text and the folder. Kept for the process (never
// destroyed: logging asks for the folder at exit too).
struct ResolvedFolder {
    std::mutex mutex;
    int source = -1;
    std::string text;
    fs::path absolute;
};

ResolvedFolder& Resolved() {
    static ResolvedFolder* const resolved = new ResolvedFolder();
    return *resolved;
}

// A relative folder is the one a user who typed it means: below the working folder at the
// time the setting is taken. It is made absolute once and kept while the setting names the
// same text, so a program that changes its working folder later (a daemon's chdir("/")) is
// still told the folder its log files are being written in.
fs::path FromWorkingFolderOnce(int source, const fs::path& folder) {
    if (folder.empty() || folder.has_root_directory()) return folder;
    ResolvedFolder& resolved = Resolved();
    {
        std::lock_guard lock(resolved.mutex);
        if (resolved.source == source && resolved.text == folder.native()) return resolved.absolute;
    }
    // The working folder is read outside the lock; the first caller's result is kept.
    fs::path absolute = detail::FromWorkingFolder(folder);
    if (!absolute.has_root_directory()) return absolute;  // the working folder is gone
    std::lock_guard lock(resolved.mutex);
    if (resolved.source != source || resolved.text != folder.native()) {
        resolved.source = source;
        resolved.text = folder.native();
        resolved.absolute = std::move(absolute);
    }
    return resolved.absolute;
}

}  // namespace

std::wstring ExtractCurrentDirectory() {
    try {
        const SharedLibrary self(kBaseLibraryName, SharedLibrary::AttachLoaded);
        return ExtractFileDir(self.Location());
    } catch (...) {
        return std::wstring();
    }
}

fs::path ApplicationDataPath() {
    const std::wstring configured = Config::Instance().Get(kDataFolderKey, std::wstring());
    if (!configured.empty()) {
        return FromWorkingFolderOnce(
            0, detail::PathFromText(StringView(ExpandEnvVars(StringView(configured)))));
    }
    const char* environment = std::getenv("OVRA_DATADIR");
    if (environment && *environment) return FromWorkingFolderOnce(1, fs::path(environment));
    const std::wstring start = Config::Instance().Get(kStartFolderKey, std::wstring());
    if (!start.empty()) return FromWorkingFolderOnce(2, detail::PathFromText(StringView(start)));
    return detail::PathFromText(StringView(ExtractCurrentDirectory()));
}

fs::path ApplicationPersistentDataPath() { return ApplicationDataPath() / "persistent"; }

const std::wstring& TemporaryPath() {
    // A throwing initialiser leaves the static unset, so the next call computes it again.
    static const std::wstring path = ComputeTemporaryPath();
    return path;
}

}  // namespace ovra::filesystem
