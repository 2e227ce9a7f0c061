// Helpers shared by the value tests: the message of the error an action raises.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/text/exception.h"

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

}  // namespace ovra::values_test
