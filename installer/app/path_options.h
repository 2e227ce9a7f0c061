// The paths among the installer's options, written once as their callers mean them: a folder
// written with a trailing separator (as shell completion writes it), a doubled separator or a
// "." part names what the plain path names, and every comparison, log line and started
// program after the options are read sees the plain form alone.
//
//   ParsedProgramOptions parsed = ...;
//   NormalizePathOptions(parsed.options);   // "/opt/apps/KvetAdmin/" -> "/opt/apps/KvetAdmin"
#pragma once

#include "installer/app/installer_options.h"

namespace ovra::zenkard {

// Rewrites install_path, archive_file, installer_archive_file and log_file, where given, as
// NormalPath writes them (".." stays; an empty text stays empty). Never throws but for memory.
void NormalizePathOptions(InstallerProgramOptionsData& options);

}  // namespace ovra::zenkard
