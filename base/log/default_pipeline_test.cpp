/*
 * Checks which records reach which log stream when they pass through the default pipeline and the
 * thread pipelines. Most tests send records and then compare the day's files with the expected
 * lines, while others look at the stream data the sinks share. Redirection is tested in a child
 * process, because it needs its own environment and its own standard output. Several tests change
 * the process-wide logger and configuration, and those that replace the global pipeline put the
 * earlier one back at the end.
 */
#include "base/log/default_pipeline.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/files/test_working_folder.h"
#include "base/log/file_sink.h"
#include "base/log/log_record.h"
#include "base/log/logger.h"
#include "base/log/test_log_folder.h"
#include "base/log/test_sinks.h"
#include "base/text/error_log.h"

extern char** environ;

namespace ovra::log {
namespace {

namespace fs = boost::filesystem;
using testing::LogFolderTest;

// Run in a child process by the redirection test: logs one record of each interesting type
// through a freshly built default pipeline, then checks that no log file came about.
TEST(DefaultPipelineProbe, DISABLED_LogThroughTheDefaultPipeline) {
    // Makes the records below go through a newly built default pipeline, not one installed earlier
    // in this process.
    Logger::Instance().ResetGlobalPipeline();
    ErrorMsg(L"probe error");
    WarningMsg(L"probe warning");
    Submit(LogRecord::Create(logging::Minimal, L"probe info"));
    auto client = LogRecord::Create(logging::Minimal, L"probe client");
    // Client lies outside the events mask, so the parent expects this text to be absent from the
    // output.
    client.SetMessageType(Client);
    Submit(std::move(client));
    Logger::Instance().Flush();
    // Tests the folder itself, so even an empty log folder left by an unused file sink would fail
    // the probe.
    EXPECT_FALSE(fs::exists(fs::path(logging::LogDirectory())));
}

// The status is the raw value from waitpid and has to be read with the W macros. It stays -1 if
// the child could not be started, which WIFEXITED reports as false.
struct ChildOutput {
    int status = -1;
    std::string out;
    std::string err;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs this test program's probe with "OVRA_LOG_REDIRECT_TARGET" set to the target.
ChildOutput RunProbe(const char* redirectTarget) {
    // mkstemp overwrites the six X characters in place, so both paths must be writable arrays, not
    // pointers to literals.
    char outPath[] = "/tmp/ovra_log_probe_out_XXXXXX";
    char errPath[] = "/tmp/ovra_log_probe_err_XXXXXX";
    const int outFd = mkstemp(outPath);
    const int errFd = mkstemp(errPath);

    std::vector<std::string> env;
    // An inherited redirect setting is dropped, since with two entries of the same name it would
    // be unclear which one the child reads.
    for (char** e = environ; *e; ++e) {
        if (std::string(*e).rfind("OVRA_LOG_REDIRECT_TARGET=", 0) != 0) env.emplace_back(*e);
    }
    env.push_back(std::string("OVRA_LOG_REDIRECT_TARGET=") + redirectTarget);
    std::vector<char*> envp;
    // These pointers refer to the strings held in env, so env must not change from here until the
    // child is spawned.
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=DefaultPipelineProbe.*";
    // Ordinary runs skip the probe because of its DISABLED_ name; the child needs both the filter
    // and this flag to run it.
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
    ChildOutput result;
    pid_t pid = -1;
    if (posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, envp.data()) == 0) {
        // Waits for the child to end, so that the files are complete before they are read.
        waitpid(pid, &result.status, 0);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(outFd);
    close(errFd);
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    unlink(outPath);
    unlink(errPath);
    return result;
}

// Counts the lines that end with the given text, so whatever precedes the type is ignored. For
// "\tERROR\tprobe error", 18 characters long, a line of 40 characters is compared from position
// 22.
int CountLines(const std::string& text, const std::string& typeAndMessage) {
    int count = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // The length test must come first: for a shorter line the subtraction would wrap round and
        // compare would throw.
        if (line.size() >= typeAndMessage.size() &&
            line.compare(line.size() - typeAndMessage.size(), std::string::npos, typeAndMessage) ==
                0)
            ++count;
    }
    return count;
}

using DefaultPipelineTest = LogFolderTest;

TEST_F(DefaultPipelineTest, ErrorsGoToBothFilesOtherEventsToTheEventsFileOnly) {
    const auto pipeline = CreateDefaultGlobalPipeline();
    // Two means the files alone, so this also relies on no build-sink callback being registered at
    // this moment.
    EXPECT_EQ(pipeline->Size(), 2u);
    pipeline->Send(Record(L"an error", Error));
    pipeline->Send(Record(L"a warning", Warning));
    pipeline->Send(Record(L"some info", Info));
    // None of these types is in mask 7, so both files must stay without them.
    for (int type : {Client, Invoke, Console}) pipeline->Send(Record(L"not for files", type));
    EXPECT_EQ(Lines(TodaysFile("errors")), "ERROR\tan error\n");
    EXPECT_EQ(Lines(TodaysFile("events")),
              "ERROR\tan error\nWARNING\ta warning\nINFO\tsome info\n");
}

TEST_F(DefaultPipelineTest, FileNamesCarryTheLogFilePrefix) {
    logging::SetLogFilePrefix(L"10-15-00_Setup");
    // The pipeline is a temporary, released at the end of this statement and so before the files
    // are read.
    CreateDefaultGlobalPipeline()->Send(Record(L"boom", Error));
    EXPECT_EQ(Lines(TodaysFile("10-15-00_Setup-errors")), "ERROR\tboom\n");
    EXPECT_EQ(Lines(TodaysFile("10-15-00_Setup-events")), "ERROR\tboom\n");
}

TEST_F(DefaultPipelineTest, CallbackSinksFollowTheFiles) {
    auto journal = std::make_shared<testing::Journal>();
    RegBuildSinkCallback failing([]() -> std::unique_ptr<Sink> { throw std::runtime_error("no"); });
    RegBuildSinkCallback working([journal] { return testing::MakeRecorder(journal); });
    const auto pipeline = CreateDefaultGlobalPipeline();
    // Two files and the working recorder make three; the builder that throws adds nothing and does
    // not stop the other.
    EXPECT_EQ(pipeline->Size(), 3u);
    pipeline->Send(Record(L"for everyone", Client));
    // The file masks reject a Client record, so its arrival shows that the builder gives callback
    // sinks no such mask.
    EXPECT_EQ(journal->Messages(), std::vector<std::wstring>{L"for everyone"});
}

TEST(DefaultPipelineRedirectionTest, StandardOutputInsteadOfFiles) {
    // Both spellings must redirect, so the target's letter case does not matter here.
    for (const char* target : {"stdout", "STDOUT"}) {
        const ChildOutput child = RunProbe(target);
        ASSERT_TRUE(WIFEXITED(child.status)) << child.err;
        // A failed expectation inside the probe shows up here as a nonzero exit code. The counts
        // below also catch a child that ran no test at all.
        EXPECT_EQ(WEXITSTATUS(child.status), 0) << child.out;
        EXPECT_EQ(CountLines(child.out, "\tERROR\tprobe error"), 1) << child.out;
        EXPECT_EQ(CountLines(child.out, "\tWARNING\tprobe warning"), 1);
        EXPECT_EQ(CountLines(child.out, "\tINFO\tprobe info"), 1);
        EXPECT_EQ(child.out.find("probe client"), std::string::npos);
        EXPECT_EQ(child.err.find("probe"), std::string::npos) << child.err;
    }
}

TEST_F(DefaultPipelineTest, AThreadPipelineWritesStreamsOfItsOwn) {
    // The log file prefix comes first, then "-", then the thread's prefix: "P" and "rpc_" give
    // "P-rpc_errors".
    logging::SetLogFilePrefix(L"P");
    const auto pipeline = CreatePrefixedThreadPipeline(L"rpc_");
    EXPECT_EQ(pipeline->Size(), 2u);
    pipeline->Send(Record(L"failed", Error));
    pipeline->Send(Record(L"done"));
    EXPECT_EQ(Lines(TodaysFile("P-rpc_errors")), "ERROR\tfailed\n");
    EXPECT_EQ(Lines(TodaysFile("P-rpc_events")), "ERROR\tfailed\nINFO\tdone\n");
}

TEST_F(DefaultPipelineTest, SwitchingAThreadSendsItsRecordsToItsOwnStreams) {
    // The switch is made on a separate thread, so the thread running the tests keeps its pipeline.
    // The join ensures the record was sent and flushed before the files are read.
    std::thread([] {
        Logger::Instance().SwitchThreadPipeline(L"switched_");
        ErrorMsg(L"thread failure");
        Logger::Instance().Flush();
    }).join();
    EXPECT_EQ(Lines(TodaysFile("switched_errors")), "ERROR\tthread failure\n");
    EXPECT_EQ(Lines(TodaysFile("switched_events")), "ERROR\tthread failure\n");
}

TEST_F(DefaultPipelineTest, WithoutPrefixesAThreadSharesTheDefaultStreams) {
    const auto global = CreateDefaultGlobalPipeline();
    // With an empty prefix the stream names are plain "events" and "errors", the same as those of
    // the default pipeline.
    const auto thread = CreatePrefixedThreadPipeline(L"");
    const std::wstring folder = logging::LogDirectory();
    // The default pipeline's sink, the thread pipeline's sink, and this reference.
    EXPECT_EQ(detail::AcquireLogFileData(folder, L"events", L"log", true).use_count(), 3);
    EXPECT_EQ(detail::AcquireLogFileData(folder, L"errors", L"log", true).use_count(), 3);
    global->Send(Record(L"global"));
    thread->Send(Record(L"thread"));
    EXPECT_EQ(Lines(TodaysFile("events")), "INFO\tglobal\nINFO\tthread\n");
}

// A program that chooses its data folder after the library was loaded gets its log files
// there, on every thread; a pipeline of the program's own stays where it is.
TEST_F(DefaultPipelineTest, TheDefaultPipelineFollowsTheDataFolderSetting) {
    Logger& logger = Logger::Instance();
    // Kept so that the end of the test can reinstall it; the logger is shared by the whole
    // process.
    const auto own = logger.GetGlobalPipeline();
    logger.ResetGlobalPipeline();
    Submit(Record(L"before"));
    test::TempFolder chosen;
    // No reset follows, so the default pipeline already in use has to move to the new folder by
    // itself.
    Config::Instance().Set(kDataFolderKey, chosen.wstr());
    Submit(Record(L"after"));
    // Joining at once fixes the order of the two lines expected in the moved file.
    std::thread([] { Submit(Record(L"from a thread")); }).join();
    EXPECT_EQ(Lines(TodaysFile("events")), "INFO\tbefore\n");
    const fs::path moved =
        chosen / "logs" / Today(L"%Y%m%d") / (Today(L"%Y-%m-%d") + "_events.log");
    EXPECT_EQ(Lines(moved), "INFO\tafter\nINFO\tfrom a thread\n");

    // The earlier pipeline goes back before the folder is changed again, so the two checks below
    // also show that a folder change does not replace a pipeline that was set explicitly.
    logger.SetGlobalPipeline(own, true);
    Config::Instance().Set(kDataFolderKey, data_.wstr());
    EXPECT_EQ(logger.GetGlobalPipeline(), own);
    EXPECT_TRUE(logger.IsGlobalPipelineSet());
}

// A relative data folder is taken from the working folder of the moment it is set: after a
// chdir (a daemon's chdir("/")) the folder reported is the one the records are written in.
TEST_F(DefaultPipelineTest, ARelativeDataFolderIsReportedWhereItsRecordsAreAfterAChdir) {
    Logger& logger = Logger::Instance();
    const auto own = logger.GetGlobalPipeline();
    logger.ResetGlobalPipeline();
    test::TempFolder start;
    test::TempFolder later;
    {
        ovra::test::WorkingFolderScope back;
        fs::current_path(start.path());
        // The working folder is start at this moment, so the setting has to mean
        // start/relative-data even after the move to later.
        Config::Instance().Set(kDataFolderKey, L"relative-data");
        Submit(Record(L"first"));
        fs::current_path(later.path());
        const fs::path logs = start / "relative-data" / "logs";
        EXPECT_EQ(logging::LogDirectory(), logs.wstring());
        Submit(Record(L"second"));
        const fs::path events = logs / Today(L"%Y%m%d") / (Today(L"%Y-%m-%d") + "_events.log");
        // Joins the reported folder with the day folder and file name, so the lines are found only
        // if the reported folder is the one written to.
        EXPECT_EQ(Lines(fs::path(logging::LogDirectory()) / events.lexically_relative(logs)),
                  "INFO\tfirst\nINFO\tsecond\n");
        // Resolving the setting again after the second move would have created this folder.
        EXPECT_FALSE(fs::exists(later / "relative-data"));
    }
    logger.SetGlobalPipeline(own, true);
    Config::Instance().Set(kDataFolderKey, data_.wstr());
}

TEST_F(DefaultPipelineTest, AThreadPipelineBatchesWhenConfigured) {
    const wchar_t key[] = L"Ядро.Логирование.АсинхроннаяЗаписьФайловыхЛогов";
    Config::Instance().Set(key, L"true");
    const auto pipeline = CreatePrefixedThreadPipeline(L"batch_");
    // Turned off before anything is checked, so the limits below show that the value at build time
    // is what counts.
    Config::Instance().Set(key, L"false");
    const std::wstring folder = logging::LogDirectory();
    // Looks up the data the pipeline's sink shares under this stream name; the expected limit is
    // 5120 * 1024 = 5,242,880.
    EXPECT_EQ(detail::AcquireLogFileData(folder, L"batch_events", L"log", true)->bufferLimit,
              5120u * 1024);
    EXPECT_EQ(detail::AcquireLogFileData(folder, L"batch_errors", L"log", true)->bufferLimit,
              5120u * 1024);
    // Built while the setting is false, so its stream has a limit of 0, even though the batching
    // pipeline still exists.
    const auto unbatched = CreatePrefixedThreadPipeline(L"plain_");
    EXPECT_EQ(detail::AcquireLogFileData(folder, L"plain_events", L"log", true)->bufferLimit, 0u);
}

}  // namespace
}  // namespace ovra::log
