/*
 * Checks how a text colour is chosen from an option set and how Button and ButtonScope behave over
 * real ImGui frames. The colour test is a pure lookup and needs no frame. The others draw inside
 * the frame callback of a WidgetTestFrame, the button tests after placing the mouse, and compare
 * clicks, behaviour, cursor or style stack with what the set asks for. Input is set before the
 * frame that should see it, and results leave the callback through captured variables.
 */
#include "installer/ui/widgets/button.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <functional>
#include <string>
#include <vector>

#include "installer/ui/widgets/style_color.h"
#include "installer/ui/widgets/widget_test_frame.h"

namespace ovra::zenkard::ui {
namespace {

using B = ButtonBehavior;
template <int V>
using TextB = ButtonStyle::TextColorI<ButtonBehavior, V>;
template <int V>
using TextS = ButtonStyle::TextColorI<ItemState, V>;

// Five different values, so a wrong choice cannot pass by luck; the letter and digit name the
// member each one stands for.
constexpr ImU32 kB0 = 0xFF000010, kB1 = 0xFF000011, kB2 = 0xFF000012, kS1 = 0xFF000021,
                kS2 = 0xFF000022;

TEST(ChooseColorTest, ItemStateAndBehaviourPickTheMember) {
    // All five members: the table of the text buttons.
    const struct {
        ItemState state;
        B behavior;
        ImU32 expected;
    } full[] = {
        {ItemState::Normal, B::Idle, kB0},    {ItemState::Normal, B::Hovered, kB1},
        {ItemState::Normal, B::Held, kB2},    {ItemState::Marked, B::Idle, kS1},
        {ItemState::Marked, B::Hovered, kB1}, {ItemState::Marked, B::Held, kB2},
        {ItemState::Disabled, B::Idle, kS2},  {ItemState::Disabled, B::Hovered, kS2},
        {ItemState::Disabled, B::Held, kS2},
    };
    // Disabled gives kS2 whatever the behaviour, while Marked gives kS1 only at Idle: Marked with
    // Hovered still expects kB1.
    for (const auto& c : full) {
        ConfigView set{TextB<0>{kB0}, TextB<1>{kB1}, TextB<2>{kB2},
                       TextS<1>{kS1}, TextS<2>{kS2}, c.state};
        EXPECT_EQ(ChooseColor<ButtonStyle::TextColorI>(set, c.behavior), c.expected)
            << static_cast<int>(c.state) << "/" << static_cast<int>(c.behavior);
    }

    // Missing members fall back to behaviour 0; item-state members need an ItemState.
    ConfigView idleAndHover{TextB<0>{kB0}, TextB<1>{kB1}};
    // Held has no member 2 here; the fallback is member 0, not the neighbouring kB1.
    EXPECT_EQ(ChooseColor<ButtonStyle::TextColorI>(idleAndHover, B::Held), kB0);
    // Disabled also suppresses the hover colour: without its own member the result is kB0 even
    // though kB1 is in the set.
    ConfigView disabledWithoutS2{TextB<0>{kB0}, TextB<1>{kB1}, ItemState::Disabled};
    EXPECT_EQ(ChooseColor<ButtonStyle::TextColorI>(disabledWithoutS2, B::Hovered), kB0);
    ConfigView noState{TextB<0>{kB0}, TextS<1>{kS1}, TextS<2>{kS2}};
    EXPECT_EQ(ChooseColor<ButtonStyle::TextColorI>(noState, B::Idle), kB0);
    ConfigView none{Label{"x"}};
    EXPECT_EQ(ChooseColor<ButtonStyle::TextColorI>(none, B::Idle), std::nullopt);
}

// One button at (100, 100), 80 x 30, with a counting OnClick, drawn every frame.
struct Probe {
    int clicks = 0;
    ImGuiMouseCursor cursor = ImGuiMouseCursor_Arrow;
    ImGuiID id = 0;
};

// OnClick holds a reference to probe, so the probe must outlive the Draw call. Extra options must
// be of types not already in the set, since options are looked up by type.
template <class... Extra>
void DrawProbe(Probe& probe, Extra... extra) {
    ConfigView options{Label{"probe"}, Pos{{100, 100}}, Size{{80, 30}},
                       OnClick{[&probe] { ++probe.clicks; }}, extra...};
    probe.id = ImGui::GetID("probe");
    Button::Draw(options, [] {});
}

TEST(ButtonTest, MouseAndEnterPressTheButton) {
    // Each step is one frame: mouse position, left button down, Enter down.
    struct Step {
        ImVec2 mouse;
        bool down;
        bool enter;
    };
    struct Case {
        const char* name;
        ImGuiButtonFlags flags;
        bool focus;
        std::vector<Step> steps;
        // Running totals, not clicks per step; this and behaviors are indexed by step and need one
        // entry for each.
        std::vector<int> clicksAfterEachStep;
        std::vector<B> behaviors;
    };
    // The button covers x 100 to 180 and y 100 to 130, so in lies on it and out misses both it and
    // the decoy.
    const ImVec2 in{120, 110}, out{400, 400};
    // By default a click counts on release over the button, hence 0, 0, 1; with PressedOnClick it
    // counts on the press, hence 0, 1, 1. A button held while the mouse is dragged off stays Held
    // until release, then goes Idle without a click. Enter counts when it is released, and the
    // behaviour stays Idle because the mouse is elsewhere.
    const Case cases[] = {
        {"hover", 0, false, {{in, false, false}}, {0}, {B::Hovered}},
        {"press and release over it",
         0,
         false,
         {{in, false, false}, {in, true, false}, {in, false, false}},
         {0, 0, 1},
         {B::Hovered, B::Held, B::Hovered}},
        {"release elsewhere",
         0,
         false,
         {{in, false, false}, {in, true, false}, {out, true, false}, {out, false, false}},
         {0, 0, 0, 0},
         {B::Hovered, B::Held, B::Held, B::Idle}},
        {"pressed on click",
         ImGuiButtonFlags_PressedOnClick,
         false,
         {{in, false, false}, {in, true, false}, {in, false, false}},
         {0, 1, 1},
         {B::Hovered, B::Held, B::Hovered}},
        {"Enter released while focused",
         0,
         true,
         {{out, false, true}, {out, false, false}},
         {0, 1},
         {B::Idle, B::Idle}},
        {"Enter without focus",
         0,
         false,
         {{out, false, true}, {out, false, false}},
         {0, 0},
         {B::Idle, B::Idle}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::WidgetTestFrame frame;
        Probe probe;
        frame.MoveMouse(out);
        auto drawBoth = [&] {
            ConfigView decoy{Label{"decoy"}, Pos{{0, 0}}, Size{{10, 10}}, OnClick{[] {}}};
            Button::Draw(decoy, [] {});
            DrawProbe(probe, ButtonFlags{c.flags});
        };
        // ImGui finds the hovered window from the windows of the frame before, so the window must
        // have been drawn before the first step.
        frame.Frames(2, drawBoth);
        if (c.focus) {
            frame.Frame([&] {
                drawBoth();
                // SetFocusID needs a current window, so it runs inside a frame, and after drawBoth
                // has filled probe.id.
                ImGui::SetFocusID(probe.id, ImGui::GetCurrentWindow());
            });
        }
        for (size_t i = 0; i < c.steps.size(); ++i) {
            frame.MoveMouse(c.steps[i].mouse);
            frame.SetMouseDown(c.steps[i].down);
            frame.SetKeyDown(ImGuiKey_Enter, c.steps[i].enter);
            B behavior = B::Idle;
            bool pressed = false;
            frame.Frame([&] {
                // Drawn first, it takes ImGui's default keyboard focus.
                ConfigView decoy{Label{"decoy"}, Pos{{0, 0}}, Size{{10, 10}}, OnClick{[] {}}};
                Button::Draw(decoy, [] {});
                ConfigView options{Label{"probe"},
                                   Pos{{100, 100}},
                                   Size{{80, 30}},
                                   ButtonFlags{c.flags},
                                   NullButton::ButtonBehaviorOut{&behavior, &pressed},
                                   OnClick{[&probe] { ++probe.clicks; }}};
                Button::Draw(options, [] {});
                // ImGui resets the cursor to the arrow at the start of a frame, so this is what
                // the current frame's drawing left.
                probe.cursor = ImGui::GetMouseCursor();
            });
            EXPECT_EQ(probe.clicks, c.clicksAfterEachStep[i]) << "step " << i;
            EXPECT_EQ(behavior, c.behaviors[i]) << "step " << i;
            // The hand only while hovered and not held.
            EXPECT_EQ(probe.cursor,
                      behavior == B::Hovered ? ImGuiMouseCursor_Hand : ImGuiMouseCursor_Arrow)
                << "step " << i;
        }
    }
}

TEST(ButtonTest, DisabledButtonIgnoresMouseAndEnterAndCallsNothing) {
    testing::WidgetTestFrame frame;
    ImGuiID id = 0;
    B behavior = B::Idle;
    bool pressed = false;
    int hovers = 0;
    auto draw = [&] {
        // Empty OnClick: calling it would throw.
        ConfigView options{Label{"off"},
                           Pos{{100, 100}},
                           Size{{80, 30}},
                           ItemState::Disabled,
                           NullButton::ButtonBehaviorOut{&behavior, &pressed},
                           OnHover{[&hovers] { ++hovers; }},
                           OnClick{}};
        id = ImGui::GetID("off");
        Button::Draw(options, [] {});
    };
    frame.Frames(2, draw);
    // Gives the disabled button the keyboard focus, so that the Enter step tests the disabled
    // state and not merely a lack of focus.
    frame.Frame([&] {
        draw();
        ImGui::SetFocusID(id, ImGui::GetCurrentWindow());
    });
    // Hover, then mouse and Enter down together, then both released, which on an enabled button
    // would be a click.
    const struct {
        ImVec2 mouse;
        bool down;
        bool enter;
    } steps[] = {{{120, 110}, false, false}, {{120, 110}, true, true}, {{120, 110}, false, false}};
    for (const auto& step : steps) {
        frame.MoveMouse(step.mouse);
        frame.SetMouseDown(step.down);
        frame.SetKeyDown(ImGuiKey_Enter, step.enter);
        ASSERT_NO_THROW(frame.Frame(draw));
        EXPECT_EQ(behavior, B::Idle);
        EXPECT_FALSE(pressed);
        EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Arrow);
    }
    EXPECT_EQ(hovers, 0);
}

TEST(ButtonTest, HoverShowsTheSetsMouseCursorAndRunsOnHover) {
    struct Case {
        const char* name;
        bool textCursor;
        ImGuiMouseCursor expected;
    };
    const Case cases[] = {{"default hand", false, ImGuiMouseCursor_Hand},
                          {"text input cursor", true, ImGuiMouseCursor_TextInput}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::WidgetTestFrame frame;
        int hovers = 0;
        ImGuiMouseCursor cursor = ImGuiMouseCursor_Arrow;
        frame.MoveMouse({120, 110});
        frame.Frames(3, [&] {
            ConfigView base{Label{"hover"}, Pos{{100, 100}}, Size{{80, 30}}, OnClick{[] {}},
                            OnHover{[&hovers] { ++hovers; }}};
            // An option is part of the set's type, so a choice made at run time needs two Draw
            // calls. With takes over base's callbacks, which is why base is not used again in this
            // branch.
            if (c.textCursor) {
                auto options =
                    With(std::move(base),
                         ButtonStyle::MouseCursorI<ButtonBehavior, 0>{ImGuiMouseCursor_TextInput});
                Button::Draw(options, [] {});
            } else {
                Button::Draw(base, [] {});
            }
            cursor = ImGui::GetMouseCursor();
        });
        EXPECT_EQ(cursor, c.expected);
        // Only a lower bound: the test does not fix in which frame the hover is first detected.
        EXPECT_GT(hovers, 0);
    }
}

TEST(ButtonTest, ChildSeesTheBehaviourAndTheCursorComesBack) {
    testing::WidgetTestFrame frame;
    frame.MoveMouse({120, 110});
    std::vector<B> seenByChild;
    ImVec2 cursorAfter;
    frame.Frames(2, [&] {
        B behavior = B::Idle;
        bool pressed = false;
        // Differs from the button's Pos, so the final check shows that the scope put the cursor
        // back.
        ImGui::SetCursorPos(ImVec2(7, 8));
        ConfigView options{Label{"child"}, Pos{{100, 100}}, Size{{80, 30}},
                           NullButton::ButtonBehaviorOut{&behavior, &pressed}, OnClick{[] {}}};
        Button::Draw(options, [&] { seenByChild.push_back(behavior); });
        cursorAfter = ImGui::GetCursorPos();
    });
    ASSERT_FALSE(seenByChild.empty());
    // Only the last frame counts, as hover may not be known in the first.
    EXPECT_EQ(seenByChild.back(), B::Hovered);
    EXPECT_EQ(cursorAfter.x, 7.0f);
    EXPECT_EQ(cursorAfter.y, 8.0f);
}

TEST(ButtonScopeTest, MarginMovesTheCursorForGoodAndColoursArePopped) {
    testing::WidgetTestFrame frame;
    frame.Frame([&] {
        const int colours = GImGui->ColorStack.Size;
        {
            ConfigView options{Margin{{10, 20}}, Color<0>{0xFF123456}, ItemState::Normal};
            ButtonScope scope(options);
            EXPECT_EQ(ImGui::GetColorU32(ImGuiCol_Text), 0xFF123456u);
            EXPECT_EQ(GImGui->ColorStack.Size, colours + 1);
        }
        EXPECT_EQ(GImGui->ColorStack.Size, colours);
        // The scope has ended, but Margin's Undo does nothing, so the cursor stays at (10, 20)
        // instead of returning to (0, 0).
        EXPECT_EQ(ImGui::GetCursorPos().x, 10.0f);
        EXPECT_EQ(ImGui::GetCursorPos().y, 20.0f);
    });
}

}  // namespace
}  // namespace ovra::zenkard::ui
