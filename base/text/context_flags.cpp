#include "base/text/context_flags.h"

namespace ovra::detail {

TextContextState& CurrentContextState() {
    thread_local TextContextState state;
    return state;
}

}  // namespace ovra::detail
