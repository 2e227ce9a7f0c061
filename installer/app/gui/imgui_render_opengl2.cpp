/*
 * Passes each call to ImGui's OpenGL 2 back-end, whose state lives outside this class: Create
 * starts it, the destructor shuts it down, and the ImGui context must still exist then.
 */
#include "installer/app/gui/imgui_render_opengl2.h"

#include <backends/imgui_impl_opengl2.h>

namespace ovra::zenkard {

std::unique_ptr<ImGuiRenderOpenGL2> ImGuiRenderOpenGL2::Create() {
    ImGui_ImplOpenGL2_Init();
    return std::unique_ptr<ImGuiRenderOpenGL2>(new ImGuiRenderOpenGL2());
}

ImGuiRenderOpenGL2::~ImGuiRenderOpenGL2() { ImGui_ImplOpenGL2_Shutdown(); }

void ImGuiRenderOpenGL2::NewFrame() { ImGui_ImplOpenGL2_NewFrame(); }

void ImGuiRenderOpenGL2::RenderDrawData(ImDrawData* drawData) {
    ImGui_ImplOpenGL2_RenderDrawData(drawData);
}

}  // namespace ovra::zenkard
