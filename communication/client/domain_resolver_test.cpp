#include "communication/client/domain_resolver.h"

#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <future>

#include "base/config/config.h"
#include "base/config/config_test_support.h"

namespace ovra::communication {
namespace {

// Counts system look-ups; while the gate is closed each look-up waits for it.
struct CountingLookup {
    std::atomic<int> calls{0};
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();

    DomainResolver::Lookup Function(bool gated = false) {
        return [this, gated](const std::wstring& host, int& error) {
            ++calls;
            if (gated) opened.wait();
            return DomainResolver::SystemLookup(host, error);
        };
    }
};

std::vector<std::string> Wait(const std::shared_ptr<DomainResolutionDeferredResult>& pending) {
    EXPECT_TRUE(pending);
    // Waiters share the result, so none may move the value out.
    return pending->future.GetRef();
}

// A request that arrives after an answer but before its thread let go of the host joins the
// answered result; this waits for a look-up of its own.
std::shared_ptr<DomainResolutionDeferredResult> ResolveAfter(
    DomainResolver& resolver, const std::wstring& host,
    const std::shared_ptr<DomainResolutionDeferredResult>& previous,
    boost::optional<std::vector<std::string>>& cached) {
    for (;;) {
        auto result = resolver.Resolve(host, cached);
        if (result != previous) return result;
        std::this_thread::yield();
    }
}

TEST(DomainResolver, ResolvesLocalhostIPv4First) {
    DomainResolver resolver;
    boost::optional<std::vector<std::string>> cached;
    auto pending = resolver.Resolve(L"localhost", cached);
    EXPECT_FALSE(cached);
    const auto addresses = Wait(pending);
    EXPECT_FALSE(pending->error);
    ASSERT_FALSE(addresses.empty());
    EXPECT_EQ(addresses.front(), "127.0.0.1");
    bool seenV6 = false;
    for (const std::string& address : addresses) {
        if (address.front() == '[') {
            seenV6 = true;
            EXPECT_EQ(address.back(), ']');
        } else {
            EXPECT_FALSE(seenV6) << "IPv4 after IPv6: " << address;
        }
    }
}

TEST(DomainResolver, SharesOneLookupAndServesFromCache) {
    CountingLookup lookup;
    DomainResolver resolver(lookup.Function(true));
    boost::optional<std::vector<std::string>> cached;
    auto first = resolver.Resolve(L"localhost", cached);
    auto second = resolver.Resolve(L"localhost", cached);
    EXPECT_EQ(first, second);
    lookup.gate.set_value();
    const auto addresses = Wait(first);

    auto third = resolver.Resolve(L"localhost", cached);
    EXPECT_FALSE(third);
    ASSERT_TRUE(cached);
    EXPECT_EQ(*cached, addresses);
    EXPECT_EQ(lookup.calls, 1);

    // Names are compared exactly.
    Wait(resolver.Resolve(L"LOCALHOST", cached));
    EXPECT_EQ(lookup.calls, 2);

    resolver.ClearCache();
    Wait(ResolveAfter(resolver, L"localhost", first, cached));
    EXPECT_EQ(lookup.calls, 3);
}

TEST(DomainResolver, ClearDuringLookupIsNotStored) {
    CountingLookup lookup;
    DomainResolver resolver(lookup.Function(true));
    boost::optional<std::vector<std::string>> cached;
    auto pending = resolver.Resolve(L"localhost", cached);
    while (lookup.calls == 0) std::this_thread::yield();
    resolver.ClearCache();
    lookup.gate.set_value();
    EXPECT_FALSE(Wait(pending).empty());
    Wait(ResolveAfter(resolver, L"localhost", pending, cached));
    EXPECT_EQ(lookup.calls, 2);
    EXPECT_FALSE(resolver.Resolve(L"localhost", cached));
    EXPECT_TRUE(cached);
}

TEST(DomainResolver, ZeroLifetimeStoresButNeverServes) {
    testing::ResetStore();
    Config::Instance().Set(L"Ядро.Сервер приложений.DomainResolverCacheLifetimeMinutes", L"0");
    Config::Instance().Set(L"Ядро.Сервер приложений.DomainResolverNumberOfThreads", L"-3");
    CountingLookup lookup;
    DomainResolver resolver(lookup.Function());
    testing::ResetStore();
    boost::optional<std::vector<std::string>> cached;
    std::shared_ptr<DomainResolutionDeferredResult> pending;
    for (int i = 0; i < 3; ++i) {
        pending = ResolveAfter(resolver, L"localhost", pending, cached);
        Wait(pending);
        EXPECT_FALSE(cached);
    }
    EXPECT_EQ(lookup.calls, 3);
}

TEST(DomainResolver, FailuresAreReportedAndNotCached) {
    std::atomic<int> calls{0};
    DomainResolver resolver([&](const std::wstring&, int& error) {
        ++calls;
        error = EAI_NONAME;
        return std::vector<std::string>{"ignored"};
    });
    boost::optional<std::vector<std::string>> cached;
    std::shared_ptr<DomainResolutionDeferredResult> pending;
    for (int i = 1; i <= 2; ++i) {
        pending = ResolveAfter(resolver, L"missing.test", pending, cached);
        EXPECT_TRUE(Wait(pending).empty());
        ASSERT_TRUE(pending->error);
        EXPECT_EQ(*pending->error, std::wstring(L"Name or service not known"));
        EXPECT_EQ(calls, i);
    }
}

TEST(DomainResolver, ThrowingLookupFailsOnlyItsRequest) {
    DomainResolver resolver([](const std::wstring& host, int& error) -> std::vector<std::string> {
        if (host == L"bad") throw std::runtime_error("no IDN form");
        return DomainResolver::SystemLookup(host, error);
    });
    boost::optional<std::vector<std::string>> cached;
    auto bad = resolver.Resolve(L"bad", cached);
    EXPECT_TRUE(Wait(bad).empty());
    EXPECT_EQ(*bad->error, L"Could not resolve DNS for bad .");
    EXPECT_FALSE(Wait(resolver.Resolve(L"localhost", cached)).empty());
}

TEST(DomainResolver, AbandonedRequestsAreSkipped) {
    CountingLookup lookup;
    DomainResolver resolver(lookup.Function(true));
    boost::optional<std::vector<std::string>> cached;
    auto blocker = resolver.Resolve(L"localhost", cached);
    while (lookup.calls == 0) std::this_thread::yield();
    resolver.Resolve(L"ip6-localhost", cached).reset();  // nobody waits for it
    auto late = resolver.Resolve(L"127.0.0.1", cached);
    resolver.Resolve(L"127.0.0.1", cached);
    lookup.gate.set_value();
    Wait(blocker);
    const auto addresses = Wait(late);
    ASSERT_FALSE(addresses.empty());
    for (const std::string& address : addresses) EXPECT_EQ(address, "127.0.0.1");
    EXPECT_EQ(lookup.calls, 2);
}

TEST(DomainResolver, BoundedCacheEvictsLeastRecentlyUsed) {
    std::atomic<int> calls{0};
    DomainResolver resolver([&](const std::wstring& host, int& error) {
        ++calls;
        error = 0;
        return std::vector<std::string>{std::string(host.begin(), host.end())};
    });
    boost::optional<std::vector<std::string>> cached;
    for (int i = 0; i < 1000; ++i) Wait(resolver.Resolve(L"h" + std::to_wstring(i), cached));
    EXPECT_FALSE(resolver.Resolve(L"h0", cached));  // h0 is now the most recent
    Wait(resolver.Resolve(L"h1000", cached));       // evicts h1
    EXPECT_FALSE(resolver.Resolve(L"h0", cached));
    EXPECT_TRUE(cached);
    Wait(resolver.Resolve(L"h1", cached));  // evicted: looked up again
    EXPECT_EQ(calls, 1002);
}

// The process-wide resolver's threads exist only in the process that started them: a fork
// child's exit neither waits for them nor for what they hold.
TEST(DomainResolver, AForkChildEndsWithoutItsParentsResolver) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            boost::optional<std::vector<std::string>> cached;
            auto pending = DomainResolver::Instance().Resolve(L"127.0.0.1", cached);
            if (pending) (void)pending->future.GetRef();
            const pid_t child = ::fork();
            if (child == 0) {
                // A child that waits for ever ends by this signal.
                ::alarm(60);
                std::exit(0);
            }
            int status = 0;
            const bool ended = child > 0 && ::waitpid(child, &status, 0) == child &&
                               WIFEXITED(status) && WEXITSTATUS(status) == 0;
            std::_Exit(ended ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
}  // namespace ovra::communication
