#include "libs/installer/implementation/stages/deploy_to_dst_path.h"

#include "installer/app/log_lines.h"
#include "libs/pipeline/pipeline/async_co_call.h"

namespace ovra::zenkard {

namespace {

std::optional<boost::filesystem::path> Deploy(deployers::Deployer& deployer,
                                              const boost::filesystem::path& destination,
                                              bool perUser) {
    // Erasing the old rpm package first would lose the application when the new one then
    // fails to install.
    if (auto* rpm = dynamic_cast<deployers::RpmDeployer*>(&deployer)) {
        std::optional<boost::filesystem::path> installed = rpm->Upgrade(destination, perUser);
        if (!installed) ZK_LOG_ERROR(L"Install package error");
        return installed;
    }
    if (!deployer.Remove(perUser)) {
        ZK_LOG_ERROR(L"Unable to remove old package");
        return std::nullopt;
    }
    std::optional<boost::filesystem::path> installed = deployer.Install(destination, perUser);
    if (!installed) ZK_LOG_ERROR(L"Install package error");
    return installed;
}

}  // namespace

std::optional<boost::filesystem::path> DeployToDstPath::Do(
    deployers::Deployer& deployer, const boost::filesystem::path& destination, bool per_user) {
    auto work = [&deployer, &destination, per_user] {
        return Deploy(deployer, destination, per_user);
    };
    // Never left half-done, and the deployer is the pipeline's.
    const auto result = AsyncCoCall(context_, work, WhenUnwound::WaitForTheJob);
    if (result && *result) return **result;
    return std::nullopt;
}

}  // namespace ovra::zenkard
