// Choosing how a package is deployed and how an installed one is looked up, from the
// package's file name; whether the installation is per user; and the clean-up after it.
//
//   SelectDeployer select(std::make_unique<LibArchiveOpener>());
//   std::unique_ptr<deployers::Deployer> deployer = select.Do("/tmp/x/KvetAdmin.tar.gz");
#pragma once

#include <boost/filesystem/path.hpp>
#include <memory>
#include <optional>

#include "installer/app/log_lines.h"
#include "installer/platform/archive_reader.h"
#include "installer/platform/deployers.h"
#include "installer/trust/temp_cleanup.h"

namespace ovra::zenkard {

struct PipelineContext;

// The name the application's package carries in rpm.
inline constexpr char kAppIdentifier[] = "kvetadmin";

class SelectDeployer {
public:
    // `unpacked`: what the archive deployer's folder becomes (RunFolder for a run's own
    // temporary copy).
    explicit SelectDeployer(
        std::unique_ptr<IArchiveOpener>&& opener,
        deployers::UnpackedFolder unpacked = deployers::UnpackedFolder::Installation)
        : opener_(std::move(opener)), unpacked_(unpacked) {}
    // rpm for ".rpm", the archive deployer for ".zip" and ".tar.gz" (which takes the
    // opener), none for ".msi", ".dmg" and folders, the null deployer for anything else.
    std::unique_ptr<deployers::Deployer> Do(const boost::filesystem::path& package);

private:
    std::unique_ptr<IArchiveOpener> opener_;
    deployers::UnpackedFolder unpacked_;
};

class SelectDeployQuerier {
public:
    // The rpm querier for ".rpm"; empty otherwise.
    std::unique_ptr<deployers::DeployQuerier> Do(const boost::filesystem::path& package);
};

class GetUserInfo {
public:
    // True for a per-user installation: the installer does not run as root.
    bool Do() const;
};

class GetTmpInstallDir {
public:
    explicit GetTmpInstallDir(PipelineContext& context) : context_(context) {}
    // A new unique name under the run's temporary folder (the context's temp_folder);
    // nothing is created. Empty when no temporary folder can be used.
    std::optional<boost::filesystem::path> Do() const;

private:
    PipelineContext& context_;
};

class CleanUpAfterInstall {
public:
    // keep: both lists forget their entries. Otherwise runs `first`, then `second`; false
    // when one of them failed (the second is not run after a failed first).
    template <class TFirst, class TSecond>
    bool Do(bool keep, TFirst& first, TSecond& second) {
        if (keep) {
            ZK_LOG_TRACE(L"Do not clean up");
            first.Disarm();
            second.Disarm();
            return true;
        }
        if (!first.Run(false)) return false;
        return second.Run(false);
    }
};

}  // namespace ovra::zenkard
