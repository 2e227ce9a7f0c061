/*
 * Checks the host name lookups, the IPv4 address list and the reading of environment variables.
 * The names and addresses are cached per thread, so a test sets OVRA_HOST first and then asks on a
 * thread that has never asked, taking a copy of the result before that thread ends. The test of
 * the cache itself asks twice on one thread and once more on a second thread started from it.
 */
#include "base/process/host_name.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cwctype>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>

#include "base/process/process.h"
#include "base/process/process_test_support.h"
#include "base/text/encoding.h"

namespace ovra {
namespace {

using ovra::testing::ScopedEnv;

// Sets or unsets a variable for one test and puts the old value back.

// The caches are per thread: every lookup here runs on a fresh thread.
template <class F>
auto OnNewThread(F f) {
    // The getters may return references into the cache of the thread they run on. The decayed type
    // makes the assignment below a copy, taken while that thread still lives; a kept reference
    // would dangle after the join.
    std::decay_t<decltype(f())> result;
    std::thread([&] { result = f(); }).join();
    return result;
}

struct Names {
    std::wstring full, host, shortName, shortName2;
};

Names LookUp() {
    return {GetFullHostName(), GetHostName(), GetShortHostName(), GetShortHostName2()};
}

TEST(HostName, OvraHostIsLoweredAndCutAtTheFirstDotForTheShortName) {
    // "MyHost" has no dot, so both names are the same. ".Leading" has its first dot at index 0, so
    // the short name is empty.
    struct Case {
        const char* ovraHost;
        std::wstring full, shortName;
    } cases[] = {
        {"Build-07.Example.ORG", L"build-07.example.org", L"build-07"},
        {"MyHost", L"myhost", L"myhost"},
        {".Leading", L".leading", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ovraHost);
        ScopedEnv env("OVRA_HOST", c.ovraHost);
        const Names names = OnNewThread(LookUp);
        EXPECT_EQ(names.full, c.full);
        EXPECT_EQ(names.host, c.full);
        EXPECT_EQ(names.shortName, c.shortName);
        EXPECT_EQ(names.shortName2, c.shortName);
    }
}

TEST(HostName, WithoutOvraHostTheSystemNameIsUsedInLowerCase) {
    // An empty variable counts as an unset one: both fall back to the system name.
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        ScopedEnv env("OVRA_HOST", value);
        const std::wstring full = OnNewThread(GetHostName);
        EXPECT_FALSE(full.empty());
        // The machine's name is not known here, so only its case is checked, character by
        // character.
        for (wchar_t c : full) EXPECT_EQ(c, static_cast<wchar_t>(std::towlower(c)));
    }
}

TEST(HostName, AThreadKeepsItsFirstAnswerWhileANewThreadSeesTheNewValue) {
    ScopedEnv env("OVRA_HOST", "first.example");
    std::wstring before, after, newThread;
    std::thread([&] {
        before = GetFullHostName();
        ::setenv("OVRA_HOST", "second.example", 1);
        after = GetFullHostName();
        // Started while the outer thread still holds "first.example", so this also shows that the
        // caches are not shared between live threads.
        newThread = OnNewThread(GetHostName);
    }).join();
    EXPECT_EQ(before, L"first.example");
    EXPECT_EQ(after, L"first.example");
    EXPECT_EQ(newThread, L"second.example");
}

TEST(HostName, IpAddressesAreNumericIPv4IncludingTheLoopback) {
    const auto addresses = OnNewThread(GetIpAddrs);
    bool loopback = false;
    for (const std::wstring& address : addresses) {
        // Copying character by character is enough, as a numeric IPv4 text is plain ASCII.
        const std::string narrow(address.begin(), address.end());
        in_addr parsed;
        EXPECT_EQ(::inet_pton(AF_INET, narrow.c_str(), &parsed), 1) << narrow;
        loopback = loopback || address == L"127.0.0.1";
    }
    // Also fails for an empty list, which the loop above would let pass.
    EXPECT_TRUE(loopback);
}

TEST(GetEnvVar, UnsetAndEmptyBothGiveEmptyTextAndValuesDecodeFromUtf8) {
    ScopedEnv env("OVRA_TEST_ENV_VAR", nullptr);
    EXPECT_EQ(Process::GetEnvVar(L"OVRA_TEST_ENV_VAR"), L"");
    env.Set("");
    EXPECT_EQ(Process::GetEnvVar(L"OVRA_TEST_ENV_VAR"), L"");
    env.Set("путь/к файлу");
    EXPECT_EQ(Process::GetEnvVar(L"OVRA_TEST_ENV_VAR"), L"путь/к файлу");
    // Neither byte can occur in UTF-8, so the value is refused with an exception, not decoded with
    // replacements.
    env.Set("\xff\xfe");
    EXPECT_THROW(Process::GetEnvVar(L"OVRA_TEST_ENV_VAR"), Exception);
}

}  // namespace
}  // namespace ovra
