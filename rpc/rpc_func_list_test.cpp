#include "rpc/rpc_func_list.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/funclist/func_list.h"

namespace ovra::rpc {
namespace {

// Racing first calls must all get the one instance, and it is not the process-wide one.
TEST(RPCFuncListTest, EveryThreadGetsTheOneInstance) {
    constexpr int kThreads = 16;
    std::vector<RPCFuncList*> seen(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&seen, i] { seen[i] = &RPCFuncList::Instance(); });
    }
    for (auto& t : threads) t.join();
    for (RPCFuncList* p : seen) EXPECT_EQ(p, &RPCFuncList::Instance());
    EXPECT_NE(static_cast<FuncList*>(&RPCFuncList::Instance()),
              static_cast<FuncList*>(&ServiceFuncList::Instance()));
}

}  // namespace
}  // namespace ovra::rpc
