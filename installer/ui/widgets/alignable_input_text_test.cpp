#include "installer/ui/widgets/alignable_input_text.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "installer/ui/widgets/widget_test_frame.h"

namespace ovra::zenkard {
namespace {

constexpr ImU32 kText = 0xFF0A0B0C;
constexpr ImU32 kBackground = 0xFF4E3D30;

// The path field: a 200 x 24 window at (100, 100) over a buffer of the given capacity.
struct Field {
    explicit Field(size_t capacity, const char* text = "") : buffer(capacity, '\0') {
        std::strncpy(buffer.data(), text, capacity - 1);
    }

    void Draw() {
        ui::ConfigView options{ui::Name{"PathInput"},
                               ui::Size{{200, 24}},
                               ui::Pos{{100, 100}},
                               ui::Font{"Maison Neue", 14, 400, 1.0f},
                               ui::Color<0>{kText},
                               ui::Color<7>{kBackground},
                               ui::InputText::Buffer{buffer.size(), buffer.data()},
                               ui::OnEnterPressed{[this] { calls.push_back("enter"); }},
                               ui::OnDeactivated{[this] { calls.push_back("deactivated"); }}};
        xqui::AlignableInputText::Draw(options, ui::EmptyCallable{});
    }
    std::string Text() const { return buffer.data(); }

    std::vector<char> buffer;
    std::vector<std::string> calls;
};

// Clicks at the point: one frame down, one frame up.
void Click(testing::WidgetTestFrame& frame, Field& field, ImVec2 at) {
    frame.MoveMouse(at);
    frame.SetMouseDown(true);
    frame.Frame([&] { field.Draw(); });
    frame.SetMouseDown(false);
    frame.Frame([&] { field.Draw(); });
}

void Type(testing::WidgetTestFrame& frame, Field& field, const char* text) {
    frame.TypeCharacters(text);
    frame.Frame([&] { field.Draw(); });
}

void PressKey(testing::WidgetTestFrame& frame, Field& field, ImGuiKey key) {
    frame.SetKeyDown(key, true);
    frame.Frame([&] { field.Draw(); });
    frame.SetKeyDown(key, false);
    frame.Frame([&] { field.Draw(); });
}

TEST(AlignableInputTextTest, EditingEndsWithEnterOrEscapeAndTheCallbacks) {
    struct Case {
        const char* name;
        ImGuiKey key;
        std::string text;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"Enter keeps the text", ImGuiKey_Enter, "/opt/путь", {"enter", "deactivated"}},
        {"Escape puts the old text back", ImGuiKey_Escape, "/opt", {"deactivated"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::WidgetTestFrame frame;
        Field field(4096, "/opt");
        frame.MoveMouse(ImVec2(600, 600));
        frame.Frames(2, [&] { field.Draw(); });
        EXPECT_TRUE(frame.Drew(kBackground));
        Click(frame, field, ImVec2(250, 110));
        PressKey(frame, field, ImGuiKey_End);
        Type(frame, field, "/путь");
        EXPECT_EQ(field.Text(), "/opt/путь");
        EXPECT_TRUE(field.calls.empty());
        frame.SetKeyDown(c.key, true);
        frame.Frame([&] { field.Draw(); });
        // Both callbacks run in the frame of the key, Enter's first.
        EXPECT_EQ(field.calls, c.calls);
        frame.SetKeyDown(c.key, false);
        frame.Frame([&] { field.Draw(); });
        EXPECT_EQ(field.Text(), c.text);
        EXPECT_EQ(field.calls, c.calls);
    }
}

TEST(AlignableInputTextTest, BufferTakesAtMostItsCapacityLessTheTerminator) {
    for (size_t capacity : {size_t{8}, size_t{4096}}) {
        SCOPED_TRACE(capacity);
        testing::WidgetTestFrame frame;
        Field field(capacity);
        frame.Frames(2, [&] { field.Draw(); });
        Click(frame, field, ImVec2(150, 110));
        const std::string typed(capacity + 10, 'a');
        // ImGui takes a limited number of characters a frame.
        for (size_t done = 0; done < typed.size(); done += 100) {
            Type(frame, field, typed.substr(done, 100).c_str());
        }
        EXPECT_EQ(field.Text().size(), capacity - 1);
    }
}

TEST(AlignableInputTextTest, LongTextScrollsToKeepTheCaretInTheWindow) {
    // Narrow letters first, wide ones last: the window shows many glyphs at the start of the
    // text and few at its end. ImGui cuts the glyphs at the window's edges.
    testing::WidgetTestFrame frame;
    Field field(4096);
    frame.Frames(2, [&] { field.Draw(); });
    Click(frame, field, ImVec2(150, 110));
    Type(frame, field, (std::string(40, 'i') + std::string(12, 'W')).c_str());
    frame.Frame([&] { field.Draw(); });
    const int atEnd = frame.CountOf(kText) / 4;
    auto box = frame.BoxOf(kText);
    ASSERT_TRUE(box.has_value());
    // The caret (after the last letter) stands at the window's right edge.
    EXPECT_NEAR(box->max.x, 300.0f, 4.0f);

    // The caret back at the start shifts the text right again.
    PressKey(frame, field, ImGuiKey_Home);
    const int atStart = frame.CountOf(kText) / 4;
    EXPECT_GT(atStart, atEnd + 10);

    // Editing ended elsewhere with the caret at the end: the text shows from its start.
    PressKey(frame, field, ImGuiKey_End);
    EXPECT_EQ(frame.CountOf(kText) / 4, atEnd);
    Click(frame, field, ImVec2(600, 600));
    EXPECT_EQ(field.calls, std::vector<std::string>{"deactivated"});
    frame.Frame([&] { field.Draw(); });
    // The same glyphs as with the caret at the start, less the caret itself.
    EXPECT_NEAR(frame.CountOf(kText) / 4, atStart, 1);
}

}  // namespace
}  // namespace ovra::zenkard
