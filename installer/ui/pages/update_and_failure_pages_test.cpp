// The update-offer and failure pages on the null back-ends: what they draw from the dialog
// state, and their buttons reaching the logic thread as events.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <string>

#include "installer/ui/pages/posted_events.h"
#include "installer/ui/pages/version_display_text.h"
#include "installer/ui/view_test_context.h"

namespace ovra::zenkard {
namespace {

using State = InstallationPropertiesDialogState;
using testing::HasWindow;
using testing::PostedEvents;
using testing::ViewTestContext;

// The content region starts at (40, 40) of the frame.
const ImVec2 kUpdateButton(40 + 532 + 94, 40 + 534 + 24);
// Works out to (135, 598): the offsets 94 and 24 are half of a 188 x 48 button, so the click lands
// in its middle.
const ImVec2 kFinishRunButton(40 + 1 + 94, 40 + 534 + 24);

TEST(VersionToDisplayTextTest, ShowsTheFourNumbersOnceTheVersionHasArrived) {
    const struct {
        ApplicationVersion version;
        const char* text;
    } cases[] = {
        {{0, 0, 0, 0}, "..."},
        {{1, 2, 3, 4}, "1.2.3.4"},
        {{0, 0, 0, 7}, "0.0.0.7"},
        {{18446744073709551615ull, 0, 10, 0}, "18446744073709551615.0.10.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(VersionToDisplayText(c.version), c.text);
}

// The ring is expected in both cases, so the page looks the same before the preferences arrive and
// only the click's effect differs. The counter is read after RunPostedEvents, because the button
// merely queues its event.
TEST(NewVersionPageTest, UpdateButtonWorksOnlyOnceThePreferencesHaveArrived) {
    const struct {
        bool preferencesReceived;
        int starts;
        ImU32 border;  // drawn at the button either way
    } cases[] = {{false, 0, 0xFF4378F4}, {true, 1, 0xFF4378F4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preferencesReceived);
        ViewTestContext context;
        PostedEvents posted(context.bus);
        context.state.page = State::UpdateOffer;
        context.state.preferences_received = c.preferencesReceived;
        context.Click(kUpdateButton);
        EXPECT_TRUE(context.Drew(c.border));
        context.RunPostedEvents();
        EXPECT_EQ(posted.startInstall, c.starts);
    }
}

// The pointer first rests at (10, 690), away from the button, so the hover fill must be absent; it
// is then moved onto the button and the fill must appear. The fill 0x804378F4 is the ring colour
// 0xFF4378F4 with its alpha lowered from 255 to 128, which lets Drew tell the two apart.
TEST(NewVersionPageTest, DrawsTheTextsRegionsAndTheHoveredFill) {
    ViewTestContext context;
    context.state.page = State::UpdateOffer;
    context.state.preferences_received = true;
    context.state.remote_version = {2, 0, 0, 1};
    ImGui::GetIO().MousePos = ImVec2(10, 690);
    context.Frames(3);
    EXPECT_TRUE(HasWindow("FrameHeader"));
    EXPECT_TRUE(HasWindow("FrameVersion"));
    EXPECT_TRUE(context.Drew(0x99FFFFFF));  // release note and offered version
    EXPECT_TRUE(context.Drew(0x4CFFFFFF));  // installed version
    EXPECT_FALSE(context.Drew(0x804378F4));
    ImGui::GetIO().MousePos = kUpdateButton;
    context.Frames(2);
    EXPECT_TRUE(context.Drew(0x804378F4));
    EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);
}

// Header, subheader and message must appear or vanish together with error_texts, while the finish
// button's ring is drawn in both cases, so the user can leave the page even without a text.
TEST(FailPageTest, ShowsTheErrorTextsOnlyWhenThereAreAny) {
    const struct { bool texts; } cases[] = {{true}, {false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texts);
        ViewTestContext context;
        context.state.page = State::Failure;
        if (c.texts)
            context.state.error_texts = ErrorTexts{"Ошибка", "Подзаголовок", "Текст\nошибки"};
        ImGui::GetIO().MousePos = ImVec2(10, 690);
        context.Frames(3);
        EXPECT_EQ(HasWindow("FrameHeader"), c.texts);
        EXPECT_EQ(HasWindow("FrameSubHeader"), c.texts);
        EXPECT_EQ(context.Drew(0x99FFFFFF), c.texts);  // the message
        EXPECT_TRUE(context.Drew(0xFF4378F4));         // the button's ring
    }
}

// Each half expects exactly one event. The first RunPostedEvents empties the queue, and the
// pointer is moved off the button before the second half, so that the second event can only come
// from the keyboard.
TEST(FailPageTest, FinishButtonPostsTheCloseClickByMouseAndByEnter) {
    ViewTestContext context;
    context.state.page = State::Failure;
    context.Click(kFinishRunButton);
    EXPECT_EQ(context.RunPostedEvents(), 1);

    // Enter released while the button has keyboard focus.
    ImGui::GetIO().MousePos = ImVec2(10, 690);
    context.Frame();
    ImGuiWindow* region = nullptr;
    // ImGui builds a child window's name from its parent's name, a slash, its own name and an id,
    // hence the search by substring. The last match wins.
    for (ImGuiWindow* w : GImGui->Windows) {
        if (std::string(w->Name).find("/Content_") != std::string::npos) region = w;
    }
    ASSERT_NE(region, nullptr);
    // The id is hashed from the label within the region's id scope, so this string must equal the
    // button's label exactly.
    ImGui::SetFocusID(region->GetID("Завершить"), region);
    // Press and release need a frame each, since ImGui detects them by comparing key states
    // between frames.
    ImGui::GetIO().KeysDown[ImGuiKey_Enter] = true;
    context.Frame();
    ImGui::GetIO().KeysDown[ImGuiKey_Enter] = false;
    context.Frame();
    EXPECT_EQ(context.RunPostedEvents(), 1);
}

}  // namespace
}  // namespace ovra::zenkard
