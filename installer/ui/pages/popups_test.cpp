// The popups on the null back-ends: which popup the dialog state makes due, every answer
// reaching the logic thread as its event, focus and Enter, and the page below blocked.
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <string>

#include "installer/ui/pages/posted_events.h"
#include "installer/ui/view_test_context.h"

namespace ovra::zenkard {
namespace {

using State = InstallationPropertiesDialogState;
using testing::PostedEvents;
using testing::ViewTestContext;

constexpr const char* kPathIssue = "Path issue popup";
constexpr const char* kCancel = "Close popup";

ImGuiWindow* PopupWindow(const char* name) {
    ImGuiWindow* window = ImGui::FindWindowByName(name);
    return window != nullptr && window->Active ? window : nullptr;
}

void SetKey(ImGuiKey key, bool down) {
    // The null platform maps every ImGui key to the slot of the same number.
    ImGui::GetIO().KeysDown[key] = down;
}

// Opens the popups the state asks for and lets ImGui settle them.
void Settle(ViewTestContext& context) {
    ImGui::GetIO().MousePos = ImVec2(5, 695);
    context.Frames(4);
}

ImVec2 Offset(const ImGuiWindow* window, ImVec2 local) {
    return ImVec2(window->Pos.x + local.x, window->Pos.y + local.y);
}

TEST(PopupsTest, PathIssuePopupIsDueForTheTwoKnownProblems) {
    const struct {
        int32_t code;
        bool shown;
        ImVec2 size;
    } cases[] = {{0, false, {}}, {1, true, {500, 256}}, {2, true, {500, 256}}, {3, false, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        ViewTestContext context;
        context.state.path_issue = c.code;
        Settle(context);
        ImGuiWindow* popup = PopupWindow(kPathIssue);
        EXPECT_EQ(popup != nullptr, c.shown);
        EXPECT_EQ(PopupWindow(kCancel), nullptr);
        if (popup == nullptr) continue;
        EXPECT_EQ(popup->Size.x, c.size.x);
        EXPECT_EQ(popup->Size.y, c.size.y);
        // Centred in the frame, the card's slate drawn, the page behind dimmed.
        EXPECT_EQ(popup->Pos.x, 150.0f);
        EXPECT_TRUE(context.Drew(0xFF4E3D30));
        EXPECT_TRUE(context.Drew(0x7F1F1409));
    }
}

// Each answer, by the popup's window-local point or key, and the event it posts.
struct Answer {
    const char* name;
    ImVec2 at;  // clicked when key is ImGuiKey_COUNT
    ImGuiKey key;
    int PostedEvents::*counter;
};

void CheckAnswers(const char* popupName, const std::function<void(State&)>& due,
                  const std::vector<Answer>& answers) {
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.name);
        ViewTestContext context;
        PostedEvents posted(context.bus);
        due(context.state);
        Settle(context);
        context.RunPostedEvents();
        ImGuiWindow* popup = PopupWindow(popupName);
        ASSERT_NE(popup, nullptr);
        if (a.key == ImGuiKey_COUNT) {
            context.Click(Offset(popup, a.at));
        } else {
            SetKey(a.key, true);
            context.Frame();
            SetKey(a.key, false);
            context.Frame();
        }
        const int keep = posted.keepInstalling;
        const int abort = posted.abort;
        const int close = posted.pathIssueClose;
        context.RunPostedEvents();
        EXPECT_EQ(posted.*a.counter, 1);
        // Exactly one answer, and the popup stays until the controller changes the state.
        EXPECT_EQ(
            posted.keepInstalling + posted.abort + posted.pathIssueClose - (keep + abort + close),
            1);
        EXPECT_NE(PopupWindow(popupName), nullptr);
    }
}

TEST(PopupsTest, PathIssueAnswersAllPostTheClose) {
    // Popup 500 x 256: close glyph at (460, 16) to (484, 40), "OK" 188 x 48 at (156, 160).
    CheckAnswers(kPathIssue, [](State& s) { s.path_issue = 2; },
                 {{"OK", {250, 184}, ImGuiKey_COUNT, &PostedEvents::pathIssueClose},
                  {"close button", {472, 28}, ImGuiKey_COUNT, &PostedEvents::pathIssueClose},
                  {"Escape", {}, ImGuiKey_Escape, &PostedEvents::pathIssueClose},
                  {"Enter on the focused OK", {}, ImGuiKey_Enter, &PostedEvents::pathIssueClose}});
}

TEST(PopupsTest, CancelAnswers) {
    // Popup 500 x 232: "Прервать" 168 x 48 at (72, 136), "Отмена" 188 x 48 at (240, 136).
    CheckAnswers(
        kCancel, [](State& s) { s.cancel_popup = true; },
        {{"Прервать aborts", {156, 160}, ImGuiKey_COUNT, &PostedEvents::abort},
         {"Отмена goes on", {334, 160}, ImGuiKey_COUNT, &PostedEvents::keepInstalling},
         {"close button goes on", {472, 28}, ImGuiKey_COUNT, &PostedEvents::keepInstalling},
         {"Escape goes on", {}, ImGuiKey_Escape, &PostedEvents::keepInstalling},
         {"Enter on the focused Отмена goes on",
          {},
          ImGuiKey_Enter,
          &PostedEvents::keepInstalling}});
}

// Whether the last frame drew a vertex of the colour inside the box from a to b.
bool DrewIn(const ViewTestContext& context, ImU32 colour, ImVec2 a, ImVec2 b) {
    for (const ImDrawVert& v : context.Vertices()) {
        if (v.col == colour && v.pos.x >= a.x && v.pos.x < b.x && v.pos.y >= a.y && v.pos.y < b.y) {
            return true;
        }
    }
    return false;
}

TEST(PopupsTest, AnswerButtonsShowTheirState) {
    // Cancel popup 500 x 232: "Прервать" at (72, 136), "Отмена" at (240, 136), both 48 high.
    enum class Mouse { Away, Over, Held };
    const struct {
        const char* name;
        ImVec2 at;  // popup-local, the button's middle
        Mouse mouse;
        ImU32 colour;
        bool drawn;
    } cases[] = {
        {"rounded idle: no fill", {334, 160}, Mouse::Away, 0x804378F4, false},
        {"rounded hovered: half orange", {334, 160}, Mouse::Over, 0x804378F4, true},
        {"rounded held: no fill", {334, 160}, Mouse::Held, 0x804378F4, false},
        {"rounded ring always", {334, 160}, Mouse::Held, 0xFF4378F4, true},
        {"text idle: grey", {156, 160}, Mouse::Away, 0xFFB6AA9E, true},
        {"text hovered: white", {156, 160}, Mouse::Over, 0xFFFFFFFF, true},
        {"text hovered: no grey", {156, 160}, Mouse::Over, 0xFFB6AA9E, false},
        {"text held: pale blue", {156, 160}, Mouse::Held, 0xFFCAB298, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ViewTestContext context;
        context.state.cancel_popup = true;
        Settle(context);
        ImGuiWindow* popup = PopupWindow(kCancel);
        ASSERT_NE(popup, nullptr);
        ImGuiIO& io = ImGui::GetIO();
        // Moving the mouse takes the keyboard focus's highlight away from "Отмена".
        io.MousePos =
            c.mouse == Mouse::Away ? Offset(popup, ImVec2(250, 215)) : Offset(popup, c.at);
        context.Frames(2);
        if (c.mouse == Mouse::Held) {
            io.MouseDown[0] = true;
            context.Frames(2);
        }
        const ImVec2 a = Offset(popup, ImVec2(c.at.x - 80, c.at.y - 24));
        const ImVec2 b = Offset(popup, ImVec2(c.at.x + 80, c.at.y + 24));
        EXPECT_EQ(DrewIn(context, c.colour, a, b), c.drawn);
        io.MouseDown[0] = false;
    }
}

TEST(PopupsTest, PopupBlocksThePageBelow) {
    ViewTestContext context;
    PostedEvents posted(context.bus);
    context.state.page = State::UpdateOffer;
    context.state.preferences_received = true;
    context.state.cancel_popup = true;
    Settle(context);
    ASSERT_NE(PopupWindow(kCancel), nullptr);
    // "Обновить" lies outside the popup, under the dimmed page.
    context.Click(ImVec2(40 + 532 + 94, 40 + 534 + 24));
    context.RunPostedEvents();
    EXPECT_EQ(posted.startInstall, 0);
    EXPECT_NE(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);

    context.state.cancel_popup = false;
    Settle(context);
    EXPECT_EQ(PopupWindow(kCancel), nullptr);
    context.Click(ImVec2(40 + 532 + 94, 40 + 534 + 24));
    context.RunPostedEvents();
    EXPECT_EQ(posted.startInstall, 1);
}

TEST(PopupsTest, OnePopupAtATimeTheOtherWaitsAskingForRedraws) {
    ViewTestContext context;
    PostedEvents posted(context.bus);
    context.state.path_issue = 1;
    context.state.cancel_popup = true;
    Settle(context);
    context.RunPostedEvents();
    EXPECT_NE(PopupWindow(kPathIssue), nullptr);
    EXPECT_EQ(PopupWindow(kCancel), nullptr);
    posted.redraw = 0;
    context.Frames(2);
    context.RunPostedEvents();
    EXPECT_EQ(posted.redraw, 2);  // the waiting popup's open request, every frame

    context.state.path_issue = 0;
    Settle(context);
    EXPECT_EQ(PopupWindow(kPathIssue), nullptr);
    EXPECT_NE(PopupWindow(kCancel), nullptr);
}

}  // namespace
}  // namespace ovra::zenkard
