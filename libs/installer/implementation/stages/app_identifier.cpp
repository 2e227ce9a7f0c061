/*
 * Returns one fixed name, built as a new string each call.
 */
#include "libs/installer/implementation/stages/app_identifier.h"

namespace ovra::zenkard {

std::string GetAppIdentifier::Do() const { return "kvetadmin"; }

}  // namespace ovra::zenkard
