/*
 * Drives DomainResolution through cache hits, host conversion, each kind of failure and a real
 * look-up of localhost. Most tests inject a resolver with a scripted answer; the gated one holds
 * its look-ups back until the test opens the gate, so the waiting state can be observed without
 * sleeping.
 */
#include "communication/async_http/domain_resolution.h"

#include <gtest/gtest.h>
#include <netdb.h>

#include <atomic>
#include <future>

namespace ovra::communication {
namespace {

// A resolver whose look-ups wait for the test to open the gate and answer from `answer`.
struct GatedResolver {
    // The order of the members matters: `opened` is made from `gate`, and the resolver, whose
    // function uses `opened` and `answer` through `this`, comes last so that it is destroyed
    // first.
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::vector<std::string> answer{"127.0.0.1"};
    DomainResolver resolver{[this](const std::wstring&, int& error) {
        opened.wait();
        error = 0;
        return answer;
    }};
    // Opens the gate for a test that never did, so that a look-up still blocked on it can finish.
    // If the test opened it already, the second set_value throws future_error, which is ignored.
    ~GatedResolver() {
        try {
            gate.set_value();
        } catch (const std::future_error&) {
        }
    }
};

TEST(DomainResolution, ResolvesAndThenHitsTheCache) {
    GatedResolver gated;
    std::atomic<int> readyCalls{0};
    DomainResolution first(
        std::nullopt, [&] { ++readyCalls; }, &gated.resolver);
    first.Start(L"http://user:pw@Localhost:8080/x");
    // The gate is still closed, so the look-up cannot have completed.
    EXPECT_EQ(first.GetResult(), DomainResolution::kWaiting);
    gated.gate.set_value();
    EXPECT_EQ(first.Wait(), DomainResolution::kReady);
    EXPECT_EQ(first.Addresses(), std::vector<std::string>{"127.0.0.1"});
    // The credentials and the port are gone and the host is in lower case, which lets the second
    // URL find the same cache entry.
    EXPECT_EQ(first.Host(), L"localhost");
    EXPECT_EQ(readyCalls, 1);

    DomainResolution second(
        std::nullopt, [&] { ++readyCalls; }, &gated.resolver);
    // Scheme, port and path differ from the first URL, but only the host is passed to the
    // resolver.
    second.Start(L"https://localhost/");
    EXPECT_EQ(second.GetResult(), DomainResolution::kReady);
    // Still 1: the second resolution got its addresses inside Start, so its callback was never
    // registered.
    EXPECT_EQ(readyCalls, 1);
}

// The resolver and Url() see the converted host, while Host() keeps the Cyrillic one.
TEST(DomainResolution, IdnHostIsLookedUpInAsciiForm) {
    std::wstring asked;
    DomainResolver resolver([&](const std::wstring& host, int& error) {
        asked = host;
        error = 0;
        return std::vector<std::string>{"127.0.0.1"};
    });
    DomainResolution resolution(std::nullopt, nullptr, &resolver);
    resolution.Start(L"http://пример.рф/");
    EXPECT_EQ(resolution.Wait(), DomainResolution::kReady);
    EXPECT_EQ(asked, L"xn--e1afmkfd.xn--p1ai");
    EXPECT_EQ(resolution.Url().host, L"xn--e1afmkfd.xn--p1ai");
    EXPECT_EQ(resolution.Host(), L"пример.рф");
}

TEST(DomainResolution, Failures) {
    GatedResolver gated;
    DomainResolution bad(std::nullopt, nullptr, &gated.resolver);
    // Port 99999 is above 65535, so the URL is refused before any look-up; the error text must
    // hide the user name and password.
    bad.Start(L"http://bob:secret@h:99999/");
    EXPECT_EQ(bad.GetResult(), DomainResolution::kFailed);
    EXPECT_EQ(bad.ErrorStatus(), HttpStatus::BadUrl);
    EXPECT_EQ(*bad.ErrorText(), L"Incorrect URL specified (http://***@h:99999/)");

    // With a limit of 0 any elapsed time is enough, so the closed gate makes the first GetResult
    // fail without a real wait.
    DomainResolution impatient(0, nullptr, &gated.resolver);
    impatient.Start(L"http://slow.test/");
    EXPECT_EQ(impatient.GetResult(), DomainResolution::kFailed);
    EXPECT_EQ(impatient.ErrorStatus(), HttpStatus::ConnectFailed);
    EXPECT_EQ(*impatient.ErrorText(),
              L"DNS resolve failed for host slow.test: result wasn't ready in 0 milliseconds.");

    // Emptied while the gate is closed, before a look-up can have read the answer.
    gated.answer.clear();
    gated.gate.set_value();
    DomainResolution empty(std::nullopt, nullptr, &gated.resolver);
    empty.Start(L"http://empty.test/");
    EXPECT_EQ(empty.Wait(), DomainResolution::kFailed);
    EXPECT_EQ(*empty.ErrorText(),
              L"DNS resolve failed for host empty.test. There were no errors "
              L"but address list is empty.");

    // A new start forgets the old failure.
    gated.answer = {"127.0.0.1"};
    empty.Start(L"http://other.test/");
    EXPECT_FALSE(empty.ErrorText());
    EXPECT_EQ(empty.Wait(), DomainResolution::kReady);
}

// The resolver's error code must end up as readable text after the host name; the wording expected
// here is that of glibc for EAI_NONAME.
TEST(DomainResolution, ResolverFailureText) {
    DomainResolver resolver([](const std::wstring&, int& error) {
        error = EAI_NONAME;
        return std::vector<std::string>();
    });
    DomainResolution resolution(std::nullopt, nullptr, &resolver);
    resolution.Start(L"http://missing.test/");
    EXPECT_EQ(resolution.Wait(), DomainResolution::kFailed);
    EXPECT_EQ(*resolution.ErrorText(),
              L"DNS resolve failed for host missing.test: Name or service not known");
}

// Only Start picks a resolver, so the null one given here is never replaced by the process-wide
// one.
TEST(DomainResolution, NeverStartedIsReadyWithoutAddresses) {
    DomainResolution resolution(std::nullopt, nullptr);
    EXPECT_EQ(resolution.GetResult(), DomainResolution::kReady);
    EXPECT_TRUE(resolution.Addresses().empty());
}

TEST(DomainResolution, RealLocalhost) {
    DomainResolution resolution(5000, nullptr);
    resolution.Start(L"http://localhost:1/");
    EXPECT_EQ(resolution.Wait(), DomainResolution::kReady);
    ASSERT_FALSE(resolution.Addresses().empty());
    EXPECT_EQ(resolution.Addresses().front(), "127.0.0.1");
}

}  // namespace
}  // namespace ovra::communication
