/*
 * Names the client application and gives each run mode its printable name.
 */
#include "installer/app/installer_options.h"

#include "base/text/format.h"

namespace ovra::zenkard {

const std::wstring ClientAppName = L"KvetAdmin";

std::wstring ToString(InstallerMode mode) {
    switch (mode) {
        case InstallerMode::PORTABLE:
            return L"PORTABLE";
        case InstallerMode::FULL_INSTALL:
            return L"FULL_INSTALL";
        case InstallerMode::CHECK_UPDATE:
            return L"CHECK_UPDATE";
        case InstallerMode::SELF_UPDATE:
            return L"SELF_UPDATE";
        case InstallerMode::DO_UPDATE:
            return L"DO_UPDATE";
        case InstallerMode::LAUNCHER:
            return L"LAUNCHER";
        case InstallerMode::ASK_UPDATE:
            return L"ASK_UPDATE";
    }
    // The switch has no default, so a number outside the enumeration ends up here: 7 gives
    // "<unknown mode 7>", and -1 prints as 4294967295 because of the unsigned cast.
    return ovra::Format(L"<unknown mode %1%>", static_cast<uint32_t>(mode));
}

}  // namespace ovra::zenkard
