#include "installer/app/gui/window_glfw.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

// After GoogleTest: the X11 headers define None, which GoogleTest uses as a name.
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <sys/wait.h>
#include <xcb/xcb.h>

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "installer/app/gui/centred_position.h"
#include "installer/app/gui/glfw_key_mapper.h"
#include "installer/app/gui/graphics_device_opengl2.h"
#include "installer/app/gui/imgui_context.h"
#include "installer/app/gui/imgui_platform_glfw.h"
#include "installer/app/gui/imgui_render_opengl2.h"
#include "installer/app/gui/text_clipboard_glfw.h"
#include "installer/app/gui/x11_class_hint.h"
#include "installer/app/test_programs.h"
#include "installer/platform/test_support.h"

namespace ovra::zenkard {
namespace {

TEST(GLFWKeyMapperTest, TranslatesByTheTable) {
    const GLFWKeyMapper mapper;
    struct Case {
        uint8_t key;
        std::optional<int32_t> glfwKey;
    };
    for (const Case& c :
         {Case{1, GLFW_KEY_BACKSPACE}, Case{17, GLFW_KEY_ESCAPE}, Case{38, GLFW_KEY_0},
          Case{47, GLFW_KEY_9}, Case{48, GLFW_KEY_A}, Case{73, GLFW_KEY_Z}, Case{87, GLFW_KEY_KP_9},
          Case{94, GLFW_KEY_LEFT}, Case{97, GLFW_KEY_DOWN}, Case{105, GLFW_KEY_F1},
          Case{128, GLFW_KEY_F24}, Case{171, GLFW_KEY_APOSTROPHE}, Case{3, std::nullopt},
          Case{90, std::nullopt}, Case{255, std::nullopt}}) {
        EXPECT_EQ(mapper.ToNative(c.key), c.glfwKey) << int(c.key);
    }
    // Each arrow has two program codes; the lower one comes back.
    EXPECT_EQ(mapper.FromNative(GLFW_KEY_LEFT), 27);
    EXPECT_EQ(mapper.FromNative(GLFW_KEY_DOWN), 30);
    EXPECT_EQ(mapper.FromNative(GLFW_KEY_Z), 73);
    EXPECT_EQ(mapper.FromNative(GLFW_KEY_WORLD_1), std::nullopt);
}

TEST(X11ClassHintTest, TitleLosesItsBlanks) {
    EXPECT_EQ(ClassHintFromTitle("Установка KvetAdmin"), "УстановкаKvetAdmin");
    EXPECT_EQ(ClassHintFromTitle("Installer"), "Installer");
    EXPECT_EQ(ClassHintFromTitle("   "), "");
}

TEST(CentredPositionTest, CentresInTheWorkArea) {
    struct Case {
        ImVec2 workPos, workSize, expected;
    };
    for (const Case& c :
         {Case{{0, 27}, {1920, 1053}, {560, 203.5f}}, Case{{0, 0}, {1024, 768}, {112, 34}},
          Case{{1920, 0}, {800, 700}, {1920, 0}}}) {
        const ImVec2 p =
            CentredPosition(c.workPos, c.workSize, ImVec2(800, 700), ImVec2(0.5f, 0.5f));
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
    }
}

// The installer's frame on an X server of the test's own.
class WindowGLFWTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (xvfb_.Display().empty()) GTEST_SKIP() << "Xvfb cannot be started";
        GUIContextConfiguration configuration;
        configuration.title = "Установка KvetAdmin";
        configuration.width = 800;
        configuration.height = 700;
        window_ = WindowGLFW::Create(configuration, false);
        ASSERT_NE(window_, nullptr);
    }

    GLFWwindow* Handle() { return static_cast<GLFWwindow*>(window_->GetHandle()); }

    testing::XvfbServer xvfb_{"1024x768x24"};
    testing::ScopedEnv display_{"DISPLAY", xvfb_.Display()};
    std::unique_ptr<WindowGLFW> window_;
};

TEST_F(WindowGLFWTest, FrameIsUndecoratedHiddenAndCarriesItsClassHint) {
    int width = 0, height = 0;
    glfwGetWindowSize(Handle(), &width, &height);
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 700);
    EXPECT_EQ(glfwGetWindowAttrib(Handle(), GLFW_DECORATED), GLFW_FALSE);
    EXPECT_EQ(glfwGetWindowAttrib(Handle(), GLFW_VISIBLE), GLFW_FALSE);
    EXPECT_FALSE(window_->ShouldClose());
    EXPECT_FALSE(window_->IsVSyncEnabled());

    XClassHint hint{};
    ASSERT_NE(XGetClassHint(glfwGetX11Display(), glfwGetX11Window(Handle()), &hint), 0);
    EXPECT_STREQ(hint.res_name, "УстановкаKvetAdmin");
    EXPECT_STREQ(hint.res_class, "УстановкаKvetAdmin");
    XFree(hint.res_name);
    XFree(hint.res_class);

    window_->Show(Handle());
    EXPECT_EQ(glfwGetWindowAttrib(Handle(), GLFW_VISIBLE), GLFW_TRUE);
    EXPECT_FALSE(window_->RequestAttentionIfIconified(Handle()));
    // Centred on the 1024 x 768 screen.
    int x = 0, y = 0;
    glfwGetWindowPos(Handle(), &x, &y);
    EXPECT_EQ(x, 112);
    EXPECT_EQ(y, 34);
}

TEST_F(WindowGLFWTest, ClipboardKeepsUtf8Text) {
    TextClipboardGLFW clipboard(*window_);
    EXPECT_TRUE(clipboard.SetText("Ключ лицензии 42"));
    EXPECT_EQ(clipboard.GetText(), "Ключ лицензии 42");
}

TEST_F(WindowGLFWTest, ImGuiFrameIsDrawnIntoTheWindow) {
    auto device = GraphicsDeviceOpenGL2::Create(*window_);
    ASSERT_NE(device, nullptr);
    auto context = ImGuiContextMeow::Create();
    context->Initialize();
    {
        auto platform = ImGuiPlatformGlfw::Create(window_->GetHandle());
        auto renderer = ImGuiRenderOpenGL2::Create();
        for (int frame = 0; frame < 2; ++frame) {
            window_->PollEvents();
            renderer->NewFrame();
            platform->NewFrame();
            context->NewFrame();
            ImGui::Begin("Установка");
            ImGui::TextUnformatted("Готово");
            ImGui::End();
            context->Render();
            device->Clear(ImVec4(0, 0, 0, 1));
            renderer->RenderDrawData(context->GetDrawData());
            device->Present();
        }
        EXPECT_EQ(ImGui::GetIO().DisplaySize.x, 800.0f);
        EXPECT_EQ(ImGui::GetIO().DisplaySize.y, 700.0f);
        EXPECT_NE(ImGui::GetIO().Fonts->TexID, nullptr);
    }
}

TEST_F(WindowGLFWTest, AKeyPressedAndReleasedBetweenTwoFramesIsSeenDownForOneFrame) {
    auto context = ImGuiContextMeow::Create();
    context->Initialize();
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    auto platform = ImGuiPlatformGlfw::Create(window_->GetHandle());
    // Two quick Enters reach the window before a frame: what the window system's key
    // callback hands on.
    for (int i = 0; i < 2; ++i) {
        ImGuiPlatformGlfw::QueueKey(Handle(), GLFW_KEY_ENTER, 36, GLFW_PRESS, 0);
        ImGuiPlatformGlfw::QueueKey(Handle(), GLFW_KEY_ENTER, 36, GLFW_RELEASE, 0);
    }
    std::vector<bool> pressed;
    for (int frame = 0; frame < 5; ++frame) {
        platform->NewFrame();
        context->NewFrame();
        pressed.push_back(ImGui::IsKeyPressed(GLFW_KEY_ENTER, false));
        ImGui::EndFrame();
    }
    EXPECT_EQ(pressed, (std::vector<bool>{true, false, true, false, false}));
}

TEST_F(WindowGLFWTest, LeavingFullScreenLeavesATinyWindowAtOneOne) {
    window_->ToggleFullScreen(Handle(), true);
    int width = 0, height = 0;
    glfwGetWindowSize(Handle(), &width, &height);
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
    window_->ToggleFullScreen(Handle(), false);
    glfwGetWindowSize(Handle(), &width, &height);
    EXPECT_EQ(width, 1);
    EXPECT_EQ(height, 1);
}

TEST(WindowGLFWCreateTest, NoDisplayGivesNullAndALaterAttemptWorks) {
    testing::XvfbServer xvfb("1024x768x24");
    if (xvfb.Display().empty()) GTEST_SKIP() << "Xvfb cannot be started";
    GUIContextConfiguration configuration;
    configuration.width = 800;
    configuration.height = 700;
    {
        testing::ScopedEnv display("DISPLAY", std::nullopt);
        testing::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
        EXPECT_EQ(WindowGLFW::Create(configuration, false), nullptr);
    }
    testing::ScopedEnv display("DISPLAY", xvfb.Display());
    EXPECT_NE(WindowGLFW::Create(configuration, false), nullptr);
}

// The 800 x 700 frame on `xvfb`, for a case that ends its process (a death test's): without
// Xvfb the case ends with `withoutXvfb`, without the window with 4.
std::unique_ptr<WindowGLFW> FrameOnItsOwnServer(const testing::XvfbServer& xvfb, int withoutXvfb) {
    if (xvfb.Display().empty()) std::_Exit(withoutXvfb);
    ::setenv("DISPLAY", xvfb.Display().c_str(), 1);
    GUIContextConfiguration configuration;
    configuration.width = 800;
    configuration.height = 700;
    std::unique_ptr<WindowGLFW> window = WindowGLFW::Create(configuration, false);
    if (!window) std::_Exit(4);
    return window;
}

// The display breaks under the window: the X server ends, or it ends between xcb's look at
// the socket and its next write, which then meets a connection that takes nothing more (the
// case swaps the connection's socket for one whose peer has stopped reading, nothing to read
// on it). The drawing thread meets the loss inside a call to GLFW or the GL driver, which
// would go on from the answers that never came: the loss handler runs there, and the call
// never returns. Nor does the loss end the process on its own.
TEST(WindowGLFWDisplayLossTest, TheCallThatMeetsTheLossRunsTheHandlerAndNeverReturns) {
    // The verdict is the exit status of a fresh run of the test program.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const bool serverEnds : {true, false}) {
        EXPECT_EXIT(
            {
                testing::XvfbServer xvfb("1024x768x24");
                const std::unique_ptr<WindowGLFW> window = FrameOnItsOwnServer(xvfb, 0);
                auto device = GraphicsDeviceOpenGL2::Create(*window);
                if (!device) std::_Exit(4);
                const std::thread::id drawing = std::this_thread::get_id();
                window->SetDisplayLostHandler(
                    [drawing] { std::_Exit(std::this_thread::get_id() == drawing ? 0 : 6); });
                const auto frame = [&] {
                    window->PollEvents();
                    device->Clear(ImVec4(0, 0, 0, 1));
                    device->Present();
                    // A call came back from the loss.
                    if (window->IsDisplayLost()) std::_Exit(5);
                };
                frame();
                if (serverEnds) {
                    xvfb.Stop();
                } else {
                    int pair[2];
                    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0,
                                     pair) != 0 ||
                        ::shutdown(pair[1], SHUT_RD) != 0 ||
                        ::dup3(pair[0], ConnectionNumber(glfwGetX11Display()), O_CLOEXEC) < 0) {
                        std::_Exit(4);
                    }
                }
                for (int i = 0; i < 100; ++i) frame();
                std::_Exit(7);
            },
            ::testing::ExitedWithCode(0), "")
            << (serverEnds ? "server ended" : "connection takes nothing");
    }
    GTEST_FLAG_SET(death_test_style, style);
}

// A software renderer may wait for good inside a frame once the server is gone, meeting no
// loss. The display's watcher notes the server's end without any call of the drawing thread:
// while that thread waits inside the driver (a stand-in that never comes back), the handler
// runs on another thread; a drawing thread on its own is left to meet the loss itself, at
// the start of its next driver calls.
TEST(WindowGLFWDisplayLossTest, TheWatcherEndsTheRunOnlyWhileTheDrawingThreadWaitsInTheDriver) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    using Clock = std::chrono::steady_clock;
    for (const bool waiting : {true, false}) {
        EXPECT_EXIT(
            {
                testing::XvfbServer xvfb("1024x768x24");
                const std::unique_ptr<WindowGLFW> window = FrameOnItsOwnServer(xvfb, 0);
                auto device = GraphicsDeviceOpenGL2::Create(*window);
                if (!device) std::_Exit(4);
                const std::thread::id drawing = std::this_thread::get_id();
                window->SetDisplayLostHandler([drawing, waiting] {
                    std::_Exit((std::this_thread::get_id() != drawing) == waiting ? 0 : 6);
                });
                // A frame whose driver calls come back, as they do while the server lives.
                window->PollEvents();
                window->RunDriverCalls([&] {
                    device->Clear(ImVec4(0, 0, 0, 1));
                    device->Present();
                });
                // Long enough for any machine: a loss never noted fails the case.
                const Clock::time_point bound = Clock::now() + std::chrono::seconds(120);
                if (waiting) {
                    window->RunDriverCalls([&] {
                        xvfb.Stop();
                        while (Clock::now() < bound) {
                            std::this_thread::sleep_for(std::chrono::milliseconds(100));
                        }
                        std::_Exit(7);
                    });
                    std::_Exit(5);
                }
                xvfb.Stop();
                while (!window->IsDisplayLost()) {
                    if (Clock::now() > bound) std::_Exit(8);
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                window->RunDriverCalls([] {});
                std::_Exit(5);
            },
            ::testing::ExitedWithCode(0), "")
            << (waiting ? "waiting in the driver" : "on its own");
    }
    GTEST_FLAG_SET(death_test_style, style);
}

// The GL driver asks the server through xcb too, which tells Xlib nothing of a loss: it gets
// no answer and faults on it. A fault of the drawing thread while the connection is broken
// is the loss, and runs the handler; any other fault stays the fault it is.
TEST(WindowGLFWDisplayLossTest, AFaultIsTheLossOnlyWhileTheConnectionIsBroken) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr int kHandled = 3;
    const auto faulted = [](int status) {
        return !WIFEXITED(status) || WEXITSTATUS(status) != kHandled;
    };
    for (const bool broken : {true, false}) {
        const auto run = [broken] {
            testing::XvfbServer xvfb("1024x768x24");
            const std::unique_ptr<WindowGLFW> window =
                FrameOnItsOwnServer(xvfb, broken ? kHandled : 0);
            window->SetDisplayLostHandler([] { std::_Exit(kHandled); });
            if (broken) {
                xvfb.Stop();
                // As the driver asks: the reply that never comes breaks the connection.
                xcb_connection_t* connection = XGetXCBConnection(glfwGetX11Display());
                free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection),
                                               nullptr));
                if (xcb_connection_has_error(connection) == 0) std::_Exit(5);
            }
            // What the driver does next with the answer it did not get: a page nobody may
            // touch stands for it (a null one would be taken up by the sanitizers first).
            void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (page == MAP_FAILED) std::_Exit(4);
            *static_cast<volatile int*>(page) = 1;
            std::_Exit(6);
        };
        if (broken) {
            EXPECT_EXIT(run(), ::testing::ExitedWithCode(kHandled), "") << "broken";
        } else {
            EXPECT_EXIT(run(), faulted, "") << "whole";
        }
    }
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
}  // namespace ovra::zenkard
