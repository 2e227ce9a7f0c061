#include "installer/app/gui_application.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <utility>

#include "base/process/quick_exit.h"
#include "base/text/scope_guard.h"
#include "installer/app/controlled_thread.h"
#include "installer/app/event_queuer.h"
#include "installer/app/events.h"
#include "installer/app/exit_codes.h"
#include "installer/app/gui/frame_pacer.h"
#include "installer/app/gui/gui_backends.h"
#include "installer/app/gui/gui_context.h"
#include "installer/app/gui/gui_context_builder.h"
#include "installer/app/gui/logic_thread_policy.h"
#include "installer/app/gui/x11_display_loss.h"
#include "installer/app/log_lines.h"
#include "installer/app/window_unavailable.h"

namespace ovra::zenkard {
namespace {

// Texture releases queued during the frame: their frame has been presented now.
void RunDeferredTasks(IGraphicsDevice& device) {
    IGraphicsDevice::DeferredTasks tasks = std::move(device.GetDeferredTasks());
    device.GetDeferredTasks().clear();
    for (auto& task : tasks) task();
}

void ReportDisplayLost() {
    ReportWindowUnavailable(std::cerr, DisplayLostText(std::getenv("DISPLAY")));
}

}  // namespace

std::unique_ptr<GuiApplication> GuiApplication::Create(GuiApplicationCreateInfo&& info,
                                                       MakeControllerFunctionType makeController) {
    // From the first request to the display on (the look at its screens comes first), its
    // loss ends the run where it is met. Until Execute hands the loss to the controller,
    // nothing of the run has begun: it ends at once with the loss's line, as a run without
    // a window.
    WatchX11DisplayLoss();
    SetX11DisplayLostHandler([] {
        ReportDisplayLost();
        QuickExit(kNoWindowExitCode);
    });
    informers::InfoDataStorage storage =
        detail::CollectSystemInformation(info, __PRETTY_FUNCTION__);

    const std::vector<GUIContextBackend> candidates = CreateDefaultBackends();
    if (candidates.empty()) {
        ZK_LOG_ERROR(L"Graphics Backends not found");
        return nullptr;
    }
    std::unique_ptr<GUIContext> context =
        GuiContextBuilder(&info.window, &storage).Create(candidates);
    if (!context) {
        ZK_LOG_ERROR(L"Could not create imgui render context");
        return nullptr;
    }
    return std::make_unique<GuiApplication>(info.gui, std::move(context), std::move(storage),
                                            std::move(makeController));
}

GuiApplication::GuiApplication(const GuiApplicationConfiguration& configuration,
                               std::unique_ptr<GUIContext> guiContext,
                               informers::InfoDataStorage info,
                               MakeControllerFunctionType makeController)
    : waitEvents_(configuration.eventHandlingMode == GuiApplicationConfiguration::Waiting),
      guiContext_(std::move(guiContext)),
      makeController_(std::move(makeController)),
      info_(std::move(info)) {
    ZK_LOG_INFO(L"Application initialized with event handling mode : %1%",
                std::wstring(waitEvents_ ? L"waiting" : L"polling"));
}

GuiApplication::~GuiApplication() = default;

std::int32_t GuiApplication::Execute() noexcept {
    IWindow& window = *guiContext_->window;
    IGraphicsDevice& device = *guiContext_->graphicsDevice;
    IInterfaceContext& interface = *guiContext_->interfaceContext;
    IPlatform& platform = *guiContext_->platform;
    IRenderer& renderer = *guiContext_->renderer;

    // Declared so that they go in the reverse order: the logic thread first (stopped and
    // joined), then the controller, the queue, the coroutine stack, the connections last.
    std::atomic<std::int32_t> exitCode{0};
    std::atomic<bool> exitCame{false};
    std::mutex exitMutex;
    std::condition_variable exitSignal;
    EventConnector connector(eventSystem_);
    CoroutineStack coroutines;
    task_queue::TaskQueueSystem taskQueue;
    task_queue::QueueHandle queueHandle{&taskQueue};
    eventSystem_.DisableLog<Events::System::RedrawUiEvent>();

    std::unique_ptr<IController> controller =
        makeController_(eventSystem_, queueHandle, *guiContext_, info_, coroutines, taskQueue);
    if (!controller) {
        ZK_LOG_ERROR(L"Could not instantiate main app controller");
        return 1;
    }

    std::mutex uiMutex;
    const ImVec4 clearColor(0.45f, 0.55f, 0.60f, 1.00f);
    auto policy =
        std::make_shared<LogicThreadPolicy>(*controller, uiMutex, eventSystem_, taskQueue);
    threading::ControlledThread logicThread(L"LogicThread", policy);

    if (waitEvents_) {
        connector.Connect<Events::System::RedrawUiEvent>(
            [&window](const Events::System::RedrawUiEvent&) { window.PostEmptyEvent(); });
    }
    connector.Connect<Events::System::Exit>([&exitCode, &exitCame, &exitMutex, &exitSignal, &window,
                                             this](const Events::System::Exit& e) {
        exitCode.store(e.code);
        {
            std::lock_guard lock(exitMutex);
            exitCame.store(true);
        }
        exitSignal.notify_all();
        // The redraw the exit posts is never run: wake a sleeping frame loop directly.
        if (waitEvents_) window.PostEmptyEvent();
    });
    const EventQueuer queuer{&taskQueue, &eventSystem_};

    // Nothing more is drawn once the display is lost: the logic thread ends the run as a
    // confirmed cancel does, waiting for whatever must finish. Checked now and then, in case
    // the logic thread stopped without an exit.
    const auto awaitEndAfterLoss = [&] {
        ReportDisplayLost();
        queuer.Emit<Events::System::DisplayLost>();
        std::unique_lock lock(exitMutex);
        while (!exitSignal.wait_for(lock, std::chrono::seconds(1),
                                    [&] { return exitCame.load() || !logicThread.IsEnabled(); })) {
        }
    };
    // Set while this thread holds the UI mutex around the controller's drawing.
    bool drawing = false;
    // The call of this thread that met the loss may not return into the windowing or
    // graphics library: the run ends from inside it, as the end of Execute would end it,
    // and the process with it. The UI mutex goes first, the logic thread needs it. A loss
    // noted elsewhere while this thread is in the driver's calls (which may never come back)
    // ends the run the same way from there, this thread left where it is: it holds nothing.
    window.SetDisplayLostHandler([&] {
        if (drawing) uiMutex.unlock();
        awaitEndAfterLoss();
        logicThread.Stop();
        controller.reset();
        QuickExit(exitCode.load());
    });
    // Before what the handler reaches is gone. The run is over then: a loss met while the
    // back-ends are released ends the process with its code, as the caller would.
    const auto endOnLaterLoss = ovra::CreateScopeExitAction([&window, &exitCode] {
        window.SetDisplayLostHandler([code = exitCode.load()] { QuickExit(code); });
    });
    // Started before anything more is asked of the display, so that the loss handler finds
    // the logic thread there to end the run.
    logicThread.Start();
    if (waitEvents_) window.PostEmptyEvent();
    // The background animates, so the loop draws while it waits for the user; never faster
    // than the screen shows.
    const FramePacer pacer(window.GetRefreshRate());
    bool shown = false;
    // The loop also leaves once the exit came, so that a waiting loop woken by it does not
    // go back to sleep while the logic thread finishes its pass.
    while (logicThread.IsEnabled() && !exitCame.load()) {
        const FramePacer::Clock::time_point frameStart = FramePacer::Clock::now();
        if (waitEvents_) {
            window.WaitEvents();
        } else {
            window.PollEvents();
        }
        // A loss this thread did not meet itself (a window that notes it and lets the call
        // return) is seen between the frame's steps.
        if (window.IsDisplayLost()) {
            awaitEndAfterLoss();
            break;
        }
        // This ImGui opens no platform windows of its own: the main window is the
        // installer's frame, so the window manager's close requests land on it.
        if (window.TakeCloseRequest()) queuer.Emit<Events::System::WindowCloseRequest>();

        // The first frame makes the font's texture.
        window.RunDriverCalls([&] { renderer.NewFrame(); });
        platform.NewFrame();
        // What a call that met such a loss should have read is left unset: a display that
        // broke while the frame's input was read gave sizes that are not the window's, and
        // ImGui refuses a frame on them. The frame ends where the loss is seen; the next
        // pass reports it.
        if (window.IsDisplayLost()) continue;
        interface.NewFrame();
        {
            std::lock_guard lock(uiMutex);
            drawing = true;
            controller->Draw();
            drawing = false;
        }
        interface.Render();
        // Nor is anything drawn on a display lost while the frame was made.
        if (window.IsDisplayLost()) continue;
        window.RunDriverCalls([&] {
            device.Clear(clearColor);
            renderer.RenderDrawData(interface.GetDrawData());
            device.Present();
        });
        // Outside: the released controller's textures queue their releases here.
        RunDeferredTasks(device);

        // Created hidden so that nobody sees an undrawn window.
        if (!shown) {
            window.Show(window.GetHandle());
            shown = true;
        }
        pacer.SleepOutFrame(frameStart);
    }
    return exitCode.load();
}

void GuiApplication::RequestExit() {
    ZK_LOG_INFO(L"Exit requested");
    eventSystem_.Emit<Events::System::Exit>(0);
}

}  // namespace ovra::zenkard
