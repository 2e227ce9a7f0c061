// Identity of the RPC library; the RPC formats and errors
// add their own sources beside this file.
#include "base/text/exception.h"

namespace ovra::rpc::detail {

extern const char kLibraryName[];
const char kLibraryName[] = "libovra-vuz300";

// Keeps the base library bound even before the RPC formats use it.
[[maybe_unused]] const auto kBaseAnchor = &typeid(ovra::Exception);

}  // namespace ovra::rpc::detail
