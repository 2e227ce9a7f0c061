// The choice of the GUI shell's back-end set: the candidates that the forced types and the
// machine's GPUs allow are tried in order, and the first that yields a GUI context wins.
//
//   std::unique_ptr<GUIContext> context =
//       GuiContextBuilder(&configuration, &info).Create(CreateDefaultBackends());
#pragma once

#include <memory>
#include <vector>

#include "installer/app/gui/gui_backends.h"

namespace ovra::zenkard {

class GuiContextBuilder {
public:
    // The three must outlive the builder; `steps` make the GLFW and OpenGL 2 set.
    GuiContextBuilder(const GUIContextConfiguration* configuration,
                      const informers::InfoDataStorage* info,
                      const GlfwOpenGL2Steps* steps = &DefaultGlfwOpenGL2Steps())
        : configuration_(configuration), info_(info), steps_(steps) {}

    // Keeps, in their order, the candidates of the forced rendering type and of the forced
    // window back-end type (without a forced window type: no Null window), and drops the
    // hardware ones when the system information lists no GPU; each filter that applies is
    // logged at INFO. The first kept candidate that yields a context gives the result;
    // empty when none does.
    std::unique_ptr<GUIContext> Create(const std::vector<GUIContextBackend>& candidates) const;

private:
    const GUIContextConfiguration* configuration_;
    const informers::InfoDataStorage* info_;
    const GlfwOpenGL2Steps* steps_;
};

}  // namespace ovra::zenkard
