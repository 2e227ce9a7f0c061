#include "installer/app/gui_application.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "installer/app/event_queuer.h"
#include "installer/app/events.h"
#include "installer/app/gui/gui_context_builder.h"
#include "installer/app/gui/imgui_context.h"
#include "installer/app/gui/journal_backends.h"
#include "installer/app/gui/logic_thread_policy.h"
#include "installer/app/gui/null_backends.h"
#include "installer/app/log_capture.h"
#include "installer/app/test_programs.h"
#include "installer/app/window_unavailable.h"
#include "installer/platform/test_support.h"

namespace ovra::zenkard {
namespace {

using namespace testing;

informers::InfoDataStorage StorageWithGpus(size_t count) {
    auto gpu = std::make_unique<informers::GPUInfoData>();
    gpu->gpus.resize(count);
    informers::InfoDataStorage storage;
    storage.push_back(std::move(gpu));
    return storage;
}

size_t Count(const Journal& journal, const std::string& entry) {
    return static_cast<size_t>(std::count(journal.begin(), journal.end(), entry));
}

TEST(GuiContextBuilderTest, ForcedTypesAndGpusChooseTheCandidates) {
    enum class Result { None, Null };
    struct Case {
        const char* name;
        std::optional<int32_t> forcedRendering;
        std::optional<int32_t> forcedWindow;
        size_t gpus;
        size_t glfwAttempts;  // every GLFW attempt fails at its window
        Result result;
        std::vector<std::string> logged;
    };
    const Case cases[] = {
        {"nothing forced", std::nullopt, std::nullopt, 1, 2, Result::None, {}},
        {"no GPU",
         std::nullopt,
         std::nullopt,
         0,
         1,
         Result::None,
         {"GPUs not found, hardware rendering type will be disabled"}},
        {"forced Null window",
         std::nullopt,
         2,
         1,
         0,
         Result::Null,
         {"Forced backends with window backend type: 2"}},
        {"forced Null window, no GPU", std::nullopt, 2, 0, 0, Result::Null, {}},
        {"forced GLFW window",
         std::nullopt,
         0,
         1,
         2,
         Result::None,
         {"Forced backends with window backend type: 0"}},
        {"forced software",
         1,
         std::nullopt,
         1,
         1,
         Result::None,
         {"Forced backends with rendering type: 1"}},
        {"forced hardware, no GPU",
         0,
         std::nullopt,
         0,
         0,
         Result::None,
         {"Forced backends with rendering type: 0", "GPUs not found"}},
        {"forced hardware and Null window", 0, 2, 1, 0, Result::None, {}},
    };
    for (const Case& c : cases) {
        GUIContextConfiguration configuration;
        configuration.forcedRenderingType = c.forcedRendering;
        configuration.forcedWindowBackendType = c.forcedWindow;
        const informers::InfoDataStorage info = StorageWithGpus(c.gpus);
        Journal journal;
        const GlfwOpenGL2Steps steps = JournalSteps(journal, "window");
        LogCapture log;
        std::unique_ptr<GUIContext> context =
            GuiContextBuilder(&configuration, &info, &steps).Create(CreateDefaultBackends());
        EXPECT_EQ(Count(journal, "make window"), c.glfwAttempts) << c.name;
        if (c.result == Result::Null) {
            ASSERT_NE(context, nullptr) << c.name;
            EXPECT_NE(dynamic_cast<WindowNull*>(context->window.get()), nullptr) << c.name;
        } else {
            EXPECT_EQ(context, nullptr) << c.name;
        }
        for (const std::string& line : c.logged) EXPECT_TRUE(log.Has(line)) << c.name << line;
    }
}

TEST(GuiContextBuilderTest, FailedHardwareEntryRerunsTheSameStepsForSoftware) {
    Journal journal;
    GlfwOpenGL2Steps steps = JournalSteps(journal);
    // The first device fails, as a failed GLEW start does; the second is made.
    const GlfwOpenGL2Steps failing = JournalSteps(journal, "device");
    int devices = 0;
    steps.graphicsDevice = [&devices, good = steps.graphicsDevice,
                            bad = failing.graphicsDevice](IWindow& window) {
        return ++devices == 1 ? bad(window) : good(window);
    };
    const GUIContextConfiguration configuration;
    const informers::InfoDataStorage info = StorageWithGpus(1);
    std::unique_ptr<GUIContext> context =
        GuiContextBuilder(&configuration, &info, &steps).Create(CreateDefaultBackends());
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(journal,
              (Journal{"make window", "make device", "window", "make window", "make device",
                       "make clipboard", "make interface", "make platform", "make renderer"}));
}

// A window of the null set that notes what the shell asks of it, answers one close request
// when told to, and loses its display during a given step when told to: noted for the frame
// loop to see, or met inside the call as the GLFW window meets it.
class RecordingWindow final : public IWindow {
public:
    explicit RecordingWindow(Journal& journal) : journal_(journal) {}
    void Show(NativeWindowHandle window) override {
        journal_.push_back(window == GetHandle() ? "show main" : "show other");
    }
    void Hide(NativeWindowHandle) override {}
    bool IsIconified(NativeWindowHandle) override { return false; }
    void RequestAttention(NativeWindowHandle) override {}
    bool IsVSyncEnabled() override { return false; }
    int32_t GetRefreshRate() override { return 0; }
    bool ShouldClose() override { return false; }
    bool TakeCloseRequest() override { return std::exchange(closeRequest_, false); }
    void PollEvents() override { Note("poll"); }
    void WaitEvents() override {
        null_.WaitEvents();
        Note("wait");
    }
    void PostEmptyEvent() override { null_.PostEmptyEvent(); }
    const KeyMapper& GetKeyMapper() override { return NullKeyMapper::Instance(); }
    void Iconify(NativeWindowHandle) override {}
    void ToggleFullScreen(NativeWindowHandle, bool) const override {}
    void SetOpacity(NativeWindowHandle, float) override {}
    void ShowAndFocus(NativeWindowHandle) override {}
    bool RequestAttentionIfIconified(NativeWindowHandle) override { return false; }
    void SetAlwaysOnTop(NativeWindowHandle) override {}
    void SetWindowRect(NativeWindowHandle, int32_t, int32_t, int32_t, int32_t) override {}
    NativeWindowHandle GetHandle() override { return this; }
    void SetIcon(NativeWindowHandle, const void*, int32_t, int32_t) override {}
    void OnContextDestroy() override {}
    bool IsDisplayLost() const override { return displayLost_; }
    void SetDisplayLostHandler(std::function<void()> handler) override {
        lossHandler_ = std::move(handler);
    }
    // Where the loss may end the run from another thread: noted as brackets around them.
    void RunDriverCalls(const std::function<void()>& calls) override {
        journal_.push_back("driver calls");
        calls();
        journal_.push_back("driver calls end");
    }

    void RequestClose() { closeRequest_ = true; }
    // The display breaks during the second call of `step` (main thread only).
    void LoseDisplayDuring(std::string step) { losingStep_ = std::move(step); }
    // The same, met inside that call: it runs the loss handler and never returns.
    void LoseDisplayInside(std::string step) {
        losingStep_ = std::move(step);
        metInside_ = true;
    }
    // Notes a step of the frame that talks to the display.
    void Note(const std::string& step) {
        journal_.push_back(step);
        if (step != losingStep_ || ++losingCalls_ != 2) return;
        displayLost_ = true;
        if (!metInside_) return;
        if (lossHandler_) lossHandler_();
        // The call came back to its caller.
        std::_Exit(8);
    }

private:
    Journal& journal_;
    WindowNull null_;
    bool closeRequest_ = false;
    std::string losingStep_;
    int losingCalls_ = 0;
    bool displayLost_ = false;
    bool metInside_ = false;
    std::function<void()> lossHandler_;
};

class RecordingDevice final : public IGraphicsDevice {
public:
    explicit RecordingDevice(Journal& journal) : journal_(journal) {}
    void Clear(const ImVec4& c) override {
        journal_.push_back(c.x == 0.45f && c.y == 0.55f && c.z == 0.60f && c.w == 1.0f
                               ? "clear"
                               : "clear with another colour");
    }
    std::unique_ptr<Texture> CreateTexture(uint32_t width, uint32_t height, TextureFormat format,
                                           uint32_t) override {
        return std::make_unique<TextureNull>(*this, width, height, format);
    }
    void Present() override { journal_.push_back("present"); }

private:
    Journal& journal_;
};

// What the frame loop's controller saw; written on the main thread (frames) and on the
// logic thread (tasks), read after Execute.
struct Seen {
    Journal frames;  // main thread only
    int draws = 0;
    std::vector<std::thread::id> taskThreads;
    int closeRequests = 0;
};

// Draws `frames` frames, asking for each next one through a redraw posted from the logic
// thread, then posts the exit with `exitCode`. The first two tasks throw.
class FrameCountingController final : public IController {
public:
    FrameCountingController(EventSystem& bus, task_queue::TaskQueueSystem& queue, GUIContext& gui,
                            Seen& seen, int frames, int exitCode)
        : bus_(bus),
          queue_(queue),
          gui_(gui),
          seen_(seen),
          frames_(frames),
          exitCode_(exitCode),
          connector_(bus) {
        connector_.Connect<Events::System::WindowCloseRequest>(
            [this](const Events::System::WindowCloseRequest&) {
                ++seen_.closeRequests;
                bus_.Emit<Events::System::Exit>(exitCode_);
            });
        queue_.Push(task_queue::Task([] { throw std::runtime_error("первая ошибка"); }));
        queue_.Push(task_queue::Task([] { throw 42; }));
    }

    void Draw() override {
        ++seen_.draws;
        const int frame = seen_.draws;
        seen_.frames.push_back("draw " + std::to_string(frame));
        // Released only once the frame has been presented, in the order queued.
        auto& deferred = gui_.graphicsDevice->GetDeferredTasks();
        deferred.push_back(
            [this, frame] { seen_.frames.push_back("release a" + std::to_string(frame)); });
        deferred.push_back(
            [this, frame] { seen_.frames.push_back("release b" + std::to_string(frame)); });

        Seen& seen = seen_;
        EventSystem& bus = bus_;
        if (frame < frames_) {
            queue_.Push(task_queue::Task([&seen, &bus] {
                seen.taskThreads.push_back(std::this_thread::get_id());
                bus.Emit<Events::System::RedrawUiEvent>();
            }));
        } else if (frame == frames_) {
            const int code = exitCode_;
            queue_.Push(task_queue::Task([&seen, &bus, code] {
                seen.taskThreads.push_back(std::this_thread::get_id());
                bus.Emit<Events::System::Exit>(code);
            }));
        }
    }

private:
    EventSystem& bus_;
    task_queue::TaskQueueSystem& queue_;
    GUIContext& gui_;
    Seen& seen_;
    int frames_;
    int exitCode_;
    EventConnector connector_;
};

// The null ImGui back-ends, their frame steps noted by the window as steps that talk to the
// display (the GLFW ones do).
class RecordingRenderer final : public IRenderer {
public:
    explicit RecordingRenderer(RecordingWindow& window) : window_(window) {}
    void NewFrame() override {
        null_.NewFrame();
        window_.Note("renderer");
    }
    void RenderDrawData(ImDrawData* data) override { null_.RenderDrawData(data); }

private:
    RecordingWindow& window_;
    ImGuiRenderNull null_;
};

class RecordingPlatform final : public IPlatform {
public:
    explicit RecordingPlatform(RecordingWindow& window) : window_(window) {}
    void NewFrame() override {
        null_.NewFrame();
        window_.Note("platform");
    }

private:
    RecordingWindow& window_;
    ImGuiPlatformNull null_;
};

// A context that draws into a RecordingWindow; with `noteBackends`, the window also notes
// the platform's and renderer's frame steps.
std::unique_ptr<GUIContext> MakeRecordingContext(Journal& journal, RecordingWindow** window,
                                                 bool noteBackends = false) {
    auto recordingWindow = std::make_unique<RecordingWindow>(journal);
    *window = recordingWindow.get();
    std::unique_ptr<ImGuiContextNull> interface = ImGuiContextNull::Create();
    interface->Initialize();
    interface->LoadFonts({}, {});
    std::unique_ptr<IPlatform> platform = std::make_unique<ImGuiPlatformNull>();
    std::unique_ptr<IRenderer> renderer = std::make_unique<ImGuiRenderNull>();
    if (noteBackends) {
        platform = std::make_unique<RecordingPlatform>(**window);
        renderer = std::make_unique<RecordingRenderer>(**window);
    }
    return std::make_unique<GUIContext>(std::move(recordingWindow),
                                        std::make_unique<RecordingDevice>(journal),
                                        std::move(interface), std::move(platform),
                                        std::move(renderer), std::make_unique<TextClipboardNull>());
}

GuiApplication::MakeControllerFunctionType ControllerFactory(Seen& seen, int frames, int exitCode) {
    return [&seen, frames, exitCode](EventSystem& bus, task_queue::QueueHandle&, GUIContext& gui,
                                     informers::InfoDataStorage&, CoroutineStack&,
                                     task_queue::TaskQueueSystem& queue) {
        return std::make_unique<FrameCountingController>(bus, queue, gui, seen, frames, exitCode);
    };
}

TEST(GuiApplicationTest, FrameLoopRunsUntilTheExitInBothEventModes) {
    struct Case {
        GuiApplicationConfiguration::EventHandlingMode mode;
        const char* modeName;
        const char* eventStep;
    };
    for (const Case& c : {Case{GuiApplicationConfiguration::Polling, "polling", "poll"},
                          Case{GuiApplicationConfiguration::Waiting, "waiting", "wait"}}) {
        Journal journal;
        RecordingWindow* window = nullptr;
        Seen seen;
        GuiApplicationConfiguration configuration;
        configuration.eventHandlingMode = c.mode;
        LogCapture log;
        int32_t code = -1;
        {
            GuiApplication shell(configuration, MakeRecordingContext(journal, &window), {},
                                 ControllerFactory(seen, 4, 7));
            code = shell.Execute();
        }
        EXPECT_EQ(code, 7) << c.modeName;
        EXPECT_TRUE(log.Has(std::string("Application initialized with event handling mode : ") +
                            c.modeName));
        EXPECT_EQ(log.LinesWith("EXITING THE APPLICATION").size(), 1u) << c.modeName;
        EXPECT_TRUE(log.Has("Исключение при обработке очереди: первая ошибка")) << c.modeName;
        EXPECT_TRUE(log.Has("Неизвестное исключение")) << c.modeName;
        // The redraws are not logged as received events; the exit is.
        EXPECT_FALSE(log.Has("RedrawUiEvent")) << c.modeName;

        // Every task ran on one thread, not the frame loop's.
        ASSERT_EQ(seen.taskThreads.size(), 4u) << c.modeName;
        for (std::thread::id id : seen.taskThreads) {
            EXPECT_EQ(id, seen.taskThreads[0]);
            EXPECT_NE(id, std::this_thread::get_id());
        }
        // Events, draw, clear, present, then the releases in order; the window is shown
        // after the first frame and only then. The renderer's frame start (not noted here)
        // and the drawing are the driver's calls, which a loss may leave unfinished.
        ASSERT_GE(seen.draws, 4) << c.modeName;
        EXPECT_EQ(Count(journal, "show main"), 1u) << c.modeName;
        EXPECT_EQ(Count(journal, "show other"), 0u) << c.modeName;
        const Journal firstFrame(journal.begin(), journal.begin() + 8);
        EXPECT_EQ(firstFrame,
                  (Journal{c.eventStep, "driver calls", "driver calls end", "driver calls", "clear",
                           "present", "driver calls end", "show main"}))
            << c.modeName;
        EXPECT_EQ(Count(journal, "clear"), static_cast<size_t>(seen.draws));
        EXPECT_EQ(Count(journal, "present"), static_cast<size_t>(seen.draws));
        for (int frame = 1; frame <= seen.draws; ++frame) {
            const std::string n = std::to_string(frame);
            auto draw = std::find(seen.frames.begin(), seen.frames.end(), "draw " + n);
            ASSERT_NE(draw, seen.frames.end());
            ASSERT_LT(draw + 2, seen.frames.end());
            EXPECT_EQ(*(draw + 1), "release a" + n);
            EXPECT_EQ(*(draw + 2), "release b" + n);
        }
    }
}

TEST(GuiApplicationTest, CloseRequestOfTheWindowReachesTheLogicThread) {
    Journal journal;
    RecordingWindow* window = nullptr;
    Seen seen;
    GuiApplication shell({}, MakeRecordingContext(journal, &window), {},
                         ControllerFactory(seen, 1000000, 9));
    window->RequestClose();
    EXPECT_EQ(shell.Execute(), 9);
    EXPECT_EQ(seen.closeRequests, 1);
}

TEST(GuiApplicationTest, NoControllerEndsWithOne) {
    Journal journal;
    RecordingWindow* window = nullptr;
    LogCapture log;
    GuiApplication shell({}, MakeRecordingContext(journal, &window), {},
                         [](auto&...) -> std::unique_ptr<IController> { return nullptr; });
    EXPECT_EQ(shell.Execute(), 1);
    EXPECT_TRUE(log.Has("Could not instantiate main app controller"));
    EXPECT_EQ(Count(journal, "present"), 0u);
}

// Draws (noting it with the window) until told of the lost display, then ends the run with
// `exitCode` from the logic thread. `released` runs when it is destroyed.
class LossEndingController final : public IController {
public:
    LossEndingController(EventSystem& bus, task_queue::TaskQueueSystem& queue,
                         RecordingWindow& window, int exitCode, std::function<void()> released = {})
        : window_(window), released_(std::move(released)), connector_(bus) {
        connector_.Connect<Events::System::DisplayLost>(
            [&bus, &queue, exitCode](const Events::System::DisplayLost&) {
                queue.Push(task_queue::Task(
                    [&bus, exitCode] { bus.Emit<Events::System::Exit>(exitCode); }));
            });
    }
    ~LossEndingController() override {
        if (released_) released_();
    }
    void Draw() override { window_.Note("draw"); }

private:
    RecordingWindow& window_;
    std::function<void()> released_;
    EventConnector connector_;
};

// The error lines in `log` that report the display's loss.
size_t LossLinesLogged(LogCapture& log, const char* display) {
    const std::string lost = EncodeToString(StringView(DisplayLostText(display)), Encoding::UTF8);
    size_t logged = 0;
    for (const std::string& line : log.LinesWith(lost))
        logged += line.find("ERROR") != std::string::npos ? 1 : 0;
    return logged;
}

// A window that notes a broken display and lets the call that met it return: what that call
// and the later ones should have read is left unset (ImGui refuses a frame on such sizes).
// Whichever step of a frame the display breaks in, the frame goes no further: no ImGui frame
// is begun on what was read, nothing is drawn or presented. The loss is reported once, and
// the run ends through the controller.
TEST(GuiApplicationTest, ADisplayLostDuringAFrameEndsTheFrameWhereItIsSeen) {
    struct Case {
        // The step of the second frame during which the display breaks.
        const char* step;
        // The second frame up to where the loss is seen, then the pass that reports it.
        Journal afterFirstFrame;
    };
    const Case cases[] = {
        {"poll", {"poll"}},
        {"platform", {"poll", "driver calls", "renderer", "driver calls end", "platform", "poll"}},
        {"draw",
         {"poll", "driver calls", "renderer", "driver calls end", "platform", "draw", "poll"}},
    };
    for (const Case& c : cases) {
        Journal journal;
        RecordingWindow* losing = nullptr;
        std::unique_ptr<GUIContext> context =
            MakeRecordingContext(journal, &losing, /*noteBackends=*/true);
        RecordingWindow& window = *losing;
        window.LoseDisplayDuring(c.step);
        LogCapture log;
        int32_t code = -1;
        {
            GuiApplication shell({}, std::move(context), {},
                                 [&window](EventSystem& bus, task_queue::QueueHandle&, GUIContext&,
                                           informers::InfoDataStorage&, CoroutineStack&,
                                           task_queue::TaskQueueSystem& queue) {
                                     return std::make_unique<LossEndingController>(bus, queue,
                                                                                   window, 44);
                                 });
            code = shell.Execute();
        }
        EXPECT_EQ(code, 44) << c.step;
        // The controller draws outside the driver's calls: it holds the UI mutex.
        Journal expected{
            "poll",         "driver calls", "renderer", "driver calls end", "platform", "draw",
            "driver calls", "clear",        "present",  "driver calls end", "show main"};
        expected.insert(expected.end(), c.afterFirstFrame.begin(), c.afterFirstFrame.end());
        EXPECT_EQ(journal, expected) << c.step;
        // One error line in the log (the console's copy is captured too).
        EXPECT_EQ(LossLinesLogged(log, std::getenv("DISPLAY")), 1u) << c.step;
    }
}

// Runs the shell on a window whose display breaks inside the second call of `step`, with a
// controller that ends the run with 44 on the loss; ends the process (5 when Execute returns,
// 3 when the released controller finds more drawn after the loss or the loss not reported
// once).
[[noreturn]] void RunLosingInside(const std::string& step) {
    Journal journal;
    RecordingWindow* losing = nullptr;
    std::unique_ptr<GUIContext> context =
        MakeRecordingContext(journal, &losing, /*noteBackends=*/true);
    RecordingWindow& window = *losing;
    window.LoseDisplayInside(step);
    LogCapture log;
    const auto released = [&journal, &log, &step] {
        if (journal.back() != step || LossLinesLogged(log, std::getenv("DISPLAY")) != 1) {
            std::_Exit(3);
        }
    };
    GuiApplication shell({}, std::move(context), {},
                         [&window, &released](EventSystem& bus, task_queue::QueueHandle&,
                                              GUIContext&, informers::InfoDataStorage&,
                                              CoroutineStack&, task_queue::TaskQueueSystem& queue) {
                             return std::make_unique<LossEndingController>(bus, queue, window, 44,
                                                                           released);
                         });
    shell.Execute();
    std::_Exit(5);
}

// A loss met inside a call that talks to the display (the GLFW window's way): that call never
// returns, so the run ends from inside it. The logic thread, which takes the UI mutex for its
// passes, still ends the run when the loss came while the controller drew; the controller is
// released, nothing more is asked of the window, and the process ends with the run's code.
TEST(GuiApplicationDeathTest, ALossMetInsideACallEndsTheRunAndTheProcessThere) {
    // The process ends in the case: each runs in a fresh run of the test program.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const std::string step : {"poll", "platform", "draw"}) {
        EXPECT_EXIT(RunLosingInside(step), ::testing::ExitedWithCode(44), "") << step;
    }
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(GuiApplicationTest, LogicPassHoldsTheUiMutexAndStopsOnTheExit) {
    std::mutex uiMutex;
    EventSystem bus;
    task_queue::TaskQueueSystem queue;
    struct NoController final : IController {
        void Draw() override {}
    } controller;
    LogicThreadPolicy policy(controller, uiMutex, bus, queue);
    int redraws = 0;
    EventConnector connector(bus);
    connector.Connect<Events::System::RedrawUiEvent>(
        [&redraws](const Events::System::RedrawUiEvent&) { ++redraws; });

    bool heldDuringTask = false;
    queue.Push(task_queue::Task([&] {
        std::thread other([&] {
            heldDuringTask = !uiMutex.try_lock();
            if (!heldDuringTask) uiMutex.unlock();
        });
        other.join();
    }));
    queue.Push(task_queue::Task([&bus] { bus.Emit<Events::System::Exit>(0); }));
    queue.Push(task_queue::Task([&bus] { bus.Emit<Events::System::RedrawUiEvent>(); }));
    LogCapture log;
    EXPECT_TRUE(policy.ThreadMain());
    EXPECT_TRUE(heldDuringTask);
    // The rest of the batch ran; the redraw the exit posted did not.
    EXPECT_EQ(redraws, 1);
    EXPECT_TRUE(log.Has("EXITING THE APPLICATION"));
    // The mutex is free again.
    EXPECT_TRUE(uiMutex.try_lock());
    uiMutex.unlock();
}

TEST(GuiApplicationCreateTest, WithoutADisplayOnlyForcedNullBackEndsGiveAShell) {
    ScopedEnv display("DISPLAY", std::nullopt);
    ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    auto factory = [](auto&...) -> std::unique_ptr<IController> { return nullptr; };
    {
        LogCapture log;
        GuiApplicationCreateInfo info;
        EXPECT_EQ(GuiApplication::Create(std::move(info), factory), nullptr);
        EXPECT_TRUE(log.Has("Could not create imgui render context"));
    }
    {
        LogCapture log;
        GuiApplicationCreateInfo info;
        info.window.forcedWindowBackendType = static_cast<int32_t>(WindowBackendType::Null);
        Seen seen;
        std::unique_ptr<GuiApplication> shell =
            GuiApplication::Create(std::move(info), ControllerFactory(seen, 3, 5));
        ASSERT_NE(shell, nullptr);
        EXPECT_NE(dynamic_cast<WindowNull*>(shell->GetGuiContext().window.get()), nullptr);
        EXPECT_TRUE(log.Has("Application initialized with event handling mode : polling"));
        // The whole frame loop runs on the null set, without a display.
        EXPECT_EQ(shell->Execute(), 5);
        EXPECT_GE(seen.draws, 3);
    }
}

// Ends the X server after the first frame, as a desktop session that ends does; told of the
// loss, finishes its work through several more logic passes (as a run waits for rpm) and
// only then exits with `exitCode`. Its release checks what the run did (`log` holds its lines).
class DisplayEndingController final : public IController {
public:
    DisplayEndingController(EventSystem& bus, task_queue::TaskQueueSystem& queue,
                            testing::XvfbServer& xvfb, int exitCode, LogCapture& log)
        : bus_(bus), queue_(queue), xvfb_(xvfb), exitCode_(exitCode), log_(log), connector_(bus) {
        connector_.Connect<Events::System::DisplayLost>([this](const Events::System::DisplayLost&) {
            ++lostEvents_;
            drawsAtLoss_ = draws_.load();
            FinishThenExit(3);
        });
    }
    ~DisplayEndingController() override {
        // The test's verdict: nothing drawn once the loss was told, told once, work done,
        // one error line in the log (the console's copy is captured too).
        const size_t logged = LossLinesLogged(log_, xvfb_.Display().c_str());
        const bool ok = lostEvents_ == 1 && finished_ && drawsAtLoss_ == draws_.load() &&
                        drawsAtLoss_ >= 1 && logged == 1;
        if (!ok) {
            std::fprintf(stderr,
                         "lost %d, finished %d, draws %d at the loss, %d in all, %zu logged\n",
                         lostEvents_, finished_ ? 1 : 0, drawsAtLoss_, draws_.load(), logged);
            std::_Exit(3);
        }
    }

    void Draw() override {
        if (++draws_ == 1) queue_.Push(task_queue::Task([this] { xvfb_.Stop(); }));
    }

private:
    void FinishThenExit(int passes) {
        queue_.Push(task_queue::Task([this, passes] {
            if (passes > 0) {
                FinishThenExit(passes - 1);
                return;
            }
            finished_ = true;
            bus_.Emit<Events::System::Exit>(exitCode_);
        }));
    }

    EventSystem& bus_;
    task_queue::TaskQueueSystem& queue_;
    testing::XvfbServer& xvfb_;
    int exitCode_;
    LogCapture& log_;
    EventConnector connector_;
    std::atomic<int> draws_{0};
    int lostEvents_ = 0;
    int drawsAtLoss_ = -1;
    bool finished_ = false;
};

// The drawing thread meets the loss inside a call to GLFW or the GL driver, which never
// returns, or sees it noted between the frame's steps: either way the run ends through the
// controller and the process with the run's code.
TEST(GuiApplicationDisplayTest, ALostDisplayEndsTheRunThroughTheControllerInBothEventModes) {
    // The process ends in the case: it runs in a fresh run of the test program, whose exit
    // status is the verdict.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const auto mode :
         {GuiApplicationConfiguration::Polling, GuiApplicationConfiguration::Waiting}) {
        EXPECT_EXIT(
            {
                testing::XvfbServer xvfb("1024x768x24");
                if (xvfb.Display().empty()) std::_Exit(44);
                const ScopedEnv display("DISPLAY", xvfb.Display());
                LogCapture log;
                GuiApplicationCreateInfo info;
                info.window.width = 800;
                info.window.height = 700;
                info.gui.eventHandlingMode = mode;
                std::unique_ptr<GuiApplication> shell = GuiApplication::Create(
                    std::move(info),
                    [&xvfb, &log](EventSystem& bus, task_queue::QueueHandle&, GUIContext&,
                                  informers::InfoDataStorage&, CoroutineStack&,
                                  task_queue::TaskQueueSystem& queue) {
                        return std::make_unique<DisplayEndingController>(bus, queue, xvfb, 44, log);
                    });
                if (!shell) std::_Exit(4);
                // Or the watcher noted the loss before the drawing thread met it: the loop
                // then leaves between its steps and the run ends as the program's does.
                const int code = shell->Execute();
                shell.reset();
                std::_Exit(code);
            },
            ::testing::ExitedWithCode(44), "")
            << (mode == GuiApplicationConfiguration::Polling ? "polling" : "waiting");
    }
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
}  // namespace ovra::zenkard
