/*
 * Keeps the switch in a function-local static, so concurrent first calls read the configuration
 * once; the sockets are created already non-blocking.
 */
#include "base/text/process_helpers.h"

#include <sys/socket.h>

#include "base/config/config.h"

namespace ovra {

bool IsUnitTest() {
    static const bool unit_test = Config::Instance().GetBool(L"__ovra__unit_test", false);
    return unit_test;
}

int MakeSocketPair(int* fds) { return ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fds); }

}  // namespace ovra
