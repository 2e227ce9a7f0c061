// The option check of start-up: completes the options where the run mode implies a value,
// checks that the mode has what it needs, and takes the installation's guid and service
// from the program's own file name when no guid was given.
//
//   if (!CheckArgs(options)) return 2;   // every missing requirement was logged
#pragma once

#include <optional>
#include <string>

#include "installer/app/installer_options.h"

namespace ovra::zenkard {

// True when the options are usable. Changes them in place: `mode` and
// `installer_mode_version` are always set afterwards. Logs one ERROR line per failed
// requirement, so one run reports everything its mode lacks. Never throws on bad options.
bool CheckArgs(InstallerProgramOptionsData& options);

// The guid ("8-4-4-4-12" hexadecimal digits, as written) and the optional service (letters
// and hyphens after an underscore) found in a program file name.
struct GuidAndService {
    std::wstring guid;
    std::optional<std::wstring> service;
};
std::optional<GuidAndService> FindGuidAndService(const std::wstring& fileName);

}  // namespace ovra::zenkard
