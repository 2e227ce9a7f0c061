// Deployers put a downloaded package in place and say where it landed: an rpm package
// through rpm, a ".tar.gz" or ".zip" package by unpacking it, anything else stays where it
// is (the null deployer). The deploy querier asks rpm where an application is installed.
//
//   std::unique_ptr<Deployer> deployer = CreateRpmDeployer(package, "kvetadmin");
//   if (deployer->Remove(perUser)) std::optional<path> at = deployer->Install(target, perUser);
//
// Every expected failure is logged at ERROR and comes back as false or an empty optional.
#pragma once

#include <boost/filesystem/path.hpp>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "installer/platform/archive_reader.h"

namespace ovra::zenkard {

namespace deployers {

class Deployer {
public:
    virtual ~Deployer() = default;
    // True when no older installation stands in the way any more.
    virtual bool Remove(bool perUser) = 0;
    // The folder where the package now lives; empty on failure.
    virtual std::optional<boost::filesystem::path> Install(const boost::filesystem::path& target,
                                                           bool perUser) = 0;
    // After a failed deployment: whether the package file itself was refused (it is no
    // package of its kind, a damaged one or another application's), rather than its
    // deployment failing on the way.
    bool PackageRefused() const { return packageRefused_; }
    // After a failed deployment of a package that was read: the system package manager's
    // reason when it refused to install the package (a missing dependency, a failing
    // script, a conflict), in its own words (UTF-8); empty when it did not say, or when the
    // disk could not take the package.
    const std::string& Refusal() const { return refusal_; }
    // After a deployment that put the package in place: its version as the package manager
    // records it (UTF-8); empty when the deployer cannot tell (an archive names none).
    const std::string& InstalledVersion() const { return installedVersion_; }

protected:
    bool packageRefused_ = false;
    std::string refusal_;
    std::string installedVersion_;
};

class DeployQuerier {
public:
    virtual ~DeployQuerier() = default;
    virtual std::optional<boost::filesystem::path> InstallLocaton(std::string_view name,
                                                                  bool perUser) = 0;
};

// What the folder an archive is unpacked into becomes once complete.
enum class UnpackedFolder {
    // An installation: it stays wherever the run goes on.
    Installation,
    // This run's temporary folder (a portable copy): it keeps the run's mark (run_mark.h),
    // so that a later run of the user removes it when this one is killed before it lets the
    // folder go (ReleaseRunFolder), and this run removes it when it fails.
    RunFolder,
};

// Unpacks an archive package into the target folder. The archive is unpacked into a fresh
// folder beside the target, made by this run alone and marked as this run's while it is
// filled, and given the target's name only when every entry was written and nothing stands
// at that name; whatever stands there (another user's plant in a shared folder) is left as
// it was and the installation stays in its own folder, whose path Install then gives. A
// failed deployment leaves nothing behind; before it unpacks, the unpack folders that
// killed runs of this user left beside the target go (RemoveEndedRunFolders). Entries that
// would write outside the folder (absolute names, "..", through links, links that point
// outside) fail the deployment; set-user-id, set-group-id and sticky bits are dropped;
// device, FIFO and socket entries are skipped with a WARNING.
class ArchiveDeployer : public Deployer {
public:
    ArchiveDeployer(std::unique_ptr<IArchiveOpener> opener, boost::filesystem::path package,
                    UnpackedFolder unpacked = UnpackedFolder::Installation);
    // Nothing to remove: logs WARNING and returns true.
    bool Remove(bool perUser) override;
    std::optional<boost::filesystem::path> Install(const boost::filesystem::path& target,
                                                   bool perUser) override;

private:
    std::unique_ptr<IArchiveOpener> opener_;
    boost::filesystem::path package_;
    UnpackedFolder unpacked_;
};

// Installs an rpm package with the target folder as its prefix; removes an installed
// package of the same name first. Only a package named `applicationId` is ever erased.
class RpmDeployer : public Deployer {
public:
    RpmDeployer(boost::filesystem::path package, std::string applicationId);
    bool Remove(bool perUser) override;
    std::optional<boost::filesystem::path> Install(const boost::filesystem::path& target,
                                                   bool perUser) override;
    // Installs or replaces the application's package in one rpm transaction, so that a
    // failure leaves the installed version as it was. The package goes in whatever is
    // installed: the same version again, an older one, or over both versions that a
    // transaction killed half-way left recorded. When rpm ends with an error after it has
    // recorded the package (a failing uninstall script of an installed version), the other
    // records of the name are erased without their scripts and the deployment counts as
    // done, with a WARNING carrying rpm's errors. When rpm refuses the package, Refusal()
    // gives its reason (RpmRefusal). Done, InstalledVersion() gives the package's version.
    // Only a package named `applicationId` is deployed this way.
    std::optional<boost::filesystem::path> Upgrade(const boost::filesystem::path& target,
                                                   bool perUser);

private:
    boost::filesystem::path package_;
    std::string applicationId_;
};

// Deploys nothing: Install returns the path it was made with.
class NullDeployer : public Deployer {
public:
    explicit NullDeployer(boost::filesystem::path path);
    bool Remove(bool perUser) override;
    std::optional<boost::filesystem::path> Install(const boost::filesystem::path& target,
                                                   bool perUser) override;

private:
    boost::filesystem::path path_;
};

class RpmDeployQuerier : public DeployQuerier {
public:
    std::optional<boost::filesystem::path> InstallLocaton(std::string_view name,
                                                          bool perUser) override;
};

std::unique_ptr<Deployer> CreateArchiveDeployer(
    std::unique_ptr<IArchiveOpener> opener, const boost::filesystem::path& package,
    UnpackedFolder unpacked = UnpackedFolder::Installation);
std::unique_ptr<Deployer> CreateNullDeployer(const boost::filesystem::path& path);
// `applicationId` is the name the application's package carries in rpm.
std::unique_ptr<Deployer> CreateRpmDeployer(const boost::filesystem::path& package,
                                            const std::string& applicationId);
std::unique_ptr<DeployQuerier> CreateRpmDeployQuerier();

// The archive deployer's callback for one entry, writing below `target`: creates folders
// and links itself (empty result) and returns the new file's stream for a regular file.
// An existing file at the destination is replaced; an existing folder is left alone and
// the entry's data skipped. Throws ExtractionRefused for an entry that would write outside
// `target`, std::system_error for file-system failures.
std::optional<std::fstream> ProcessingFile(const ArchiveEntryInfo& entry,
                                           const boost::filesystem::path& target);

}  // namespace deployers

// The empty pointer that stands for "no deployer" or "no querier".
template <class T>
std::unique_ptr<T> MakeNullUniquePtr() {
    return nullptr;
}

}  // namespace ovra::zenkard
