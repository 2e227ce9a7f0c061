/*
 * Maps a package's file name to the object that deploys it or looks it up once installed, and
 * settles whether the installation is per user and which temporary folder name to use. The
 * package's content plays no part in the choice; the disk is asked only whether the path is a
 * folder.
 */
#include "libs/installer/implementation/stages/deployer_selection.h"

#include <boost/filesystem/operations.hpp>
#include <string>

#include "installer/app/path_text.h"
#include "installer/app/platform_dirs.h"
#include "libs/pipeline/pipeline/pipeline_context.h"

namespace ovra::zenkard {

namespace fs = boost::filesystem;

std::unique_ptr<deployers::Deployer> SelectDeployer::Do(const fs::path& package) {
    ZK_LOG_DEBUG(L"Select deployer for %1%", PathToWide(package));
    const std::wstring extension = PathToWide(package.extension());
    if (extension == L".msi") return nullptr;
    if (extension == L".rpm") return deployers::CreateRpmDeployer(package, kAppIdentifier);
    if (extension == L".dmg") return nullptr;
    // extension() gives just the last suffix, ".gz" for KvetAdmin.tar.gz, so the double suffix is
    // searched for in the text of the path.
    if (extension == L".zip" || PathToWide(package).find(L".tar.gz") != std::wstring::npos) {
        return deployers::CreateArchiveDeployer(std::move(opener_), package, unpacked_);
    }
    // A path that does not exist is no folder either and goes on to the null deployer.
    if (fs::is_directory(package)) {
        ZK_LOG_ERROR(L"Unknown package type");
        return nullptr;
    }
    return deployers::CreateNullDeployer(package);
}

std::unique_ptr<deployers::DeployQuerier> SelectDeployQuerier::Do(const fs::path& package) {
    ZK_LOG_DEBUG(L"Select deployer for %1%", PathToWide(package));
    const std::wstring extension = PathToWide(package.extension());
    if (extension == L".msi" || extension == L".dmg") return nullptr;
    if (extension == L".rpm") return deployers::CreateRpmDeployQuerier();
    ZK_LOG_ERROR(L"Unknown package type for deploy query");
    return nullptr;
}

bool GetUserInfo::Do() const { return !IsRunningAsRoot(); }

std::optional<fs::path> GetTmpInstallDir::Do() const {
    const fs::path& tmp = context_.temp_folder.Get();
    if (tmp.empty()) return std::nullopt;
    const fs::path dir = tmp / fs::unique_path("%%%%-%%%%-%%%%-%%%%");
    ZK_LOG_DEBUG(L"GetTmpInstallDir %1%", PathToWide(dir));
    return dir;
}

}  // namespace ovra::zenkard
