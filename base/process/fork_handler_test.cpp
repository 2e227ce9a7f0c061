#include "base/process/fork_handler.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "base/log/logger.h"
#include "base/log/test_sinks.h"

namespace ovra {
namespace {

class Recorder : public ForkHandler {
public:
    explicit Recorder(std::string* trace, bool throws = false) : trace_(trace), throws_(throws) {}
    void OnBeforeFork() override { Note("before"); }
    void OnAfterForkParent() override { Note("parent"); }
    void OnAfterForkChild() override { Note("child"); }

private:
    void Note(const char* stage) {
        *trace_ += stage;
        *trace_ += ';';
        if (throws_) throw std::runtime_error("handler failed");
    }
    std::string* trace_;
    bool throws_;
};

TEST(ForkHandler, HooksRunAroundAForkAndAThrowingHandlerDoesNotStopTheOthers) {
    auto journal = std::make_shared<log::testing::Journal>();
    auto scope = log::Logger::Instance().SetThreadPipelineScoped(
        log::Pipeline(log::testing::MakeRecorder(journal)), log::ThreadPipelineFilter());
    std::string failing, trace;
    Recorder bad(&failing, true);
    Recorder good(&trace);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) std::_Exit(trace == "before;child;" ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(trace, "before;parent;");
    EXPECT_EQ(failing, "before;parent;");
    const auto logged = journal->Snapshot();
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0].message,
              L"При выполнении обработчика перед клонированием процесса возникло исключение: "
              L"handler failed");
    EXPECT_EQ(logged[1].message,
              L"При выполнении обработчика после клонирования процесса (в родительском процессе) "
              L"возникло исключение: handler failed");
    EXPECT_EQ(logged[0].messageType, log::Error);
}

TEST(ForkHandler, DestroyedHandlersAreNoLongerCalled) {
    std::string trace;
    { Recorder gone(&trace); }
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) std::_Exit(0);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(trace, "");
}

}  // namespace
}  // namespace ovra
