/*
 * Completes and checks the program options before a run. CheckArgs fills in a missing mode and
 * installer mode version, may turn one mode into another, and then applies the rules of the
 * resulting mode, which both change options and look for missing ones. Errors are logged and
 * collected into the returned bool. Last, the guid and service are taken from the name of the
 * executable if no guid was given. The order matters: the rules read the mode without testing it,
 * so it must be set first.
 */
#include "installer/app/check_args.h"

#include <regex>

#include "installer/app/log_lines.h"
#include "installer/app/path_text.h"
#include "installer/app/platform_dirs.h"

namespace ovra::zenkard {

namespace {

// Overwrites whatever was given, including an explicit false.
void ForceUnprivileged(InstallerProgramOptionsData& options, const char* site) {
    options.unprivileged.value = true;
    ZK_LOG_FOR(site, INFO, L"Forcing --unprivileged");
}

// Looks at whether a value is present, not at what it is, so an explicit false stays false.
void ForceUnprivilegedUnlessGiven(InstallerProgramOptionsData& options, const char* site) {
    if (options.unprivileged.value) return;
    ForceUnprivileged(options, site);
}

bool CheckInstallRequirements(const InstallerProgramOptionsData& options, const char* site) {
    // Both options are checked before returning, so that one run reports everything that is
    // missing.
    bool ok = true;
    if (!options.install_path.value) {
        ZK_LOG_FOR(site, ERROR, L"Install path not set!");
        ok = false;
    }
    if (!options.target.value) {
        ZK_LOG_FOR(site, ERROR, L"Target not set!");
        ok = false;
    }
    return ok;
}

void TakeSelfUpdateArchive(InstallerProgramOptionsData& options, const char* site) {
    if (!options.installer_archive_file.value) return;
    // Replaces an archive_file that was given as well: the installer archive wins when both are
    // set.
    options.archive_file.value = options.installer_archive_file.value;
    ZK_LOG_FOR(site, INFO, L"Got installer_archive_file, setting --archive_file = %1%",
               *options.archive_file.value);
}

bool CheckAskUpdate(InstallerProgramOptionsData& options, const char* site) {
    ForceUnprivileged(options, site);
    return CheckInstallRequirements(options, site);
}

bool CheckByMode(InstallerProgramOptionsData& options, const char* site) {
    const InstallerMode mode = *options.mode.value;
    switch (mode) {
        case InstallerMode::PORTABLE:
            ForceUnprivilegedUnlessGiven(options, site);
            return true;
        case InstallerMode::FULL_INSTALL:
            return true;
        case InstallerMode::CHECK_UPDATE:
            ForceUnprivileged(options, site);
            if (!options.cur_version.value) {
                ZK_LOG_FOR(site, ERROR, L"Current version not set!");
                return false;
            }
            return true;
        case InstallerMode::SELF_UPDATE: {
            ForceUnprivileged(options, site);
            const bool ok = CheckInstallRequirements(options, site);
            // Done even when the requirements failed; it changes the options but not the result.
            TakeSelfUpdateArchive(options, site);
            return ok;
        }
        case InstallerMode::DO_UPDATE:
            return CheckInstallRequirements(options, site);
        case InstallerMode::LAUNCHER: {
            bool ok = true;
            if (!options.role.value) {
                ZK_LOG_FOR(site, ERROR, L"Role not set!");
                ok = false;
            }
            ForceUnprivilegedUnlessGiven(options, site);
            return ok;
        }
        case InstallerMode::ASK_UPDATE:
            return CheckAskUpdate(options, site);
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    ZK_LOG_FOR(site, ERROR, L"Unknown mode %1%!!!", static_cast<int>(mode));
    return false;
}

void TakeGuidFromExecutable(InstallerProgramOptionsData& options, const char* site) {
    // A given guid ends the search at once, so the service is not read from the file name either.
    if (options.guid.value) return;
    std::optional<boost::filesystem::path> exe;
    {
        const std::unique_ptr<IPlatformDirs> dirs = CreatePlatformDirsLinux();
        exe = dirs->GetCurrentExecutable(false);
    }
    if (!exe) return;
    std::optional<GuidAndService> found = FindGuidAndService(PathToWide(exe->filename()));
    if (!found) return;
    options.guid.value = found->guid;
    ZK_LOG_FOR(site, INFO, L"Got guid = %1%", found->guid);
    if (found->service) {
        // Replaces a service that was given, but only if the file name holds one; otherwise the
        // option is left as it was.
        options.service.value = found->service;
        ZK_LOG_FOR(site, INFO, L"Got service = %1%", *found->service);
    }
}

}  // namespace

std::optional<GuidAndService> FindGuidAndService(const std::wstring& fileName) {
    // The guid may stand anywhere in the name, and the service must follow it directly after an
    // underscore. "Setup_01234567-89ab-cdef-0123-456789abcdef_my-app.exe" gives that guid and the
    // service "my-app", because the dot is neither a letter nor a hyphen. With "_7z" after the
    // guid, the optional part does not match and the service stays empty.
    static const std::wregex kPattern(
        L"([0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12})"
        L"(?:_([-a-zA-Z]+))?",
        std::regex_constants::ECMAScript);
    std::wsmatch match;
    if (!std::regex_search(fileName, match, kPattern)) return std::nullopt;
    GuidAndService result;
    result.guid = match[1].str();
    if (match[2].matched && match[2].length() != 0) result.service = match[2].str();
    return result;
}

bool CheckArgs(InstallerProgramOptionsData& options) {
    // Every line of the check names CheckArgs as its site, whichever helper writes it.
    const char* site = __PRETTY_FUNCTION__;
    // A missing version counts as Legacy, so DO_UPDATE given without a version takes the branch
    // below and becomes ASK_UPDATE.
    if (!options.installer_mode_version.value) {
        options.installer_mode_version.value = InstallerModeVersion::Legacy;
    }
    if (!options.mode.value) options.mode.value = InstallerMode::PORTABLE;

    bool ok = true;
    if (*options.installer_mode_version.value == InstallerModeVersion::Legacy &&
        *options.mode.value == InstallerMode::DO_UPDATE) {
        ZK_LOG_FOR(site, WARNING, L"Update from old maintenance detected!");
        // The mode is changed in the caller's options, so code that reads them later sees
        // ASK_UPDATE. Unlike DO_UPDATE, this mode also forces unprivileged.
        options.mode.value = InstallerMode::ASK_UPDATE;
        ok = CheckAskUpdate(options, site);
    } else {
        ok = CheckByMode(options, site);
    }

    // Runs after a failed check too, and finding no guid is not an error: the result was settled
    // above.
    TakeGuidFromExecutable(options, site);
    return ok;
}

}  // namespace ovra::zenkard
