/*
 * Runs the two pattern-filling helpers and checks both effects of each: the thrown parse error
 * with its code and two messages, and the line logged to stderr.
 */
#include "base/serialization/object_parse_error.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/log/test_log_lines.h"
#include "base/text/error_log.h"
#include "base/text/translation.h"

namespace ovra {
namespace {

TEST(ObjectParseErrorTest, FormattedRaisersLogThenThrowTheParseError) {
    const struct {
        const char* form;
        std::function<void()> raise;
        std::wstring message;
        std::string logged;
    } cases[] = {
        {"with an argument",
         [] {
             detail::ThrowObjectParseErrorWithArg(
                 StringView(L"Значение поля %1% не может быть массивом"), L"Код");
         },
         L"Значение поля Код не может быть массивом",
         "ERROR\tЗначение поля Код не может быть массивом\n"},
        {"with a field type",
         [] { detail::ThrowObjectParseErrorWithType(StringView(L"Тип %1% не ожидался"), ftINT64); },
         L"Тип 6 не ожидался", "ERROR\tТип 6 не ожидался\n"},
    };
    // Stderr is captured anew for each case, so a logged line is compared only with its own case.
    for (const auto& c : cases) {
        // Without this flag a helper that returned normally would skip the checks in the handler
        // and pass unnoticed.
        bool thrown = false;
        ::testing::internal::CaptureStderr();
        try {
            c.raise();
        } catch (const RPCObjectParseException& e) {
            thrown = true;
            EXPECT_EQ(e.ErrorCode(), -1) << c.form;
            EXPECT_EQ(e.ErrorMessage(), c.message) << c.form;
            EXPECT_EQ(e.ErrorUserMessage(), rk(INTERNAL_SERVER_ERROR_MSG)) << c.form;
        }
        // Fetching the text also ends the capture, which has to happen before the next case starts
        // another.
        EXPECT_EQ(log::testing::TypeAndMessage(::testing::internal::GetCapturedStderr()), c.logged)
            << c.form;
        EXPECT_TRUE(thrown) << c.form;
    }
}

}  // namespace
}  // namespace ovra
