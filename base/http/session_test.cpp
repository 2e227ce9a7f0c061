#include "base/http/session.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace ovra {
namespace {

TEST(Session, ValuesBelongToTheCallingThread) {
    EXPECT_EQ(Session::Get(L"test.key"), nullptr);
    Session::Set(L"test.key", L"one");
    EXPECT_STREQ(Session::Get(L"test.key"), L"one");
    Session::Set(L"test.key", L"two");
    EXPECT_STREQ(Session::Get(L"test.key"), L"two");

    std::wstring seen = L"unset";
    std::thread([&] {
        const wchar_t* value = Session::Get(L"test.key");
        seen = value ? value : L"(none)";
        Session::Set(L"test.key", L"thread");
    }).join();
    EXPECT_EQ(seen, L"(none)");
    EXPECT_STREQ(Session::Get(L"test.key"), L"two");

    Session::Reset(L"test.key");
    EXPECT_EQ(Session::Get(L"test.key"), nullptr);
    Session::Reset(L"test.key");  // absent: nothing happens
    Session::Reset(L"never.set");
    EXPECT_EQ(Session::Get(nullptr), nullptr);
}

TEST(Session, EmptyValueIsAValue) {
    Session::Set(L"test.empty", L"");
    ASSERT_NE(Session::Get(L"test.empty"), nullptr);
    EXPECT_STREQ(Session::Get(L"test.empty"), L"");
    Session::Reset(L"test.empty");
}

}  // namespace
}  // namespace ovra
