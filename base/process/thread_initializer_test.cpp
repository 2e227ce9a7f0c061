/*
 * Checks that actions made on one thread carry its state to another, and that the registry keeps
 * order and skips empty factories. Nothing can be unregistered, so what is added here stays for
 * the rest of the program.
 */
#include "base/process/thread_initializer.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace ovra {
namespace {

std::vector<std::string> initJournal;
thread_local std::string thread_tag = "none";

// Captured on the starting thread, applied on the new one.
const ThreadInitializer::Registrator registrator(
    [] {
        initJournal.push_back("init factory");
        std::string tag = thread_tag;
        return ThreadInitializer::Action([tag] { thread_tag = tag; });
    },
    [] {
        initJournal.push_back("deinit factory");
        return ThreadInitializer::Action([] { thread_tag = "none"; });
    });

TEST(ThreadInitializer, ActionsCarryStateFromTheStartingThread) {
    // Cleared because the factories journal on every request for actions, the counting ones in the
    // other test included.
    initJournal.clear();
    thread_tag = "parent";
    const auto init = ThreadInitializer::Instance().Callbacks();  // on the starting thread
    const auto deinit = ThreadInitializer::Instance().DeinitCallbacks();
    // Both factories have run by now, although no action has: making actions and running them are
    // separate steps.
    EXPECT_EQ(initJournal, (std::vector<std::string>{"init factory", "deinit factory"}));

    std::string during, after;
    std::thread([&] {
        for (const auto& action : init) action();
        during = thread_tag;
        for (const auto& action : deinit) action();
        after = thread_tag;
    }).join();
    EXPECT_EQ(during, "parent");
    EXPECT_EQ(after, "none");
    thread_tag = "none";
}

TEST(ThreadInitializer, FactoriesRunInRegistrationOrderAndEmptyOnesAreSkipped) {
    // Counted first because earlier registrations stay in front. With only the pair above
    // registered, init_count is 1 and the new actions stand at indexes 1 and 2; if the test is
    // repeated it is 3, and they stand at 3 and 4.
    const std::size_t init_count = ThreadInitializer::Instance().Callbacks().size();
    const std::size_t deinit_count = ThreadInitializer::Instance().DeinitCallbacks().size();
    // Static: the registrations outlive the test.
    static std::vector<int> order;
    order.clear();
    ThreadInitializer::Instance().AddFunc(
        [] { return ThreadInitializer::Action([] { order.push_back(1); }); }, nullptr);
    ThreadInitializer::Instance().AddFunc(
        [] { return ThreadInitializer::Action([] { order.push_back(2); }); }, {});
    const auto init = ThreadInitializer::Instance().Callbacks();
    ASSERT_EQ(init.size(), init_count + 2);
    EXPECT_EQ(ThreadInitializer::Instance().DeinitCallbacks().size(), deinit_count);
    init[init_count]();
    init[init_count + 1]();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace ovra
