#include "base/log/default_pipeline.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/log/log_record.h"
#include "base/log/logger.h"
#include "base/text/error_log.h"

extern char** environ;

namespace ovra::log {
namespace {

// Run in a child process by the tests below: logs one record of each interesting type
// through the default pipeline.
TEST(DefaultPipelineProbe, DISABLED_LogThroughTheDefaultPipeline) {
    ErrorMsg(L"probe error");
    WarningMsg(L"probe warning");
    Submit(LogRecord::Create(logging::Minimal, L"probe info"));
    auto client = LogRecord::Create(logging::Minimal, L"probe client");
    client.SetMessageType(Client);
    Submit(std::move(client));
}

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

// Runs this test program's probe with the given redirection setting (null: unset).
ChildOutput RunProbe(const char* redirectTarget) {
    char outPath[] = "/tmp/ovra_log_probe_out_XXXXXX";
    char errPath[] = "/tmp/ovra_log_probe_err_XXXXXX";
    const int outFd = mkstemp(outPath);
    const int errFd = mkstemp(errPath);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::string(*e).rfind("OVRA_LOG_REDIRECT_TARGET=", 0) != 0) env.emplace_back(*e);
    }
    if (redirectTarget) env.push_back(std::string("OVRA_LOG_REDIRECT_TARGET=") + redirectTarget);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=DefaultPipelineProbe.*";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), filter.data(), disabled.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
    ChildOutput result;
    pid_t pid = -1;
    if (posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, envp.data()) == 0) {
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

int CountLines(const std::string& text, const std::string& typeAndMessage) {
    int count = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.size() >= typeAndMessage.size() &&
            line.compare(line.size() - typeAndMessage.size(), std::string::npos, typeAndMessage) ==
                0)
            ++count;
    }
    return count;
}

TEST(DefaultPipelineTest, WritesEventsToStandardErrorByDefault) {
    const ChildOutput child = RunProbe(nullptr);
    ASSERT_TRUE(WIFEXITED(child.status)) << child.err;
    EXPECT_EQ(WEXITSTATUS(child.status), 0);
    EXPECT_EQ(CountLines(child.err, "\tERROR\tprobe error"), 1) << child.err;
    EXPECT_EQ(CountLines(child.err, "\tWARNING\tprobe warning"), 1);
    EXPECT_EQ(CountLines(child.err, "\tINFO\tprobe info"), 1);
    EXPECT_EQ(child.err.find("probe client"), std::string::npos);
    EXPECT_EQ(child.out.find("probe"), std::string::npos) << child.out;
}

TEST(DefaultPipelineTest, RedirectionSendsTheEventsToStandardOutput) {
    for (const char* target : {"stdout", "STDOUT"}) {
        const ChildOutput child = RunProbe(target);
        ASSERT_TRUE(WIFEXITED(child.status)) << child.err;
        EXPECT_EQ(WEXITSTATUS(child.status), 0);
        EXPECT_EQ(CountLines(child.out, "\tERROR\tprobe error"), 1) << child.out;
        EXPECT_EQ(CountLines(child.out, "\tWARNING\tprobe warning"), 1);
        EXPECT_EQ(CountLines(child.out, "\tINFO\tprobe info"), 1);
        EXPECT_EQ(child.out.find("probe client"), std::string::npos);
        EXPECT_EQ(child.err.find("probe"), std::string::npos) << child.err;
    }
}

TEST(DefaultPipelineTest, HoldsTheEventStreamThenTheCallbackSinks) {
    auto pipeline = CreateDefaultGlobalPipeline();
    EXPECT_EQ(pipeline->Size(), 1u);
    RegBuildSinkCallback nothing([] { return std::unique_ptr<Sink>(); });
    EXPECT_EQ(CreateDefaultGlobalPipeline()->Size(), 1u);
}

}  // namespace
}  // namespace ovra::log
