#include "base/process/thread_name.h"

#include <gtest/gtest.h>

#include <thread>

namespace ovra {
namespace {

TEST(ThreadName, SetAndReadBackCuttingAtACharacterBoundary) {
    struct Case {
        const wchar_t* set;
        const wchar_t* read;
    };
    const Case cases[] = {
        {L"LogSink", L"LogSink"},
        {L"fifteen-chars-x", L"fifteen-chars-x"},
        {L"sixteen-chars-xy", L"sixteen-chars-x"},
        // 2 bytes per Cyrillic letter: "поток-ра" takes 15 bytes, the next letter would
        // be cut in half.
        {L"поток-работник", L"поток-ра"},
        {L"потокработник", L"потокра"},
    };
    for (const Case& c : cases) {
        std::wstring read;
        std::thread([&] {
            SetCurrentThreadName(c.set);
            read = GetCurrentThreadName();
        }).join();
        EXPECT_EQ(read, c.read) << c.read;
    }
}

}  // namespace
}  // namespace ovra
