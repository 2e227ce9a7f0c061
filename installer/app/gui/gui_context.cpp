#include "installer/app/gui/gui_context.h"

#include <utility>
#include <vector>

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
    if (window && window->IsDisplayLost()) {
        // Each back-end would call the lost display on its way out. They are kept, whole
        // and reachable, to the end of the process, which follows soon after.
        static auto* kept = new std::vector<GUIContext*>();
        kept->push_back(new GUIContext(std::move(window), std::move(graphicsDevice),
                                       std::move(interfaceContext), std::move(platform),
                                       std::move(renderer), std::move(clipboard)));
        return;
    }
    if (window) window->OnContextDestroy();
    renderer.reset();
    platform.reset();
    interfaceContext.reset();
    clipboard.reset();
    graphicsDevice.reset();
    window.reset();
}

}  // namespace ovra::zenkard
