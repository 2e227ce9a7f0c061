// The six back-end objects the GUI shell draws with, owned together and torn down in an
// order that keeps every object alive while something still uses it.
#pragma once

#include <memory>

#include "installer/app/gui/graphics_device.h"
#include "installer/app/gui/imgui_backends.h"
#include "installer/app/gui/interface_context.h"
#include "installer/app/gui/text_clipboard.h"
#include "installer/app/gui/window.h"

namespace ovra::zenkard {

class GUIContext {
public:
    GUIContext(std::unique_ptr<IWindow> window, std::unique_ptr<IGraphicsDevice> device,
               std::unique_ptr<IInterfaceContext> interfaceContext,
               std::unique_ptr<IPlatform> platform, std::unique_ptr<IRenderer> renderer,
               std::unique_ptr<ITextClipboard> clipboard);
    // Tells the window first; then the ImGui back-ends go before the ImGui context, and the
    // window (which may end the windowing library) goes last. After the window lost its
    // display nothing is torn down: the back-ends are kept to the end of the process.
    ~GUIContext();
    GUIContext(const GUIContext&) = delete;
    GUIContext& operator=(const GUIContext&) = delete;

    std::unique_ptr<IWindow> window;
    std::unique_ptr<IGraphicsDevice> graphicsDevice;
    std::unique_ptr<IInterfaceContext> interfaceContext;
    std::unique_ptr<IPlatform> platform;
    std::unique_ptr<IRenderer> renderer;
    std::unique_ptr<ITextClipboard> clipboard;
};

}  // namespace ovra::zenkard
