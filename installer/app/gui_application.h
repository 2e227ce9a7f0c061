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

class GuiApplication : public IApplication<GuiApplication> {
public:
    using MakeControllerFunctionType = std::function<std::unique_ptr<IController>(
        EventSystem&, task_queue::QueueHandle&, GUIContext&, informers::InfoDataStorage&,
        CoroutineStack&, task_queue::TaskQueueSystem&)>;

    // The shell, or empty when no window back-end yields a GUI context. The back-ends are
    // not part of this build yet, so for now no GUI shell can be built.
    static std::unique_ptr<GuiApplication> Create(GuiApplicationCreateInfo&& info,
                                                  MakeControllerFunctionType makeController);
};

}  // namespace ovra::zenkard
