#include "base/log/log_record.h"

#include <gtest/gtest.h>

#include "base/text/exception.h"

namespace ovra::log {
namespace {

TEST(LogRecordTest, FormatBuildsTheMessageWithThePositionalFormatter) {
    const LogRecord record =
        LogRecord::Format(logging::Extended, L"%2% of %1% (%3%%%)", 10, std::wstring(L"seven"), 70);
    ASSERT_FALSE(record.IsEmpty());
    EXPECT_EQ(record.data()->level, logging::Extended);
    EXPECT_EQ(record.data()->message, L"seven of 10 (70%)");
    EXPECT_NE(record.data()->timestampMicros, 0);
    EXPECT_THROW(LogRecord::Format(logging::Minimal, L"%2%", 1), Exception);
}

TEST(LogRecordTest, ConcatenateJoinsTheArgumentsTexts) {
    const LogRecord record =
        LogRecord::Concatenate(logging::Minimal, L"copied ", 3, L'/', 4.5, std::wstring(L" files"));
    ASSERT_FALSE(record.IsEmpty());
    EXPECT_EQ(record.data()->level, logging::Minimal);
    EXPECT_EQ(record.data()->message, L"copied 3/4.5 files");
    EXPECT_EQ(LogRecord::Concatenate(logging::Minimal).data()->message, L"");
}

}  // namespace
}  // namespace ovra::log
