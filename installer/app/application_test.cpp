#include "installer/app/application.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "installer/app/events.h"
#include "installer/app/log_capture.h"

namespace ovra::zenkard {
namespace {

using testing::LogCapture;

// What a test's controller gets to work with: the parts the shell hands to the factory.
struct ShellParts {
    EventSystem& events;
    task_queue::QueueHandle& handle;
    task_queue::TaskQueueSystem& queue;

    void Post(std::function<void()> work) { handle.Push(task_queue::Task(std::move(work))); }
    void Exit(int code) { events.Emit<Events::System::Exit>(code); }
};

// A controller that runs a set-up when it is made and an action when it is destroyed.
class ScriptedController : public IController {
public:
    explicit ScriptedController(std::function<void()> onDestroy)
        : onDestroy_(std::move(onDestroy)) {}
    ~ScriptedController() override {
        if (onDestroy_) onDestroy_();
    }
    void Draw() override {}

private:
    std::function<void()> onDestroy_;
};

class ApplicationTest : public ::testing::Test {
protected:
    // A shell whose controller, when made, calls `setup` with the shell's parts.
    std::unique_ptr<Application> MakeShell(std::function<void(ShellParts&)> setup,
                                           std::function<void(ShellParts&)> onDestroy = nullptr) {
        auto factory = [this, setup, onDestroy](
                           EventSystem& events, task_queue::QueueHandle& handle,
                           informers::InfoDataStorage&, CoroutineStack&,
                           task_queue::TaskQueueSystem& queue) -> std::unique_ptr<IController> {
            parts_ = std::make_unique<ShellParts>(ShellParts{events, handle, queue});
            setup(*parts_);
            ShellParts* parts = parts_.get();
            return std::make_unique<ScriptedController>(
                onDestroy ? std::function<void()>([onDestroy, parts] { onDestroy(*parts); })
                          : std::function<void()>());
        };
        return std::make_unique<Application>(factory, informers::InfoDataStorage{});
    }

    std::unique_ptr<ShellParts> parts_;
    std::vector<std::string> ran_;
};

TEST_F(ApplicationTest, RunsTasksUntilTheExitEventAndReturnsItsCode) {
    auto shell = MakeShell([this](ShellParts& p) {
        p.Post([this, &p] {
            ran_.push_back("first");
            p.Post([this, &p] {
                ran_.push_back("second");
                p.Exit(7);
            });
        });
    });
    LogCapture capture;
    EXPECT_EQ(shell->Execute(), 7);
    EXPECT_EQ(ran_, (std::vector<std::string>{"first", "second"}));
    EXPECT_TRUE(capture.Has("TRACE   <Application::Execute> EXITING THE APPLICATION"));
}

TEST_F(ApplicationTest, NoControllerEndsWithOne) {
    auto shell = std::make_unique<Application>(
        [](EventSystem&, task_queue::QueueHandle&, informers::InfoDataStorage&, CoroutineStack&,
           task_queue::TaskQueueSystem&) -> std::unique_ptr<IController> { return nullptr; },
        informers::InfoDataStorage{});
    LogCapture capture;
    EXPECT_EQ(shell->Execute(), 1);
    EXPECT_TRUE(
        capture.Has("ERROR   <Application::Execute> Could not instantiate main app controller"));
    EXPECT_FALSE(capture.Has("EXITING THE APPLICATION"));
}

// The exit event ends the loop after its batch: tasks queued before it in that batch run,
// tasks pushed after it never do, and the last code counts.
TEST_F(ApplicationTest, TheBatchOfTheExitEndsAndLaterTasksNeverRun) {
    auto shell = MakeShell([this](ShellParts& p) {
        p.Post([this, &p] {
            p.Exit(3);
            p.Post([this] { ran_.push_back("pushed after the exit"); });
        });
        p.Post([this, &p] {
            ran_.push_back("same batch");
            p.Exit(4);
        });
    });
    EXPECT_EQ(shell->Execute(), 4);
    EXPECT_EQ(ran_, (std::vector<std::string>{"same batch"}));
}

// A throwing task is logged; the tasks behind it still run, in order, and the run goes on.
TEST_F(ApplicationTest, AThrowingTaskIsLoggedAndTheOthersStillRun) {
    auto shell = MakeShell([this](ShellParts& p) {
        p.Post([this] { ran_.push_back("a"); });
        p.Post([] { throw std::runtime_error("сбой задачи"); });
        p.Post([this] { ran_.push_back("b"); });
        p.Post([] { throw 42; });
        p.Post([this, &p] {
            ran_.push_back("c");
            p.Exit(0);
        });
    });
    LogCapture capture;
    EXPECT_EQ(shell->Execute(), 0);
    EXPECT_EQ(ran_, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(capture.Has(
        "ERROR   <Application::Execute> Исключение при обработке очереди: сбой задачи"));
    EXPECT_TRUE(capture.Has("ERROR   <Application::Execute> Неизвестное исключение"));
}

// Work handed back from another thread wakes the sleeping loop.
TEST_F(ApplicationTest, ATaskFromAnotherThreadWakesTheLoop) {
    std::thread worker;
    auto shell = MakeShell([&worker](ShellParts& p) {
        worker = std::thread([&p] {
            for (int i = 0; i < 100; ++i) p.Post([] {});
            p.Post([&p] { p.Exit(9); });
        });
    });
    EXPECT_EQ(shell->Execute(), 9);
    worker.join();
}

// The controller goes first: while it is destroyed, the queue and the bus are still there,
// and what it queues then never runs.
TEST_F(ApplicationTest, TheControllerIsDestroyedBeforeTheQueue) {
    bool destroyed = false;
    auto shell = MakeShell([](ShellParts& p) { p.Post([&p] { p.Exit(5); }); },
                           [this, &destroyed](ShellParts& p) {
                               destroyed = true;
                               p.Post([this] { ran_.push_back("queued by the destructor"); });
                               p.Exit(6);  // the shell's own handlers are still connected
                           });
    EXPECT_EQ(shell->Execute(), 5);
    EXPECT_TRUE(destroyed);
    EXPECT_TRUE(ran_.empty());
}

TEST_F(ApplicationTest, RequestExitEndsTheRunWithZero) {
    Application* self = nullptr;
    auto shell = MakeShell([&self](ShellParts& p) {
        p.Post([&self] {
            LogCapture capture;
            self->RequestExit();
        });
    });
    self = shell.get();
    EXPECT_EQ(shell->Execute(), 0);
}

TEST(ApplicationCreateTest, LogsTheSystemInformationWithVersionAndRevision) {
    ApplicationCreateInfo info;
    info.version = ApplicationVersion{22, 7248, 45, 0};
    info.revision = L"r15457.fb7a0be8f";
    LogCapture capture;
    std::unique_ptr<Application> shell = Application::Create(std::move(info), nullptr);
    ASSERT_TRUE(shell);
    const std::vector<std::string> lines = capture.Lines();
    const auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("INFO    <Application::Create> ") != std::string::npos;
    });
    ASSERT_NE(first, lines.end());
    // One message over many lines: the headers in collector order, then version and revision.
    const std::vector<std::string> headers = {
        "[OSInfoData]",      "[SystemInfoData]",     "[CPUInfoData]",
        "[GPUInfoData]",     "[DisplayInfoData]",    "[WindowSystemInfoData]",
        "[StorageInfoData]", "[AppVersionInfoData]", "[RevisionInfoData]"};
    auto at = first;
    for (const std::string& header : headers) {
        at = std::find(at, lines.end(), header);
        ASSERT_NE(at, lines.end()) << header;
    }
    EXPECT_TRUE(capture.Has("  App version: 22.7248.45.0"));
    EXPECT_TRUE(capture.Has("  Build with revision: r15457.fb7a0be8f"));
}

TEST(ApplicationCreateTest, NoRevisionNoRevisionRecord) {
    LogCapture capture;
    std::unique_ptr<Application> shell = Application::Create(ApplicationCreateInfo{}, nullptr);
    ASSERT_TRUE(shell);
    EXPECT_TRUE(capture.Has("[AppVersionInfoData]"));
    EXPECT_FALSE(capture.Has("[RevisionInfoData]"));
}

TEST(ApplicationDeathTest, AnEmptyFactoryEndsTheProcess) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    Application shell(nullptr, informers::InfoDataStorage{});
    EXPECT_DEATH(shell.Execute(), "");
}

}  // namespace
}  // namespace ovra::zenkard
