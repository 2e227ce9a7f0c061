#include "installer/ui/installation_properties_dialog_view.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>

#include "installer/ui/view_test_context.h"

namespace ovra::zenkard {
namespace {

using testing::ViewTestContext;

// Whether ImGui drew a window whose name holds the text in the last frame.
bool HasWindow(const ViewTestContext&, const std::string& part) {
    for (ImGuiWindow* w : GImGui->Windows) {
        if (w->Active && std::string(w->Name).find(part) != std::string::npos) return true;
    }
    return false;
}

// Rightmost x of the last frame's vertices of that colour; -1 when there are none.
float RightmostOf(const ViewTestContext& context, ImU32 colour) {
    float right = -1.0f;
    for (const ImDrawVert& v : context.Vertices()) {
        if (v.col == colour) right = std::max(right, v.pos.x);
    }
    return right;
}

constexpr const char* kRegions[] = {"Background", "Content", "ProductLogo", "FormTopControls"};

TEST(InstallationPropertiesDialogViewTest, HiddenStateBeginsNoWindowAndMakesNoTexture) {
    ViewTestContext context;
    context.state.visible = false;
    context.Frames(3);
    EXPECT_FALSE(HasWindow(context, "Установка KvetAdmin"));
    EXPECT_TRUE(context.device->made.empty());
    EXPECT_EQ(context.window->shown, 0);
    // Never shown by the view, it is not hidden by it either.
    EXPECT_EQ(context.window->hidden, 0);
}

// A state hidden after the window was shown takes the window off the screen, once: no
// empty frame stays there. Visible again (a failure page after a declined offer), the
// window is shown again.
TEST(InstallationPropertiesDialogViewTest, HiddenStateHidesTheShownWindowUntilItIsVisibleAgain) {
    ViewTestContext context;
    context.Frames(3);
    ASSERT_EQ(context.window->shown, 1);
    EXPECT_EQ(context.window->hidden, 0);
    context.state.visible = false;
    context.Frames(3);
    EXPECT_EQ(context.window->hidden, 1);
    EXPECT_FALSE(HasWindow(context, "Установка KvetAdmin"));
    context.state.visible = true;
    context.state.page = InstallationPropertiesDialogState::Failure;
    context.Frames(3);
    EXPECT_EQ(context.window->shown, 2);
    EXPECT_EQ(context.window->hidden, 1);
    EXPECT_TRUE(HasWindow(context, "Content"));
}

TEST(InstallationPropertiesDialogViewTest, VisibleFrameDrawsTheRegionsAndMakesEachTextureOnce) {
    ViewTestContext context;
    context.Frames(4);
    EXPECT_TRUE(HasWindow(context, "Установка KvetAdmin"));
    for (const char* region : kRegions) EXPECT_TRUE(HasWindow(context, region)) << region;
    // No popup is open: the foreground draws nothing.
    EXPECT_FALSE(HasWindow(context, "Foreground"));
    ASSERT_EQ(context.device->made.size(), 2u);
    EXPECT_EQ(context.device->made[0].width, 1000u);
    EXPECT_EQ(context.device->made[0].height, 1000u);
    EXPECT_EQ(context.device->made[0].format, TextureFormat::RGBA);
    EXPECT_EQ(context.device->made[0].mipLevels, 1u);
    EXPECT_EQ(context.device->made[1].width, 155u);
    EXPECT_EQ(context.device->made[1].height, 30u);
    // The backdrop's slate fill and the glow's blue tint.
    EXPECT_TRUE(context.Drew(0xFF4E3D30));
    EXPECT_TRUE(context.Drew(0xFF714E29));
    // Shown once when it first appeared.
    EXPECT_EQ(context.window->shown, 1);
    EXPECT_TRUE(context.view->FrameRecord().visibleLastFrame);
    EXPECT_EQ(context.view->FrameRecord().lastSize.x, 800.0f);
    EXPECT_EQ(context.view->FrameRecord().lastSize.y, 700.0f);
}

TEST(InstallationPropertiesDialogViewTest, WithoutANativeWindowNothingInsideIsDrawn) {
    ViewTestContext context;
    context.window->handle = nullptr;
    context.Frames(3);
    EXPECT_TRUE(HasWindow(context, "Установка KvetAdmin"));
    for (const char* region : kRegions) EXPECT_FALSE(HasWindow(context, region)) << region;
    EXPECT_TRUE(context.device->made.empty());
    EXPECT_EQ(context.window->shown, 0);

    context.window->handle = context.window;
    context.Frames(2);
    EXPECT_TRUE(HasWindow(context, "Content"));
    EXPECT_EQ(context.window->shown, 1);
}

TEST(InstallationPropertiesDialogViewTest, PageOutsideTheKnownOnesLeavesContentEmpty) {
    ViewTestContext context;
    context.state.page = 5;
    context.Frames(3);
    EXPECT_TRUE(HasWindow(context, "Content"));
    EXPECT_TRUE(HasWindow(context, "ProductLogo"));
}

TEST(InstallationPropertiesDialogViewTest, TopControlsMinimiseAndCloseByMouseClick) {
    // The region stands at (800 - 112, 40): minimise at (3, 3) 18 x 18, close at (48, 0)
    // 24 x 24.
    struct Case {
        const char* name;
        int32_t page;
        ImVec2 at;
        int iconified;
        int cancels;
    };
    const Case cases[] = {
        {"minimise", InstallationPropertiesDialogState::Preferences, {700, 52}, 1, 0},
        {"close", InstallationPropertiesDialogState::Preferences, {748, 52}, 0, 1},
        // The controller asks before cancelling a running installation.
        {"close while installing", InstallationPropertiesDialogState::Progress, {748, 52}, 0, 1},
        {"beside the controls", InstallationPropertiesDialogState::Preferences, {600, 52}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewTestContext context;
        context.state.page = c.page;
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = c.at;
        context.Frames(3);
        io.MouseDown[0] = true;
        context.Frame();
        io.MouseDown[0] = false;
        context.Frame();
        EXPECT_EQ(context.window->iconified, c.iconified);
        EXPECT_EQ(context.RunPostedEvents(), c.cancels);
    }
}

TEST(InstallationPropertiesDialogViewTest, TopControlsShowTheirStateInTheGlyphColour) {
    ViewTestContext context;
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(10, 600);
    context.Frames(3);
    // Both glyphs idle: the idle colour reaches into the close control (x 736 to 760).
    EXPECT_GT(RightmostOf(context, 0xFFB6AA9E), 740.0f);
    io.MousePos = ImVec2(748, 52);
    context.Frames(2);
    // The hovered close glyph is white; only the minimise glyph stays idle.
    EXPECT_GT(RightmostOf(context, 0xFFFFFFFF), 740.0f);
    EXPECT_LT(RightmostOf(context, 0xFFB6AA9E), 712.0f);
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);
    io.MouseDown[0] = true;
    context.Frame();
    EXPECT_TRUE(context.Drew(0xFFCAB298));  // held
    io.MouseDown[0] = false;
    io.MousePos = ImVec2(10, 600);
    context.Frame();
    context.RunPostedEvents();

    // While installing, the close control still answers: the cancel is asked first.
    context.state.page = InstallationPropertiesDialogState::Progress;
    io.MousePos = ImVec2(748, 52);
    context.Frames(2);
    EXPECT_GT(RightmostOf(context, 0xFFFFFFFF), 740.0f);
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);
}

TEST(InstallationPropertiesDialogViewTest, WindowIsShownAgainWhenItReappears) {
    ViewTestContext context;
    context.Frames(3);
    EXPECT_EQ(context.window->shown, 1);
    // ImGui hides a window for a few frames (as it does while it measures a new one): its
    // Begin answers false then.
    auto hidden = [&] {
        ImGui::FindWindowByName("Установка KvetAdmin")->HiddenFramesCanSkipItems = 2;
        context.view->Draw();
    };
    context.FrameWith(hidden);
    context.FrameWith(hidden);
    EXPECT_FALSE(context.view->FrameRecord().visibleLastFrame);
    EXPECT_FALSE(HasWindow(context, "Content"));
    context.Frames(3);
    EXPECT_EQ(context.window->shown, 2);
    EXPECT_TRUE(context.view->FrameRecord().visibleLastFrame);
}

TEST(InstallationPropertiesDialogViewTest, ForegroundDimsOnlyWhileAPopupIsOpen) {
    for (bool popup : {false, true}) {
        SCOPED_TRACE(popup);
        ViewTestContext context;
        auto draw = [&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(800, 700));
            ImGui::Begin("Host", nullptr, ImGuiWindowFlags_NoDecoration);
            if (popup) {
                ImGui::OpenPopup("Ask");
                if (ImGui::BeginPopupModal("Ask")) ImGui::EndPopup();
            }
            context.view->DrawForegroundRegion(0.0f, "Foreground");
            ImGui::End();
        };
        context.FrameWith(draw);
        context.FrameWith(draw);
        EXPECT_EQ(HasWindow(context, "Foreground"), popup);
        EXPECT_EQ(context.Drew(0x7F1F1409), popup);
        // ImGui's own dimming is off while the region dims.
        if (popup) {
            EXPECT_EQ(GImGui->DimBgRatio, 0.0f);
        }
    }
}

}  // namespace
}  // namespace ovra::zenkard
