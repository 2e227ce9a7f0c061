// Records raised while the same thread is delivering another one (inside the logger, a sink
// or a settings read made by a sink) wait until that delivery is done.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>

#include "base/config/config.h"
#include "base/datetime/date_time.h"
#include "base/files/test_temp_folder.h"
#include "base/log/file_sink.h"
#include "base/log/log_file_location.h"
#include "base/log/log_level.h"
#include "base/log/logger.h"
#include "base/log/test_log_lines.h"
#include "base/log/test_sinks.h"
#include "base/text/error_log.h"
#include "base/text/utf8.h"

namespace ovra::log {
namespace {

using testing::Journal;
using testing::MakeRecord;
using testing::MakeRecorder;

const wchar_t kPartsPerDayKey[] = L"Ядро.Логирование.ЧастейФайловыхЛоговВДень";
const wchar_t kUndeclaredRead[] = L"Обнаружена попытка обращения к параметру конфигурации \"";

std::string Utf8(const std::wstring& text) {
    return ovra::detail::EncodeUtf8Replacing(text.data(), text.size(), '?');
}

// A sink that raises a record of its own while it holds its lock, and notes when a record
// comes back into it on the same thread instead of deadlocking.
class RaisingSink : public FilteredSink {
public:
    explicit RaisingSink(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}

    void Send(const LogRecord& record) override { Receive(record); }
    void Send(LogRecord&& record) override { Receive(record); }
    void Flush() override {
        std::unique_lock lock(mutex_, std::try_to_lock);
        if (!lock) {
            reentered = true;
            return;
        }
        if (raiseWhileFlushing) ErrorMsg(L"raised while flushing");
    }

    bool reentered = false;
    bool raiseWhileFlushing = false;
    // Records with this message make the sink raise another one, named after it.
    std::wstring trigger = L"outer";
    bool raiseForEveryRecord = false;

private:
    void Receive(const LogRecord& record) {
        std::unique_lock lock(mutex_, std::try_to_lock);
        if (!lock) {
            reentered = true;
            return;
        }
        const std::wstring message = record.Message().to_string();
        {
            std::lock_guard journalLock(journal_->mutex);
            journal_->records.push_back({message, record.MessageType(), false});
        }
        if (raiseForEveryRecord || message == trigger) WarningMsg(L"raised for " + message);
    }

    std::mutex mutex_;
    std::shared_ptr<Journal> journal_;
};

class LogReentryTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto sink = std::make_unique<RaisingSink>(journal_);
        sink_ = sink.get();
        scope_ = Logger::Instance().SetThreadPipelineScoped(
            std::make_shared<Pipeline>(std::move(sink)), ThreadPipelineFilter());
    }

    std::shared_ptr<Journal> journal_ = std::make_shared<Journal>();
    RaisingSink* sink_ = nullptr;
    ThreadPipelineScope scope_;
};

TEST_F(LogReentryTest, ARecordRaisedInsideASinkIsDeliveredAfterIt) {
    Submit(MakeRecord(L"outer"));
    Submit(MakeRecord(L"next"));
    EXPECT_FALSE(sink_->reentered);
    EXPECT_EQ(journal_->Messages(),
              (std::vector<std::wstring>{L"outer", L"raised for outer", L"next"}));
    EXPECT_EQ(journal_->Snapshot()[1].messageType, Warning);
}

TEST_F(LogReentryTest, ARecordRaisedWhileFlushingIsDeliveredAfterTheFlush) {
    sink_->raiseWhileFlushing = true;
    Logger::Instance().Flush();
    sink_->raiseWhileFlushing = false;
    EXPECT_FALSE(sink_->reentered);
    EXPECT_EQ(journal_->Messages(), std::vector<std::wstring>{L"raised while flushing"});
}

TEST_F(LogReentryTest, ASinkThatLogsAboutEveryRecordCannotKeepTheThreadDeliveringForever) {
    sink_->raiseForEveryRecord = true;
    ::testing::internal::CaptureStderr();
    Submit(MakeRecord(L"outer"));
    const std::string captured = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(sink_->reentered);
    const auto messages = journal_->Messages();
    ASSERT_GE(messages.size(), 2u);
    EXPECT_LT(messages.size(), 100u);
    EXPECT_EQ(messages[1], L"raised for outer");
    // The record the delivery could no longer take is shown on standard error.
    EXPECT_NE(captured.find("WARNING\traised for raised for"), std::string::npos) << captured;
}

// --- Settings read by the logger itself

// Runs the check in a new run of this program, so that what the process makes once (the
// level holder, the settings handles, a frozen store) starts anew, and ends a hang by
// SIGALRM instead of blocking the suite. The check returns what went wrong, or nothing.
void ExpectInFreshProcess(const std::function<std::string()>& check) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::alarm(20);
            const std::string failure = check();
            if (!failure.empty()) std::fprintf(stderr, "%s\n", failure.c_str());
            std::exit(failure.empty() ? 0 : 1);  // the program's own clean-up runs
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

// Makes the global pipeline write into the rotating stream "events" of the folder.
void LogIntoFiles(const test::TempFolder& folder) {
    logging::SetLogFilePrefix(L"");
    Logger::Instance().SetGlobalPipeline(
        Pipeline(std::make_unique<FileSink>(folder.wstr(), L"events", L"log", true, 0)));
}

// Today's lines of the stream "events", reduced to message type and message.
std::string TodaysLines(const test::TempFolder& folder) {
    const std::wstring day = DateTime::Now().ToString(L"%Y%m%d");
    const std::wstring date = DateTime::Now().ToString(L"%Y-%m-%d");
    return testing::TypeAndMessage(
        test::TempFolder::ReadFile(folder.path() / Utf8(day) / (Utf8(date) + "_events.log")));
}

std::string Mismatch(const std::string& expected, const std::string& actual) {
    return expected == actual ? std::string() : "expected:\n" + expected + "actual:\n" + actual;
}

TEST(LogSettingsReentryTest, AnUnusablePartsPerDayGivesTheDefaultAndOneRecord) {
    const std::wstring key = kPartsPerDayKey;
    const struct {
        const wchar_t* value;
        std::wstring record;
    } cases[] = {
        {L"abc", L"WARNING\t Запрашиваемый тип параметра(" + key +
                     L") не соответствует исходному(abc), возвращено значение по умолчанию \n"},
        {L"3000000000", L"ERROR\tЗначение 3000000000 параметра \"" + key +
                            L"\" выходит за пределы допустимых значений!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(c.value));
        ExpectInFreshProcess([&c] {
            test::TempFolder folder;
            Config::Instance().Set(kPartsPerDayKey, c.value);
            LogIntoFiles(folder);
            Submit(MakeRecord(L"first"));
            Submit(MakeRecord(L"second"));
            Logger::Instance().Flush();
            if (detail::PartsPerDay() != 20) return std::string("parts per day is not 20");
            return Mismatch("INFO\tfirst\n" + Utf8(c.record) + "INFO\tsecond\n",
                            TodaysLines(folder));
        });
    }
}

TEST(LogSettingsReentryTest, TheFirstLevelReadInAFrozenStoreGivesTheLevelAndOneRecord) {
    ExpectInFreshProcess([] {
        Config::Instance().Set(L"X", L"1");
        Config::Instance().SetAllowedParameters({L"X"});
        Config::Instance().Freeze();
        auto journal = std::make_shared<Journal>();
        auto scope = Logger::Instance().SetThreadPipelineScoped(
            std::make_shared<Pipeline>(MakeRecorder(journal)), ThreadPipelineFilter());
        const logging::LogLevel level = logging::Logger::Level();
        if (level != logging::Standard) return "level " + std::to_string(level);
        const auto got = journal->Snapshot();
        if (got.size() != 1 || got[0].messageType != Error)
            return "records: " + std::to_string(got.size());
        return Mismatch(Utf8(kUndeclaredRead + std::wstring(L"Ядро.Логирование.Уровень")),
                        Utf8(got[0].message.substr(0, got[0].message.find(L"\", "))));
    });
}

TEST(LogSettingsReentryTest, LoggingIntoFilesAfterTheStoreIsFrozenWritesTheRecordAndOneError) {
    ExpectInFreshProcess([] {
        test::TempFolder folder;
        LogIntoFiles(folder);
        (void)logging::Logger::Level();
        Config::Instance().Set(L"X", L"1");
        Config::Instance().SetAllowedParameters({L"X"});
        Config::Instance().Freeze();
        Submit(MakeRecord(L"after freezing"));
        Submit(MakeRecord(L"again"));
        Logger::Instance().Flush();
        return Mismatch("INFO\tafter freezing\nERROR\t" +
                            Utf8(kUndeclaredRead + std::wstring(kPartsPerDayKey) +
                                 L"\", не описанному в метаданных загруженных модулей\n") +
                            "INFO\tagain\n",
                        TodaysLines(folder));
    });
}

}  // namespace
}  // namespace ovra::log
