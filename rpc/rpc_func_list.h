// ovra::rpc::RPCFuncList, the RPC library's own method registry: the methods called through
// the RPC formats are registered and called here, apart from the process-wide registry.
//
//   #include "base/funclist/native_func_source.h"
//   ovra::FuncList& registry = ovra::rpc::RPCFuncList::Instance();
//   registry.AddFuncSource(L"native", std::make_shared<ovra::NativeFuncSourceProxy>());
//   bool known = registry.Check(L"Obj.Method", 2);
#pragma once

#include "base/funclist/func_list.h"

namespace ovra::rpc {

class RPCFuncList : public FuncList {
public:
    // The one instance, made by the first call from any thread and destroyed at exit.
    static RPCFuncList& Instance();
};

}  // namespace ovra::rpc
