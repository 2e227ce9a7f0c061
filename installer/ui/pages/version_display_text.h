// The text a page shows for an application version.
#pragma once

#include <string>

#include "installer/app/application_version.h"

namespace ovra::zenkard {

// "..." while the version has not arrived (all four numbers 0), else "major.minor.build.revision".
std::string VersionToDisplayText(const ApplicationVersion& version);

}  // namespace ovra::zenkard
