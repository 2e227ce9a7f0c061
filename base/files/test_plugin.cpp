// A small shared object for the shared-library tests: one symbol of its own and one use of
// a symbol of a library it depends on.
#include <zlib.h>

extern "C" __attribute__((visibility("default"))) const char* OvraTestPluginVersion() {
    return zlibVersion();
}
