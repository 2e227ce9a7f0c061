#include "rpc/rpc_func_list.h"

namespace ovra::rpc {

RPCFuncList& RPCFuncList::Instance() {
    // A function-local static is created exactly once even when the first calls race, and
    // later calls take no lock; a process that never asks never creates it.
    static RPCFuncList instance;
    return instance;
}

}  // namespace ovra::rpc
