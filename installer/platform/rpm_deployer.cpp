#include <algorithm>
#include <set>

#include "installer/app/log_lines.h"
#include "installer/app/path_text.h"
#include "installer/platform/deployers.h"
#include "installer/platform/rpm_commands.h"
#include "installer/platform/rpm_refusal.h"

namespace ovra::zenkard::deployers {
namespace {

std::wstring Utf8(std::string_view text) {
    return DecodeToWString(BinaryStringView(text.data(), text.size()), Encoding::UTF8);
}

// rpm installs and records the new package before it erases the installed ones, so a
// failing script of an old package ends the transaction with an error while the new
// version is in place and the old one stays recorded beside it; every later upgrade would
// fail in that script again. When rpm recorded the package (once more than `before`, the
// records of its name before the upgrade), the other records of its name are dropped
// without their scripts and the deployment counts as done. False when rpm did not record
// the package: then the installed version is as it was (also the same version, whose files
// a failed reinstall did not rewrite).
bool KeepRecordedPackage(const boost::filesystem::path& package, const std::string& name,
                         const boost::filesystem::path& target, bool perUser,
                         const std::vector<std::string>& before, const std::string& rpmErrors) {
    const std::optional<std::string> nevra = RpmQueryPackageFile(package, perUser).GetNevra();
    if (!nevra) return false;
    const std::optional<std::vector<std::string>> recorded = RpmQuery(name, perUser).GetRecorded();
    if (!recorded || std::count(recorded->begin(), recorded->end(), *nevra) <=
                         std::count(before.begin(), before.end(), *nevra)) {
        return false;
    }
    ZK_LOG_WARNING(
        L"Package %1% recorded although rpm ended with an error (%2%), the other records of "
        L"%3% are erased without their scripts",
        Utf8(*nevra), Utf8(rpmErrors), Utf8(name));
    std::set<std::string> others(recorded->begin(), recorded->end());
    others.erase(*nevra);
    for (const std::string& other : others) {
        if (!RpmRemove(other, perUser, RpmRemove::Scripts::Skip).Run()) {
            ZK_LOG_ERROR(L"Unable to erase package %1%", Utf8(other));
        }
    }
    // The same version installed over itself is recorded twice: an erase by its name would
    // take both records and the files, so the database alone is rewritten.
    if (std::count(recorded->begin(), recorded->end(), *nevra) > 1 &&
        !RpmInstall(package, target, perUser, RpmInstall::Mode::Record).Run()) {
        ZK_LOG_ERROR(L"Unable to record package %1% once", Utf8(*nevra));
    }
    return true;
}

// rpm ends with code 0 also when its database could not be written (a full disk): the files
// of the new version may then be in place while the old version stays recorded. And it ends
// with 0, having printed "error:" lines, when a package's script printed them or a Lua
// script failed, the package installed all the same. So the database decides: the upgrade
// counts as done only when it records the package, and nothing else of its name; the next
// upgrade installs the package again. What rpm printed goes with the verdict to the log.
bool RecordedAlone(const boost::filesystem::path& package, const std::string& name, bool perUser,
                   const std::string& rpmErrors) {
    const std::optional<std::string> nevra = RpmQueryPackageFile(package, perUser).GetNevra();
    if (!nevra) return false;
    const std::optional<std::vector<std::string>> recorded = RpmQuery(name, perUser).GetRecorded();
    if (!recorded) return false;
    if (recorded->size() == 1 && recorded->front() == *nevra) {
        if (!rpmErrors.empty()) {
            ZK_LOG_WARNING(L"rpm ended with code 0 and recorded package %1% after reporting: %2%",
                           Utf8(*nevra), Utf8(rpmErrors));
        }
        return true;
    }
    std::string found;
    for (const std::string& record : *recorded) found += (found.empty() ? "" : ", ") + record;
    const std::wstring records = Utf8(found.empty() ? "nothing" : found);
    if (rpmErrors.empty()) {
        ZK_LOG_ERROR(L"rpm ended with code 0 but its database records %1% in place of package %2%",
                     records, Utf8(*nevra));
    } else {
        ZK_LOG_ERROR(
            L"rpm ended with code 0 but its database records %1% in place of package %2%: %3%",
            records, Utf8(*nevra), Utf8(rpmErrors));
    }
    return false;
}

}  // namespace

RpmDeployer::RpmDeployer(boost::filesystem::path package, std::string applicationId)
    : package_(std::move(package)), applicationId_(std::move(applicationId)) {}

bool RpmDeployer::Remove(bool perUser) {
    const std::optional<std::string> name = RpmQueryPackageFile(package_, perUser).GetName();
    if (!name) {
        ZK_LOG_ERROR(L"Can't get package name, unable to remove");
        return false;
    }
    // The package file names what is erased: a package that is not the application's
    // must never make the installer erase another package of the machine.
    if (applicationId_.empty() || *name != applicationId_) {
        ZK_LOG_ERROR(L"Package %1% is not the application's package %2%, nothing removed",
                     Utf8(*name), Utf8(applicationId_));
        return false;
    }
    if (!RpmQuery(*name, perUser).GetInstallLocation()) {
        ZK_LOG_DEBUG(L"Package is not installed");
        return true;
    }
    if (RpmRemove(*name, perUser).Run()) return true;
    ZK_LOG_WARNING(L"Can't remove package, try force remove");
    if (RpmRemove(*name, perUser, RpmRemove::Scripts::Skip).Run()) return true;
    ZK_LOG_ERROR(L"Can't remove package");
    return false;
}

std::optional<boost::filesystem::path> RpmDeployer::Install(const boost::filesystem::path& target,
                                                            bool perUser) {
    if (RpmInstall(package_, target, perUser).Run()) return target;
    ZK_LOG_ERROR(L"Unable to install package %1% to %2%", PathToWide(package_), PathToWide(target));
    return std::nullopt;
}

std::optional<boost::filesystem::path> RpmDeployer::Upgrade(const boost::filesystem::path& target,
                                                            bool perUser) {
    packageRefused_ = false;
    refusal_.clear();
    installedVersion_.clear();
    const std::optional<std::string> name = RpmQueryPackageFile(package_, perUser).GetName();
    if (!name) {
        packageRefused_ = true;
        ZK_LOG_ERROR(L"Package file %1% is no package rpm can read, nothing deployed",
                     PathToWide(package_));
        return std::nullopt;
    }
    if (applicationId_.empty() || *name != applicationId_) {
        packageRefused_ = true;
        ZK_LOG_ERROR(
            L"Package %1% is not the application's package %2%, nothing deployed (package "
            L"file %3%)",
            Utf8(*name), Utf8(applicationId_), PathToWide(package_));
        return std::nullopt;
    }
    const std::vector<std::string> before =
        RpmQuery(*name, perUser).GetRecorded().value_or(std::vector<std::string>{});
    // The package in place names what is installed; a query that fails leaves it unknown.
    const auto installed = [&] {
        installedVersion_ = RpmQueryPackageFile(package_, perUser).GetVersion().value_or("");
        return target;
    };
    RpmInstall upgrade(package_, target, perUser, RpmInstall::Mode::Upgrade);
    if (upgrade.Run()) {
        if (RecordedAlone(package_, *name, perUser, upgrade.Errors())) return installed();
        ZK_LOG_ERROR(L"Unable to install package %1% to %2%", PathToWide(package_),
                     PathToWide(target));
        return std::nullopt;
    }
    if (KeepRecordedPackage(package_, *name, target, perUser, before, upgrade.Errors())) {
        return installed();
    }
    refusal_ = RpmRefusal(upgrade.Errors());
    if (!refusal_.empty()) {
        ZK_LOG_ERROR(L"rpm refused package %1% (to %2%): %3%", PathToWide(package_),
                     PathToWide(target), Utf8(refusal_));
        return std::nullopt;
    }
    ZK_LOG_ERROR(L"Unable to install package %1% to %2%", PathToWide(package_), PathToWide(target));
    return std::nullopt;
}

NullDeployer::NullDeployer(boost::filesystem::path path) : path_(std::move(path)) {}

bool NullDeployer::Remove(bool /*perUser*/) { return true; }

std::optional<boost::filesystem::path> NullDeployer::Install(
    const boost::filesystem::path& /*target*/, bool /*perUser*/) {
    return path_;
}

std::optional<boost::filesystem::path> RpmDeployQuerier::InstallLocaton(std::string_view name,
                                                                        bool perUser) {
    std::optional<boost::filesystem::path> location =
        RpmQuery(std::string(name), perUser).GetInstallLocation();
    if (!location) {
        ZK_LOG_DEBUG(L"Package is not installed");
        return std::nullopt;
    }
    ZK_LOG_DEBUG(L"Found installed application in %1%", PathToWide(*location));
    return location;
}

std::unique_ptr<Deployer> CreateNullDeployer(const boost::filesystem::path& path) {
    return std::make_unique<NullDeployer>(path);
}

std::unique_ptr<Deployer> CreateRpmDeployer(const boost::filesystem::path& package,
                                            const std::string& applicationId) {
    return std::make_unique<RpmDeployer>(package, applicationId);
}

std::unique_ptr<DeployQuerier> CreateRpmDeployQuerier() {
    return std::make_unique<RpmDeployQuerier>();
}

}  // namespace ovra::zenkard::deployers
