// Identity of the communication library; the transfer engine and the client services
// add their own sources beside this file.
#include "base/text/exception.h"

namespace ovra::communication::detail {

extern const char kLibraryName[];
const char kLibraryName[] = "libovra-communication300";

// Keeps the base library bound even before the transfer engine uses it.
[[maybe_unused]] const auto kBaseAnchor = &typeid(ovra::Exception);

}  // namespace ovra::communication::detail
