/*
 * Checks the layout depth, the hook lists and the cursor positions that result from nesting layout
 * items. The tests run their bodies inside a WidgetTestFrame and look at the shared LayoutHooks
 * record directly. Each expects the record to be back at its starting state once its scopes have
 * closed, since anything left behind would affect later items.
 */
#include "installer/ui/widgets/layout_item.h"

#include <gtest/gtest.h>

#include <vector>

#include "installer/ui/widgets/widget_test_frame.h"

namespace ovra::zenkard::ui {
namespace {

// A child of a container: one layout item holding a 10 x 10 dummy; notes where it started.
void Child(std::vector<ImVec2>& starts, bool positioned) {
    LayoutItem([&] {
        if (positioned) {
            // A region-like child: a detached position scope around an inner item.
            PosScope scope(ImGui::GetCursorPos(), true);
            // In the horizontal test the child's body runs at depth 2. The detached scope lowers
            // that to 1, so this inner item's body is at 2 again and not at 3.
            LayoutItem([&] {
                // Noted before the dummy moves the cursor on.
                starts.push_back(ImGui::GetCursorPos());
                ImGui::Dummy(ImVec2(10, 10));
            });
        } else {
            starts.push_back(ImGui::GetCursorPos());
            ImGui::Dummy(ImVec2(10, 10));
        }
    });
}

TEST(LayoutItemTest, ItemWithoutApplierOnlyAddsAGroup) {
    testing::WidgetTestFrame frame;
    LayoutHooks& hooks = LayoutHooks::Instance();
    frame.Frame([&] {
        // A start value that differs from the expected 1, so a body that never ran would fail the
        // check.
        int64_t inside = -1;
        LayoutItem([&] {
            inside = hooks.depth;
            ImGui::Dummy(ImVec2(30, 12));
        });
        EXPECT_EQ(inside, 1);
        EXPECT_EQ(hooks.depth, 0);
        EXPECT_TRUE(hooks.beforeItem.empty());
        EXPECT_TRUE(hooks.afterItem.empty());
        EXPECT_EQ(ImGui::GetItemRectSize().x, 30.0f);
        EXPECT_EQ(ImGui::GetCursorPos().y, 12.0f);
    });
}

TEST(LayoutItemTest, HorizontalApplierPutsTheContainersDirectChildrenOnOneLine) {
    struct Case {
        const char* name;
        bool horizontal;
        bool positionedChildren;
        std::vector<ImVec2> expected;
    };
    const Case cases[] = {
        {"vertical", false, false, {{0, 0}, {0, 10}, {0, 20}}},
        {"horizontal", true, false, {{0, 0}, {10, 0}, {20, 0}}},
        {"horizontal, positioned children count once", true, true, {{0, 0}, {10, 0}, {20, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::WidgetTestFrame frame;
        std::vector<ImVec2> starts;
        ImVec2 after;
        frame.Frame([&] {
            {
                // Lives in its own block so that its hook is gone before the cursor is read below
                // and before the next case starts.
                ConfigApplier<Horizontal> row(Horizontal{c.horizontal});
                LayoutItem([&] {
                    for (int i = 0; i < 3; ++i) Child(starts, c.positionedChildren);
                });
            }
            after = ImGui::GetCursorPos();
        });
        // Stops here on a wrong count, because the loop indexes both lists together.
        ASSERT_EQ(starts.size(), c.expected.size());
        for (size_t i = 0; i < starts.size(); ++i) {
            EXPECT_EQ(starts[i].x, c.expected[i].x) << i;
            EXPECT_EQ(starts[i].y, c.expected[i].y) << i;
        }
        // The container itself is not followed by SameLine: what comes next starts below.
        EXPECT_EQ(after.x, 0.0f);
        // One row is as high as a single child, 10; three stacked children reach 30.
        EXPECT_EQ(after.y, c.horizontal ? 10.0f : 30.0f);
    }
}

TEST(LayoutItemTest, AppliersRemoveTheirOwnHooksInReverseOrder) {
    testing::WidgetTestFrame frame;
    LayoutHooks& hooks = LayoutHooks::Instance();
    frame.Frame([&] {
        const size_t before = hooks.afterItem.size();
        {
            ConfigApplier<Horizontal> outer(Horizontal{true});
            {
                // An applier that is off adds no hook, so its destructor must not remove one
                // either. If it did, it would take the outer applier's hook and the count after
                // this block would be too low.
                ConfigApplier<Horizontal> off(Horizontal{false});
                EXPECT_EQ(hooks.afterItem.size(), before + 1);
                // Declared last and so destroyed first, which makes the last hook in the list its
                // own.
                ConfigApplier<Horizontal> inner(Horizontal{true});
                EXPECT_EQ(hooks.afterItem.size(), before + 2);
            }
            EXPECT_EQ(hooks.afterItem.size(), before + 1);
        }
        EXPECT_EQ(hooks.afterItem.size(), before);
    });
}

TEST(PosScopeTest, MovesTheCursorAndDetachesFromTheDepth) {
    testing::WidgetTestFrame frame;
    frame.Frame([&] {
        ImGui::SetCursorPos(ImVec2(5, 6));
        {
            PosScope scope(ImVec2(100, 200), true);
            EXPECT_EQ(ImGui::GetCursorPos().x, 100.0f);
            EXPECT_EQ(ImGui::GetCursorPos().y, 200.0f);
            // No layout item is open here, so detaching takes the depth from 0 to -1; the counter
            // has to be signed.
            EXPECT_EQ(LayoutHooks::Instance().depth, -1);
            // Moves the cursor away from the set position, so the checks below show that the old
            // one, (5, 6), really is restored.
            ImGui::Dummy(ImVec2(50, 50));
        }
        EXPECT_EQ(LayoutHooks::Instance().depth, 0);
        EXPECT_EQ(ImGui::GetCursorPos().x, 5.0f);
        EXPECT_EQ(ImGui::GetCursorPos().y, 6.0f);
    });
}

}  // namespace
}  // namespace ovra::zenkard::ui
