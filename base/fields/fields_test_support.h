// Helpers shared by the record model's tests: the message of an expected error and the
// error records that an action writes to the log.
//
//   EXPECT_EQ(ThrownMessage<ovra::FieldReadNullException>([&] { value.Value(); }),
//             L"Чтение значения из пустого поля!");
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/log/test_log_lines.h"
#include "base/text/exception.h"

namespace ovra::fields_test {

// The message of the E that `action` throws; a test failure (and the empty text) when it
// throws nothing or something else.
template <class E = Exception, class Action>
std::wstring ThrownMessage(Action&& action) {
    try {
        action();
    } catch (const E& e) {
        return e.ErrorMessage();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "another error: " << e.what();
        return std::wstring();
    }
    ADD_FAILURE() << "nothing thrown";
    return std::wstring();
}

// The log lines ("TYPE\tmessage") that `action` writes; errors it throws are dropped.
template <class Action>
std::string LogLinesOf(Action&& action) {
    ::testing::internal::CaptureStderr();
    try {
        action();
    } catch (...) {
    }
    return log::testing::TypeAndMessage(::testing::internal::GetCapturedStderr());
}

}  // namespace ovra::fields_test
