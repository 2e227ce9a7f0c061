/*
 * Checks which name a thread reads back after naming itself, with cutting, replacement and length
 * handling as cases of one table.
 */
#include "base/process/thread_name.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace ovra {
namespace {

// Names a fresh thread, so the test runner's own thread keeps its name.
std::wstring NameReadBackOnANewThread(const StringView& name) {
    std::wstring result;
    // Setting and reading happen on the same thread, as the name belongs to the calling thread;
    // join ends it before `result` is returned.
    std::thread([&] {
        SetCurrentThreadName(name);
        result = GetCurrentThreadName();
    }).join();
    return result;
}

TEST(ThreadName, SetThenReadBack) {
    // Shared by the two length cases: npos reads up to the terminator, while 4 stops after "Term"
    // although more text follows.
    const wchar_t* const terminated = L"Terminated";
    struct Case {
        const char* what;
        StringView name;
        std::wstring expected;
    } cases[] = {
        {"short ASCII", L"ThreadPool", L"ThreadPool"},
        {"15 bytes kept", L"HttpProc_Defaul", L"HttpProc_Defaul"},
        {"20 characters cut to 15", L"ABCDEFGHIJKLMNOPQRST", L"ABCDEFGHIJKLMNO"},
        {"Cyrillic becomes '?'", L"Поток", L"?????"},
        {"mixed", L"Log-Поток", L"Log-?????"},
        {"length -1 measured", StringView(terminated, StringView::npos), L"Terminated"},
        {"only its length", StringView(terminated, 4), L"Term"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(NameReadBackOnANewThread(c.name), c.expected);
    }
}

}  // namespace
}  // namespace ovra
