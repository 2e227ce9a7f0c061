#include "base/process/ipc_namespace.h"

#include <cstdlib>
#include <cstring>

namespace ovra::detail {

std::string IpcNamespace() {
    const char* value = std::getenv("OVRA_IPC_NAMESPACE");
    if (!value) return std::string();
    const std::size_t length = std::strlen(value);
    if (length == 0 || length > 32) return std::string();
    // Only letters and digits: the word becomes part of file names and of a regular
    // expression, and must not reach another folder or look like the shared prefix.
    for (std::size_t i = 0; i < length; ++i) {
        const char c = value[i];
        const bool alnum =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) return std::string();
    }
    return std::string(value, length);
}

}  // namespace ovra::detail
