#include "base/process/fork_handler.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/process/process_test_support.h"
#include "base/text/exception.h"

namespace ovra {
namespace {

// Records "<name><stage>" for each hook call; stages are b(efore), p(arent), c(hild).
class Recorder : public ForkHandler {
public:
    Recorder(std::string name, std::vector<std::string>& calls)
        : name_(std::move(name)), calls_(calls) {}
    void OnBeforeFork() override { calls_.push_back(name_ + "b"); }
    void OnAfterForkParent() override { calls_.push_back(name_ + "p"); }
    void OnAfterForkChild() override { calls_.push_back(name_ + "c"); }

private:
    std::string name_;
    std::vector<std::string>& calls_;
};

// Forks; the child returns `childCheck()` as its exit status. Returns the child's status.
template <class Check>
int ForkAndCheckChild(Check childCheck) {
    const pid_t pid = fork();
    if (pid == 0) _exit(childCheck() ? 0 : 1);
    int status = -1;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    return status;
}

std::vector<std::string> Filter(const std::vector<std::string>& calls, char stage) {
    std::vector<std::string> result;
    for (const auto& call : calls)
        if (call.back() == stage) result.push_back(call.substr(0, call.size() - 1));
    return result;
}

TEST(ForkHandlerTest, StagesWalkTheListInOrderAndRemovalMovesTheLastHandler) {
    struct Case {
        const char* destroyed;  // nothing, or the handler destroyed before the fork
        std::vector<std::string> order;
    };
    const Case cases[] = {{"", {"A", "B", "C"}}, {"A", {"C", "B"}}, {"B", {"A", "C"}}};
    for (const auto& c : cases) {
        std::vector<std::string> calls;
        auto a = std::make_unique<Recorder>("A", calls);
        auto b = std::make_unique<Recorder>("B", calls);
        auto c3 = std::make_unique<Recorder>("C", calls);
        if (std::string(c.destroyed) == "A") a.reset();
        if (std::string(c.destroyed) == "B") b.reset();
        const auto expected = c.order;
        const int status = ForkAndCheckChild([&] { return Filter(calls, 'c') == expected; });
        EXPECT_EQ(status, 0) << "child stage order, destroyed: " << c.destroyed;
        EXPECT_EQ(Filter(calls, 'b'), expected) << "destroyed: " << c.destroyed;
        EXPECT_EQ(Filter(calls, 'p'), expected) << "destroyed: " << c.destroyed;
    }
}

class Thrower : public ForkHandler {
public:
    explicit Thrower(bool standard) : standard_(standard) {}
    void OnBeforeFork() override {
        if (standard_) throw Exception(L"сбой хука");
        throw 42;
    }

private:
    bool standard_;
};

TEST(ForkHandlerTest, AThrowingHookIsLoggedAndTheOthersStillRun) {
    struct Case {
        bool standard;
        const char* logged;
    };
    const Case cases[] = {
        {true,
         "При выполнении обработчика перед клонированием процесса возникло исключение: сбой хука"},
        {false,
         "При выполнении обработчика перед клонированием процесса возникло исключение: "
         "неизвестная ошибка"}};
    for (const auto& c : cases) {
        std::vector<std::string> calls;
        Thrower thrower(c.standard);
        Recorder after("R", calls);
        testing::StderrCapture capture;
        const int status = ForkAndCheckChild([] { return true; });
        const std::string log = capture.Finish();
        EXPECT_EQ(status, 0) << "the fork went on";
        EXPECT_EQ(Filter(calls, 'b'), std::vector<std::string>{"R"});
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
    }
}

TEST(ForkHandlerTest, DisablingStopsEveryHookForGood) {
    // Disabling is one-way, so it happens in a child of its own.
    const int status = ForkAndCheckChild([] {
        DisableForkHandlers();
        std::vector<std::string> calls;
        Recorder late("L", calls);
        const pid_t grandchild = fork();
        if (grandchild == 0) _exit(calls.empty() ? 0 : 1);
        int grandchildStatus = -1;
        waitpid(grandchild, &grandchildStatus, 0);
        return calls.empty() && grandchildStatus == 0;
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace ovra
