#include "installer/app/gui/gui_context.h"

#include <utility>

namespace ovra::zenkard {

GUIContext::GUIContext(std::unique_ptr<IWindow> window_, std::unique_ptr<IGraphicsDevice> device,
                       std::unique_ptr<IInterfaceContext> interfaceContext_,
                       std::unique_ptr<IPlatform> platform_, std::unique_ptr<IRenderer> renderer_,
                       std::unique_ptr<ITextClipboard> clipboard_)
    : window(std::move(window_)),
      graphicsDevice(std::move(device)),
      interfaceContext(std::move(interfaceContext_)),
      platform(std::move(platform_)),
      renderer(std::move(renderer_)),
      clipboard(std::move(clipboard_)) {}

GUIContext::~GUIContext() {
    if (window) window->OnContextDestroy();
    renderer.reset();
    platform.reset();
    interfaceContext.reset();
    clipboard.reset();
    graphicsDevice.reset();
    window.reset();
}

}  // namespace ovra::zenkard
