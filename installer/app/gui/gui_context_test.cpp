/*
 * Checks the teardown order of the GUI context with journalling fakes, and the null back-ends by
 * using them as the shell would. MakeNullContext supplies a complete context for the tests that
 * need a real ImGui frame or font atlas; the others build the one null object they look at. The
 * frame test follows the order that ImGui requires: fonts, new frame, widgets, render, draw data.
 */
#include "installer/app/gui/gui_context.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "installer/app/gui/imgui_context.h"
#include "installer/app/gui/journal_backends.h"
#include "installer/app/gui/null_backends.h"
#include "installer/app/log_capture.h"

namespace ovra::zenkard {
namespace {

using namespace testing;

TEST(GUIContextTest, TellsTheWindowFirstAndEndsTheImGuiBackEndsBeforeTheContext) {
    Journal journal;
    {
        GUIContext context(std::make_unique<JournalWindow>(journal),
                           std::make_unique<JournalDevice>(journal, "device"),
                           std::make_unique<JournalInterface>(journal, "interface"),
                           std::make_unique<JournalPlatform>(journal, "platform"),
                           std::make_unique<JournalRenderer>(journal, "renderer"),
                           std::make_unique<JournalClipboard>(journal, "clipboard"));
        // Nothing may be written during construction, so the entries compared below all come from
        // the destructor.
        EXPECT_TRUE(journal.empty());
    }
    EXPECT_EQ(journal, (Journal{"window told", "renderer", "platform", "interface", "clipboard",
                                "device", "window"}));
}

// The GUIContext constructor only stores what it is given, so the interface is initialized here
// first, while it is still held by its concrete type.
std::unique_ptr<GUIContext> MakeNullContext() {
    std::unique_ptr<ImGuiContextNull> interface = ImGuiContextNull::Create();
    interface->Initialize();
    return std::make_unique<GUIContext>(
        std::make_unique<WindowNull>(), std::make_unique<GraphicsDeviceNull>(),
        std::move(interface), std::make_unique<ImGuiPlatformNull>(),
        std::make_unique<ImGuiRenderNull>(), std::make_unique<TextClipboardNull>());
}

TEST(NullBackEndsTest, RunAWholeFrameWithoutADisplay) {
    std::unique_ptr<GUIContext> context = MakeNullContext();
    // ImGui asserts in NewFrame that the font atlas has been built, so this call comes before the
    // first frame even though no font is asked for.
    context->interfaceContext->LoadFonts({}, {});
    ImGuiIO& io = ImGui::GetIO();
    EXPECT_EQ(io.IniFilename, nullptr);
    EXPECT_EQ(io.LogFilename, nullptr);
    EXPECT_TRUE(io.ConfigFlags & ImGuiConfigFlags_NavEnableKeyboard);
    // The size a platform back-end would report for the installer frame.
    io.DisplaySize = ImVec2(800, 700);

    int lastVertexCount = 0;
    for (int frame = 0; frame < 3; ++frame) {
        context->window->PollEvents();
        context->renderer->NewFrame();
        context->platform->NewFrame();
        context->interfaceContext->NewFrame();
        ImGui::Begin("Frame");
        ImGui::TextUnformatted("Установка");
        ImGui::End();
        context->interfaceContext->Render();
        context->graphicsDevice->Clear(ImVec4(0, 0, 0, 1));
        // ImGui's draw data is valid from Render until the next NewFrame, so it is fetched and
        // used within the same frame.
        ImDrawData* drawData = context->interfaceContext->GetDrawData();
        ASSERT_NE(drawData, nullptr);
        EXPECT_TRUE(drawData->Valid);
        // Overwritten in each pass, so the check after the loop judges the third frame alone.
        lastVertexCount = drawData->TotalVtxCount;
        context->renderer->RenderDrawData(drawData);
        context->graphicsDevice->Present();
    }
    // ImGui hides a new window for its first frame while it measures it.
    EXPECT_GT(lastVertexCount, 0);
}

TEST(NullBackEndsTest, WaitEventsWakesOnAnEmptyEventFromAnotherThread) {
    WindowNull window;
    // Atomic because the poster thread reads it while this thread writes it.
    std::atomic<bool> woken{false};
    // A post made before the wait begins is lost, as with a window system's event: keep
    // posting until the waiter is back.
    std::thread poster([&] {
        while (!woken) {
            window.PostEmptyEvent();
            std::this_thread::yield();
        }
    });
    window.WaitEvents();
    // Must be set before the join: the poster leaves its loop only on this flag, and the join
    // would otherwise block for ever.
    woken = true;
    poster.join();
}

TEST(NullBackEndsTest, WindowAnswersAsAWindowThatIsNeverIconified) {
    WindowNull window;
    EXPECT_EQ(window.GetHandle(), static_cast<NativeWindowHandle>(&window));
    EXPECT_FALSE(window.RequestAttentionIfIconified(window.GetHandle()));
    EXPECT_FALSE(window.ShouldClose());
    EXPECT_FALSE(window.IsVSyncEnabled());
    const KeyMapper& mapper = window.GetKeyMapper();
    // Compares addresses: the window hands out the shared mapper, not one of its own.
    EXPECT_EQ(&mapper, &NullKeyMapper::Instance());
    EXPECT_FALSE(mapper.FromNative(65).has_value());
    EXPECT_FALSE(mapper.ToNative(1).has_value());
}

TEST(NullBackEndsTest, TextureHasAHandleAcceptsUpdatesAndIsLogged) {
    // Created before the device and the texture, so that the creation line is captured.
    testing::LogCapture log;
    GraphicsDeviceNull device;
    std::unique_ptr<Texture> texture = device.CreateTexture(3, 4, TextureFormat::BGR, 5);
    ASSERT_NE(texture, nullptr);
    EXPECT_NE(texture->GetHandle(), nullptr);
    EXPECT_EQ(&texture->GetDevice(), &device);
    EXPECT_EQ(texture->GetWidth(), 3u);
    EXPECT_EQ(texture->GetHeight(), 4u);
    EXPECT_EQ(texture->GetFormat(), TextureFormat::BGR);
    // 36 bytes: 3 x 4 pixels of 3 bytes each, as BGR needs.
    const std::vector<uint8_t> pixels(3 * 4 * 3, 0x7f);
    EXPECT_TRUE(texture->Update(pixels.data()));
    EXPECT_TRUE(log.Has("New texture created: (3x4)"));
}

TEST(NullBackEndsTest, ClipboardStoresNothing) {
    TextClipboardNull clipboard;
    // The refusal is reported, so a caller can tell that nothing was copied.
    EXPECT_FALSE(clipboard.SetText("текст"));
    EXPECT_FALSE(clipboard.GetText().has_value());
}

TEST(NullBackEndsTest, DeviceDestroyedWithQueuedTasksDoesNotRunThem) {
    int runs = 0;
    {
        GraphicsDeviceNull device;
        // The counter outlives the device, so a task run during destruction could still raise it
        // and would show up as 1 below.
        device.GetDeferredTasks().push_back([&runs] { ++runs; });
    }
    EXPECT_EQ(runs, 0);
}

TEST(ImGuiContextTest, LoadFontsKeepsTheBuiltInFontAndSkipsRequestsWithoutAFace) {
    std::unique_ptr<GUIContext> context = MakeNullContext();
    const std::vector<ui::EmbeddedFont> faces;
    // With no faces supplied, this request cannot be matched to one.
    const std::vector<ui::Font> requests{{"Maison Neue", 14, 700, 4.0f / 3.0f}};
    context->interfaceContext->LoadFonts(faces, requests);
    EXPECT_TRUE(context->interfaceContext->GetFonts().empty());
    const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    ASSERT_EQ(atlas.Fonts.Size, 1);
    EXPECT_TRUE(atlas.IsBuilt());
    // 13 pixels is the size of ImGui's built-in font; the skipped request asked for 14.
    EXPECT_FLOAT_EQ(atlas.Fonts[0]->FontSize, 13.0f);
}

}  // namespace
}  // namespace ovra::zenkard
