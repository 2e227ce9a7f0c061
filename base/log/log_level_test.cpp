/*
 * Checks how level names parse and print, how message types are named, how the configured level
 * decides which records get a body, and that the operation counter steps by one. The tests of the
 * configured level write the setting through Config::Instance(), and their fixture puts the
 * default name back after each test. The other tests leave the configuration alone.
 */
#include "base/log/log_level.h"

#include <gtest/gtest.h>

#include "base/config/config.h"
#include "base/log/log_context.h"
#include "base/log/log_record.h"
#include "base/text/exception.h"

namespace ovra {
namespace {

using logging::LogLevel;

TEST(LogLevelTest, NamesMatchIgnoringCaseAndSurroundingBlanks) {
    struct Case {
        const wchar_t* text;
        bool parses;
        LogLevel level;
    };
    const Case cases[] = {
        {L"выключен", true, logging::Off},         {L"минимальный", true, logging::Minimal},
        {L"СТАНДАРТНЫЙ", true, logging::Standard}, {L"Расширенный", true, logging::Extended},
        {L"  Отладочный\t", true, logging::Debug}, {L"debug", false, logging::Extended},
        {L"", false, logging::Extended},           {L"   ", false, logging::Extended},
        {L"отладочны", false, logging::Extended},  {L"отладочный x", false, logging::Extended},
    };
    for (const Case& c : cases) {
        // Starts at Extended because the failing rows expect Extended back: a parse that fails
        // must not write to its output.
        LogLevel level = logging::Extended;
        EXPECT_EQ(logging::TryLogLevelParse(c.text, level), c.parses) << c.text;
        EXPECT_EQ(level, c.level) << c.text;
    }
}

TEST(LogLevelTest, ParseThrowsOnAnUnknownName) {
    EXPECT_EQ(logging::LogLevelParse(L"минимальный"), logging::Minimal);
    try {
        logging::LogLevelParse(L"verbose");
        // FAIL records the failure and returns from the test, so the handler below does not take
        // it for the expected exception.
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.ErrorMessage(), L"Ошибка разбора уровня логирования");
    }
}

TEST(LogLevelTest, NamesOfTheLevels) {
    EXPECT_EQ(logging::LogLevelName<0>::Name, StringView(L"выключен"));
    EXPECT_EQ(logging::LogLevelName<2>::Name, StringView(L"стандартный"));
    EXPECT_EQ(logging::LogLevelName<4>::Name, StringView(L"отладочный"));
}

TEST(LogLevelTest, MessageTypeNames) {
    // 6 and -1 lie just outside the known range 0 to 5, one on each side.
    const std::pair<int, const wchar_t*> cases[] = {
        {0, L"INFO"},   {1, L"WARNING"}, {2, L"ERROR"}, {3, L"CLIENT"},
        {4, L"INVOKE"}, {5, L"CONSOLE"}, {6, L"OTHER"}, {-1, L"OTHER"},
    };
    for (const auto& [type, name] : cases)
        EXPECT_EQ(log::MessageTypeToString(type), StringView(name));
}

// Sets the configured level for a test and restores the default afterwards.
class ConfiguredLevelTest : public ::testing::Test {
protected:
    // Runs after a failed assertion too, so a level set by one test does not reach the next.
    void TearDown() override { Config::Instance().Set(kKey, L"стандартный"); }
    static void Configure(const std::wstring& value) { Config::Instance().Set(kKey, value); }
    static constexpr const wchar_t* kKey = L"Ядро.Логирование.Уровень";
};

TEST_F(ConfiguredLevelTest, LevelFollowsTheConfiguration) {
    struct Case {
        const wchar_t* configured;
        LogLevel level;
    };
    // The rows run in order on one setting. The unknown name "sometimes" follows "выключен" and
    // expects Standard, which shows that it falls back to level 2 and does not keep the previous
    // level 0.
    const Case cases[] = {
        {L"отладочный", logging::Debug}, {L" Минимальный ", logging::Minimal},
        {L"выключен", logging::Off},     {L"sometimes", logging::Standard},
        {L"", logging::Standard},        {L"расширенный", logging::Extended},
    };
    for (const Case& c : cases) {
        Configure(c.configured);
        EXPECT_EQ(logging::Logger::Level(), c.level) << c.configured;
        EXPECT_EQ(log::Level(), c.level) << c.configured;
        EXPECT_EQ(log::IsEnabled(), c.level != logging::Off) << c.configured;
    }
}

TEST_F(ConfiguredLevelTest, RecordsExistOnlyUpToTheConfiguredLevel) {
    struct Case {
        const wchar_t* configured;
        int highestCreated;  // 0: none
    };
    const Case cases[] = {
        {L"выключен", 0},
        {L"минимальный", 1},
        {L"no such level", 2},
        {L"отладочный", 4},
    };
    for (const Case& c : cases) {
        Configure(c.configured);
        for (int level = 0; level <= 4; ++level) {
            // Level 0 needs its own condition: with "выключен" the comparison alone gives 0 <= 0,
            // yet no record may be created. With "no such level" the limit is 2, so levels 1 and 2
            // pass and 0, 3 and 4 do not.
            const bool expected = level != 0 && level <= c.highestCreated;
            const auto l = static_cast<LogLevel>(level);
            EXPECT_EQ(!log::LogRecord(l).IsEmpty(), expected) << c.configured << " " << level;
            EXPECT_EQ(log::LogRecord::CheckLevel(l), expected) << c.configured << " " << level;
            // The argument matches the placeholder, since a formatting error would also leave the
            // record empty and look like a rejected level.
            EXPECT_EQ(!log::LogRecord::Format(l, L"%1%", level).IsEmpty(), expected);
        }
    }
}

TEST(OperationCounterTest, EachCallGivesTheNextNumber) {
    const int64_t first = logging::ContinuoslyIncreasingCounterValue();
    // Only a lower bound, as earlier calls in the process may already have taken numbers.
    EXPECT_GE(first, 1);
    EXPECT_EQ(logging::ContinuoslyIncreasingCounterValue(), first + 1);
}

}  // namespace
}  // namespace ovra
