#include "base/files/special_folders.h"

#include <cstdlib>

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

}  // namespace

std::wstring ExtractCurrentDirectory() {
    try {
        const SharedLibrary self(L"libovra-roz300.so", SharedLibrary::AttachLoaded);
        return ExtractFileDir(self.Location());
    } catch (...) {
        return std::wstring();
    }
}

fs::path ApplicationDataPath() {
    // A relative folder is the one a user who typed it means: below the working folder.
    const std::wstring configured = Config::Instance().Get(kDataFolderKey, std::wstring());
    if (!configured.empty()) {
        return detail::FromWorkingFolder(
            detail::PathFromText(StringView(ExpandEnvVars(StringView(configured)))));
    }
    const char* environment = std::getenv("OVRA_DATADIR");
    if (environment && *environment) return detail::FromWorkingFolder(fs::path(environment));
    const std::wstring start = Config::Instance().Get(kStartFolderKey, std::wstring());
    if (!start.empty()) return detail::FromWorkingFolder(detail::PathFromText(StringView(start)));
    return detail::PathFromText(StringView(ExtractCurrentDirectory()));
}

fs::path ApplicationPersistentDataPath() { return ApplicationDataPath() / "persistent"; }

const std::wstring& TemporaryPath() {
    // A throwing initialiser leaves the static unset, so the next call computes it again.
    static const std::wstring path = ComputeTemporaryPath();
    return path;
}

}  // namespace ovra::filesystem
