/*
 * Checks how back-end sets are chosen, assembled and torn down. Most of the evidence comes from a
 * Journal: the steps from JournalSteps write a "make" line when they run, and the objects they
 * made write their own name when destroyed. Comparing that list with an expected one shows both
 * which steps ran and in what order things were undone. The last two tests leave the journal aside
 * and use the default steps, first with no display and then, for the GLFW sets, on a virtual X
 * server.
 */
#include "installer/app/gui/gui_backends.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "installer/app/gui/journal_backends.h"
#include "installer/app/gui/null_backends.h"
#include "installer/app/gui/window_glfw.h"
#include "installer/app/test_programs.h"
#include "installer/platform/test_support.h"

namespace ovra::zenkard {
namespace {

using namespace testing;

// The three entries of the default list, named once so that the tests agree on them.
constexpr GUIContextBackend kHardware{WindowBackendType::GLFW, GraphicsBackendType::OpenGL2,
                                      RenderingType::Hardware};
constexpr GUIContextBackend kSoftware{WindowBackendType::GLFW, GraphicsBackendType::OpenGL2,
                                      RenderingType::Software};
constexpr GUIContextBackend kNull{WindowBackendType::Null, GraphicsBackendType::Null,
                                  RenderingType::Software};

// Comparing whole vectors checks the length and the order as well as the entries, and the order
// decides which set a caller tries first.
TEST(GUIBackendsTest, DefaultListTriesHardwareThenSoftwareThenNull) {
    EXPECT_EQ(CreateDefaultBackends(),
              (std::vector<GUIContextBackend>{kHardware, kSoftware, kNull}));
}

// The journal tells whether the GLFW steps ran, and the context tells which set came out, so a
// combination that reached the wrong assembly shows up in one or the other.
TEST(GUIBackendsTest, EachCombinationReachesItsAssemblyOrNone) {
    enum class Outcome { GlfwSteps, NullSet, None };
    struct Case {
        GUIContextBackend backend;
        Outcome outcome;
    };
    // The last row uses 1, which WindowBackendType does not name. The enum has a fixed underlying
    // type, so the cast is well defined, and the row shows that such a value is refused even when
    // the other two fields match the hardware set.
    const Case cases[] = {
        {kHardware, Outcome::GlfwSteps},
        {kSoftware, Outcome::GlfwSteps},
        {kNull, Outcome::NullSet},
        {{WindowBackendType::GLFW, GraphicsBackendType::Null, RenderingType::Software},
         Outcome::None},
        {{WindowBackendType::Null, GraphicsBackendType::OpenGL2, RenderingType::Software},
         Outcome::None},
        {{WindowBackendType::Null, GraphicsBackendType::Null, RenderingType::Hardware},
         Outcome::None},
        {{static_cast<WindowBackendType>(1), GraphicsBackendType::OpenGL2, RenderingType::Hardware},
         Outcome::None},
    };
    const informers::InfoDataStorage info;
    const GUIContextConfiguration configuration;
    for (const Case& c : cases) {
        // Names the row in a failure message by its numbers: kSoftware gives "0/0/1" and the last
        // row "1/0/0".
        const std::string label = std::to_string(static_cast<int>(c.backend.window)) + "/" +
                                  std::to_string(static_cast<int>(c.backend.graphics)) + "/" +
                                  std::to_string(static_cast<int>(c.backend.rendering));
        // Fresh for each row, so lines from an earlier row cannot count. It is declared before the
        // context and therefore outlives it, which matters because the objects write to it while
        // being destroyed.
        Journal journal;
        std::unique_ptr<GUIContext> context =
            CreateGUIContext(info, configuration, c.backend, JournalSteps(journal));
        switch (c.outcome) {
            case Outcome::GlfwSteps:
                // Stops the test on null, since the checks below dereference the context.
                ASSERT_NE(context, nullptr) << label;
                // Compared while the context is still alive, so the list holds making lines only.
                EXPECT_EQ(journal, (Journal{"make window", "make device", "make clipboard",
                                            "make interface", "make platform", "make renderer"}))
                    << label;
                EXPECT_NE(dynamic_cast<JournalWindow*>(context->window.get()), nullptr) << label;
                EXPECT_NE(context->graphicsDevice, nullptr) << label;
                EXPECT_NE(context->interfaceContext, nullptr) << label;
                EXPECT_NE(context->platform, nullptr) << label;
                EXPECT_NE(context->renderer, nullptr) << label;
                EXPECT_NE(context->clipboard, nullptr) << label;
                break;
            case Outcome::NullSet:
                ASSERT_NE(context, nullptr) << label;
                // An empty journal shows that the null set ignores the steps it was offered.
                EXPECT_TRUE(journal.empty()) << label;
                EXPECT_NE(dynamic_cast<WindowNull*>(context->window.get()), nullptr) << label;
                EXPECT_NE(dynamic_cast<GraphicsDeviceNull*>(context->graphicsDevice.get()), nullptr)
                    << label;
                EXPECT_NE(dynamic_cast<ImGuiPlatformNull*>(context->platform.get()), nullptr)
                    << label;
                break;
            case Outcome::None:
                EXPECT_EQ(context, nullptr) << label;
                // Not one GLFW step was taken.
                EXPECT_TRUE(journal.empty()) << label;
                break;
        }
    }
}

// Each row makes one step give null. The expected list is the "make" lines up to and including
// that step, followed by the names of the objects already made, last one first.
TEST(GUIBackendsTest, FailedStepDestroysWhatWasMadeInReverseOrder) {
    struct Case {
        std::string failing;
        Journal expected;
    };
    // With "clipboard" failing, the third step is logged and gives null, so the device and then
    // the window go. The failing step's own name never follows, because there is no object to
    // destroy.
    const Case cases[] = {
        {"window", {"make window"}},
        // The window is torn down as a whole: it is told nothing, since no context was made.
        {"device", {"make window", "make device", "window"}},
        {"clipboard", {"make window", "make device", "make clipboard", "device", "window"}},
        {"interface",
         {"make window", "make device", "make clipboard", "make interface", "clipboard", "device",
          "window"}},
        {"platform",
         {"make window", "make device", "make clipboard", "make interface", "make platform",
          "interface", "clipboard", "device", "window"}},
        {"renderer",
         {"make window", "make device", "make clipboard", "make interface", "make platform",
          "make renderer", "platform", "interface", "clipboard", "device", "window"}},
    };
    for (const Case& c : cases) {
        Journal journal;
        EXPECT_EQ(
            CreateGlfwOpenGL2Context(GUIContextConfiguration{}, JournalSteps(journal, c.failing)),
            nullptr)
            << c.failing;
        // By now the call has returned and its locals are gone, so the destruction lines are
        // complete.
        EXPECT_EQ(journal, c.expected) << c.failing;
    }
}

TEST(GUIBackendsTest, NullContextRunsWithoutADisplay) {
    ScopedEnv display("DISPLAY", std::nullopt);
    ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
    const informers::InfoDataStorage info;
    std::unique_ptr<GUIContext> context = CreateGUIContext(info, GUIContextConfiguration{}, kNull);
    ASSERT_NE(context, nullptr);
    // Neither a display size nor fonts are given: the null set supplies what a frame needs.
    context->renderer->NewFrame();
    // Dear ImGui expects the renderer and platform to begin the frame before the context does, and
    // its draw data is valid only after Render.
    context->platform->NewFrame();
    context->interfaceContext->NewFrame();
    context->interfaceContext->Render();
    ASSERT_NE(context->interfaceContext->GetDrawData(), nullptr);
    EXPECT_TRUE(context->interfaceContext->GetDrawData()->Valid);
}

// Tries both GLFW sets twice: with no display, where each must give null, and then on a virtual
// one, where each must give a real window.
TEST(GUIBackendsTest, RealGlfwSetNeedsADisplay) {
    const informers::InfoDataStorage info;
    GUIContextConfiguration configuration;
    configuration.title = "Установка KvetAdmin";
    configuration.width = 800;
    configuration.height = 700;
    {
        // The inner block ends these two overrides before DISPLAY is pointed at the virtual
        // server.
        ScopedEnv display("DISPLAY", std::nullopt);
        ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
        for (const GUIContextBackend& backend : {kHardware, kSoftware}) {
            EXPECT_EQ(CreateGUIContext(info, configuration, backend), nullptr);
        }
    }
    // The screen is 1024 by 768 at 24 bits, large enough for the 800 by 700 window.
    XvfbServer xvfb("1024x768x24");
    // Skips where the server cannot start; the checks without a display have already run by then.
    if (xvfb.Display().empty()) GTEST_SKIP() << "Xvfb cannot be started";
    ScopedEnv display("DISPLAY", xvfb.Display());
    for (const GUIContextBackend& backend : {kHardware, kSoftware}) {
        // Destroyed at the end of each pass, so the second set starts after the first one's window
        // is gone, and both go before the server does.
        std::unique_ptr<GUIContext> context = CreateGUIContext(info, configuration, backend);
        ASSERT_NE(context, nullptr);
        EXPECT_NE(dynamic_cast<WindowGLFW*>(context->window.get()), nullptr);
        EXPECT_NE(context->window->GetHandle(), nullptr);
    }
}

}  // namespace
}  // namespace ovra::zenkard
