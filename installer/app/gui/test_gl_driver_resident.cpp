// Linked into the test programs that open real windows. Closing the last window unloads
// Mesa's GL driver, and the blocks the driver still holds then look leaked to the leak
// checker, which can no longer even name the unloaded driver. Loading the driver once more
// here, never to be unloaded, keeps those blocks reachable, so the leak check stays on for
// everything else these programs do.
#include <dlfcn.h>

namespace {

struct GlDriverResident {
    GlDriverResident() {
        // A missing driver only means the windows will not open; the tests say so themselves.
        if (*OVRA_GL_DRIVER) ::dlopen(OVRA_GL_DRIVER, RTLD_LAZY | RTLD_NODELETE);
    }
};

const GlDriverResident resident;

}  // namespace
