#include "libs/installer/implementation/stages/find_installed_app.h"

#include <string>

#include "installer/app/log_lines.h"
#include "installer/app/path_text.h"
#include "installer/trust/resolved_path.h"
#include "libs/pipeline/pipeline/async_co_call.h"

namespace ovra::zenkard {

namespace {

std::optional<boost::filesystem::path> Search(deployers::DeployQuerier& querier,
                                              const std::string& name) {
    const std::wstring wideName =
        DecodeToWString(BinaryStringView(name.data(), name.size()), Encoding::UTF8);
    // A location is written once as the package database means it: a prefix recorded with
    // a trailing separator names the folder without it.
    ZK_LOG_DEBUG(L"Try to find app [%1%] installed in per machine", wideName);
    if (std::optional<boost::filesystem::path> location = querier.InstallLocaton(name, false)) {
        location = NormalPath(*location);
        ZK_LOG_DEBUG(L"Found app installed in %1% per machine", PathToWide(*location));
        return location;
    }
    ZK_LOG_DEBUG(L"Try to find app [%1%] installed in per user", wideName);
    if (std::optional<boost::filesystem::path> location = querier.InstallLocaton(name, true)) {
        location = NormalPath(*location);
        ZK_LOG_DEBUG(L"Found app installed in %1% per user", PathToWide(*location));
        return location;
    }
    return std::nullopt;
}

}  // namespace

std::optional<boost::filesystem::path> FindInstalledApp::Do(deployers::DeployQuerier& querier,
                                                            std::string_view name) {
    // The name ends at its first NUL character, as the package database reads it.
    const std::string packageName(name.substr(0, name.find('\0')));
    // The querier is the pipeline's.
    auto search = [&querier, &packageName] { return Search(querier, packageName); };
    std::optional<std::optional<boost::filesystem::path>> result =
        AsyncCoCall(context_, search, WhenUnwound::WaitForTheJob);
    if (!result) return std::nullopt;
    return *result;
}

}  // namespace ovra::zenkard
