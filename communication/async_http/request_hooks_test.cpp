/*
 * Covers the registry's indexes, the data the hooks receive and what happens when a hook adds
 * another or throws. The registry is shared by the whole process, so the fixture empties it around
 * each test; this keeps the expected indexes starting at 0 and drops hooks that refer to a
 * finished test's locals.
 */
#include "communication/async_http/request_hooks.h"

#include <gtest/gtest.h>

#include <string>

namespace ovra::communication {
namespace {

class RequestHooks : public ::testing::Test {
protected:
    void SetUp() override { ClearHttpRequestCallbacks(); }
    void TearDown() override { ClearHttpRequestCallbacks(); }
};

TEST_F(RequestHooks, IndexesStayValidAfterARemovalAndRestartAfterClearing) {
    std::string ran;
    EXPECT_EQ(AddBeforeHttpRequestCallback([&](async_http::Request&) { ran += "0"; }), 0u);
    EXPECT_EQ(AddBeforeHttpRequestCallback([&](async_http::Request&) { ran += "1"; }), 1u);
    RemoveBeforeHttpRequestCallback(0);
    // Removing index 0 again and the unused index 7 must change nothing.
    RemoveBeforeHttpRequestCallback(0);
    RemoveBeforeHttpRequestCallback(7);
    // The emptied slot 0 isn't reused, so the new hook gets 2 and the pass below appends "1", then
    // "2".
    EXPECT_EQ(AddBeforeHttpRequestCallback([&](async_http::Request&) { ran += "2"; }), 2u);
    async_http::Request request;
    ExecuteBeforeHttpRequestCallbacks(request);
    EXPECT_EQ(ran, "12");

    ClearHttpRequestCallbacks();
    ExecuteBeforeHttpRequestCallbacks(request);
    // Still "12": the pass after clearing ran no hook.
    EXPECT_EQ(ran, "12");
    EXPECT_EQ(AddBeforeHttpRequestCallback([](async_http::Request&) {}), 0u);
}

TEST_F(RequestHooks, BeforeHooksChangeTheRequestAndAfterHooksSeeTheResponse) {
    AddBeforeHttpRequestCallback([](async_http::Request& r) { r.SetUrl(L"changed"); });
    std::wstring seen;
    AddAfterHttpRequestCallback([&](const async_http::Request& r, const async_http::Response& s) {
        seen = r.url + L" " + s.meta;
    });
    async_http::Request request(L"original");
    ExecuteBeforeHttpRequestCallbacks(request);
    async_http::Response response(HttpStatus::Ok, std::nullopt, nullptr, HttpHeaders(),
                                  CookieStorage(), L"meta", {}, std::nullopt);
    ExecuteAfterHttpRequestCallbacks(request, response);
    EXPECT_EQ(seen, L"changed meta");
}

TEST_F(RequestHooks, AHookMayRegisterHooksAndAThrowingHookStopsThePass) {
    int added = 0;
    AddBeforeHttpRequestCallback([&](async_http::Request&) {
        // Adding needs the exclusive lock, so this would block forever if the pass still held the
        // shared one.
        AddBeforeHttpRequestCallback([&](async_http::Request&) { ++added; });
    });
    AddBeforeHttpRequestCallback([](async_http::Request&) { throw std::runtime_error("hook"); });
    bool afterThrow = false;
    AddBeforeHttpRequestCallback([&](async_http::Request&) { afterThrow = true; });
    async_http::Request request;
    EXPECT_THROW(ExecuteBeforeHttpRequestCallbacks(request), std::runtime_error);
    // The new hook went into the registry at index 3, but the running pass works on its earlier
    // copy of three.
    EXPECT_EQ(added, 0) << "a hook added during a pass waits for the next";
    EXPECT_FALSE(afterThrow);
}

}  // namespace
}  // namespace ovra::communication
