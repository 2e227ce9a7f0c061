// Helpers shared by the value tests (and the RPC library's number tests): the message of
// the error an action raises; a check run in the C and in the Russian locale.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <functional>
#include <locale>
#include <stdexcept>
#include <string>

#include "base/text/exception.h"
#include "base/text/scope_guard.h"

namespace ovra::values_test {

// The message of the ovra::Exception that `f` throws; "(no error)" when it throws none.
template <class F>
std::wstring ErrorOf(F&& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.ErrorMessage();
    }
    return L"(no error)";
}

// The message of the ovra::Exception that `action` throws, whose code must be -1;
// "<no error>" when it throws none.
inline std::wstring MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        EXPECT_EQ(e.ErrorCode(), -1);
        return e.ErrorMessage();
    }
    return L"<no error>";
}

// Runs `check` with the process-wide locale in each of the C and the Russian forms (a decimal
// comma); the Russian one is left out where it is not installed.
template <class F>
void InEveryLocale(F&& check) {
    check("C");
    const std::string c_locale = std::setlocale(LC_ALL, nullptr);
    std::locale previous;
    try {
        previous = std::locale::global(std::locale("ru_RU.utf8"));
    } catch (const std::runtime_error&) {
        return;
    }
    const auto restore = CreateScopeExitAction([&] {
        std::locale::global(previous);
        std::setlocale(LC_ALL, c_locale.c_str());
    });
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5") << "the locale should use a decimal comma";
    check("ru_RU.utf8");
}

}  // namespace ovra::values_test
