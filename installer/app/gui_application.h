// The GUI shell: the window modes' shell, with a logic thread that runs the task queue and
// the window's frame loop on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "installer/app/application.h"

namespace ovra::zenkard {

class GUIContext;

// The window the GUI shell creates.
struct GUIContextConfiguration {
    std::string title = "Gui Context Window";  // UTF-8
    int32_t width = 0;
    int32_t height = 0;
    bool vsync = false;  // swap interval 1 when set
    bool secondWindow = false;
    std::optional<int32_t> forcedRenderingType;
    std::optional<int32_t> forcedWindowBackendType;
};

struct GuiApplicationConfiguration {
    enum EventHandlingMode : uint8_t { Polling = 0, Waiting = 1 };
    uint8_t eventHandlingMode = Polling;
};

struct GuiApplicationCreateInfo : ApplicationCreateInfo {
    GUIContextConfiguration window;
    GuiApplicationConfiguration gui;
};

// The GUI shell. Its back-ends are chosen when it is created: GLFW with OpenGL 2 (hardware
// rendering, then software rendering), the null set only when a window back-end type is
// forced. In Execute the logic thread "LogicThread" runs the task queue while the calling
// (main) thread runs the frame loop; the two share the UI mutex, held by the main thread
// around each controller Draw and by the logic thread for each pass over the ready tasks.
class GuiApplication : public IApplication<GuiApplication> {
public:
    using MakeControllerFunctionType = std::function<std::unique_ptr<IController>(
        EventSystem&, task_queue::QueueHandle&, GUIContext&, informers::InfoDataStorage&,
        CoroutineStack&, task_queue::TaskQueueSystem&)>;

    // Collects and logs the system information, then builds the GUI context and the shell;
    // empty, after an ERROR line, when no back-end set yields a GUI context. The display's
    // loss is watched from before the first request to it: one met before Execute hands it
    // to the controller ends the process from inside the call that met it, with the loss on
    // the log and the standard error stream and kNoWindowExitCode.
    static std::unique_ptr<GuiApplication> Create(GuiApplicationCreateInfo&& info,
                                                  MakeControllerFunctionType makeController);

    // Logs the event handling mode at INFO.
    GuiApplication(const GuiApplicationConfiguration& configuration,
                   std::unique_ptr<GUIContext> guiContext, informers::InfoDataStorage info,
                   MakeControllerFunctionType makeController);
    ~GuiApplication() override;
    GuiApplication(const GuiApplication&) = delete;
    GuiApplication& operator=(const GuiApplication&) = delete;

    // The back-ends; start-up loads the UI fonts into its interface context before Execute.
    GUIContext& GetGuiContext() { return *guiContext_; }

    // Creates the controller, starts the logic thread and draws frames until
    // Events::System::Exit; returns its code (the last one when it came more than once), or
    // 1 when the factory yields no controller. The window is shown once its first frame has
    // been presented. When the window's display is lost, the loss goes to the log and the
    // standard error stream, Events::System::DisplayLost to the logic thread, and no frame
    // is drawn any more while the run waits for its exit. A loss that this thread meets
    // inside a call to the window or graphics library ends the run from inside that call,
    // which may not return: once the exit came, the logic thread is stopped, the controller
    // released, and the process ends through QuickExit with the exit code; Execute does not
    // return then. The frame's calls into the graphics device and renderer run inside the
    // window's RunDriverCalls: a loss the window notes elsewhere meanwhile ends the run the
    // same way from there, whether or not they ever come back. A loss met after Execute returned,
    // while the back-ends are released, ends the process with the returned code the same way. Any
    // exception that leaves ends the process.
    std::int32_t Execute() noexcept override;
    void RequestExit() override;

private:
    bool waitEvents_;  // sleep in WaitEvents between frames instead of polling
    std::unique_ptr<GUIContext> guiContext_;
    MakeControllerFunctionType makeController_;
    informers::InfoDataStorage info_;
    EventSystem eventSystem_;
};

}  // namespace ovra::zenkard
