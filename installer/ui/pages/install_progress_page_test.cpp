// The progress and finished pages on the null back-ends: the cycling feature list, the
// progress bar's fill, and the finished page's link and button reaching the logic thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "installer/ui/pages/posted_events.h"
#include "installer/ui/view_test_context.h"

namespace ovra::zenkard {
namespace {

using State = InstallationPropertiesDialogState;
using testing::HasWindow;
using testing::PostedEvents;
using testing::ViewTestContext;

// The limits start crossed, min above max, so the first matching vertex replaces both.
struct Span {
    float min = 1e9f;
    float max = -1e9f;
};

// Extent along x of the vertices of a colour inside the band of frame rows [top, bottom).
std::optional<Span> SpanOf(const ViewTestContext& context, ImU32 colour, float top, float bottom,
                           bool alongY = false) {
    Span span;
    bool any = false;
    for (const ImDrawVert& v : context.Vertices()) {
        // The colour must match exactly, alpha included: 0x4CFFFFFF and 0xFFFFFFFF count as two
        // different colours, which is how the dimmed and the lit texts are told apart.
        if (v.col != colour || v.pos.y < top || v.pos.y >= bottom) continue;
        // The band is cut by y in either mode; alongY changes just the axis that is measured.
        const float value = alongY ? v.pos.y : v.pos.x;
        span.min = std::min(span.min, value);
        span.max = std::max(span.max, value);
        any = true;
    }
    // An absent colour gives nullopt, so callers can tell it from a span of zero width.
    if (!any) return std::nullopt;
    return span;
}

// The feature list runs from y 225 to the progress region at 570.
constexpr float kFeatureTop = 40 + 185;
constexpr float kFeatureBottom = 40 + 530;

TEST(InstallProgressPageTest, OneFeatureIsLitAtATimeInListOrder) {
    const struct {
        float phase;
        int lit;
    } cases[] = {{0.1f, 0}, {0.26f, 1}, {0.6f, 2}, {0.8f, 3}, {1.0f, 3}};
    // Zero lies above the list's band, which begins at 225, so the first case passes the "further
    // down" check below.
    float previousTop = 0.0f;
    int previousLit = -1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phase);
        ViewTestContext context;
        context.state.page = State::Progress;
        context.state.progress = 10;
        // Slot 3 is the animation that DrawInstallProgressPage hands to the feature list.
        ui::AnimationState& animation = context.view->Animations()[3];
        animation.phase = c.phase;
        animation.running = false;  // stands still at the phase
        // The pointer is parked left of the content, which starts at x 40, so that no hover colour
        // gets into the measured vertices.
        ImGui::GetIO().MousePos = ImVec2(10, 690);
        context.Frames(3);
        const auto lit = SpanOf(context, 0xFFFFFFFF, kFeatureTop, kFeatureBottom, true);
        ASSERT_TRUE(lit);
        EXPECT_TRUE(SpanOf(context, 0x4CFFFFFF, kFeatureTop, kFeatureBottom, true));
        // Phases 0.8 and 1.0 light the same text, so its top must not move at all; a new index
        // must lie lower on the page.
        if (c.lit == previousLit) {
            EXPECT_EQ(lit->min, previousTop);
        } else {
            EXPECT_GT(lit->min, previousTop);
        }
        previousTop = lit->min;
        previousLit = c.lit;
    }
}

// Three frames of 1/60 s make 50 ms, which is about 0.017 of the 3000 ms cycle and just under the
// upper bound.
TEST(InstallProgressPageTest, AnimationAdvancesWhileTheListIsDrawn) {
    ViewTestContext context;
    context.state.page = State::Progress;
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    context.Frames(3);
    const float phase = context.view->Animations()[3].phase;
    EXPECT_GT(phase, 0.0f);
    EXPECT_LT(phase, 0.02f);  // a cycle lasts three seconds
}

// The fill is the percentage of 720: 50 gives 360. Values outside 0 to 100 are held at the ends,
// so -1 draws like 0 and 150 like 100.
TEST(InstallProgressPageTest, BarFillsItsShareOfTheTrack) {
    // The bar is 720 wide from x 40, in the band y 620 to 626.
    const struct {
        int32_t progress;
        // nullopt stands for a bar with no visible fill.
        std::optional<float> fillWidth;
    } cases[] = {{-1, std::nullopt}, {0, std::nullopt}, {50, 360.0f}, {100, 720.0f}, {150, 720.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.progress);
        ViewTestContext context;
        context.state.page = State::Progress;
        context.state.progress = c.progress;
        ImGui::GetIO().MousePos = ImVec2(10, 690);
        context.Frames(3);
        EXPECT_TRUE(HasWindow("ProgressBar"));
        EXPECT_FALSE(HasWindow("Finished"));
        // The band leaves some rows free above and below the bar, and the track is expected at
        // full width whatever the progress.
        const auto track = SpanOf(context, 0x26FFFFFF, 610, 640);
        ASSERT_TRUE(track);
        EXPECT_NEAR(track->max - track->min, 720.0f, 1.0f);
        const auto fill = SpanOf(context, 0xFF4378F4, 610, 640);
        if (!c.fillWidth) {
            // Either no fill vertices at all or a sliver of up to one pixel passes as empty.
            EXPECT_FALSE(fill && fill->max - fill->min > 1.0f);
        } else {
            ASSERT_TRUE(fill);
            EXPECT_NEAR(fill->min, 40.0f, 1.0f);
            EXPECT_NEAR(fill->max - fill->min, *c.fillWidth, 1.0f);
        }
    }
}

// Without success the "Finished" region is still opened but returns before its title and link, so
// the window exists in both cases. The finish button does not depend on success.
TEST(InstallProgressPageTest, FinishedPageShowsLinkAndButtonAfterSuccess) {
    const struct {
        bool success;
        bool title;
    } cases[] = {{true, true}, {false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.success);
        ViewTestContext context;
        context.state.page = State::Finished;
        context.state.success = c.success;
        ImGui::GetIO().MousePos = ImVec2(10, 690);
        context.Frames(3);
        EXPECT_TRUE(HasWindow("Finished"));
        EXPECT_FALSE(HasWindow("ProgressBar"));
        // The title itself is not looked for: the link is drawn straight after it in the same
        // branch and stands for both.
        EXPECT_EQ(HasWindow("WhatToRead"), c.title);
        // The idle link, in its row below the title.
        EXPECT_EQ(SpanOf(context, 0xFFB6AA9E, 40 + 584, 40 + 608).has_value(), c.title);
        EXPECT_TRUE(context.Drew(0xFF4378F4));  // the finish button's ring
    }
}

// The first point is the button's centre: 563 + 98 across and 574 + 24 down. The last one lies in
// the link's own row but far to its right, which shows that the clickable area ends with the link
// and does not span the region.
TEST(InstallProgressPageTest, FinishedPageButtonsPostTheirEvents) {
    // The finish button: 197 x 48 from (40 + 532 - 9, 40 + 534). The link's text from
    // (40 + 22, 40 + 543 + 41 + 1).
    const struct {
        const char* name;
        ImVec2 at;
        int finish;
        int whatRead;
    } cases[] = {
        {"finish button", {40 + 523 + 98, 40 + 534 + 24}, 1, 0},
        {"link icon", {40 + 6, 40 + 584 + 8}, 0, 1},
        {"link text", {40 + 60, 40 + 585 + 6}, 0, 1},
        {"beside the link", {40 + 300, 40 + 585 + 6}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ViewTestContext context;
        PostedEvents posted(context.bus);
        context.state.page = State::Finished;
        context.state.success = true;
        context.Click(c.at);
        // A click only queues its event, so the counts are read after the queue has been run.
        context.RunPostedEvents();
        EXPECT_EQ(posted.finish, c.finish);
        EXPECT_EQ(posted.whatRead, c.whatRead);
    }
}

// The page posts a redraw when the hover differs from the one it remembered, not on each hovered
// frame. Three frames over the icon therefore add one, and moving away adds one more.
TEST(InstallProgressPageTest, HoveringOneLinkPartLightsBothAndAsksForOneRedraw) {
    ViewTestContext context;
    PostedEvents posted(context.bus);
    context.state.page = State::Finished;
    context.state.success = true;
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(10, 690);
    context.Frames(3);
    context.RunPostedEvents();
    // Drops whatever the opening frames posted, so that the counts below belong to the pointer's
    // moves.
    posted.redraw = 0;
    const float linkTop = 40 + 584;
    const float linkBottom = linkTop + 24;
    ASSERT_TRUE(SpanOf(context, 0xFFB6AA9E, linkTop, linkBottom));

    io.MousePos = ImVec2(40 + 6, 40 + 584 + 8);  // the icon
    context.Frames(3);
    context.RunPostedEvents();
    EXPECT_EQ(posted.redraw, 1);
    // Both parts white: no idle grey left in the row.
    EXPECT_FALSE(SpanOf(context, 0xFFB6AA9E, linkTop, linkBottom));
    const auto lit = SpanOf(context, 0xFFFFFFFF, linkTop, linkBottom);
    ASSERT_TRUE(lit);
    // The text starts at x 62, so white reaching beyond 140 proves that the text is lit and not
    // just the icon under the pointer.
    EXPECT_GT(lit->max, 40 + 100.0f);

    io.MousePos = ImVec2(10, 690);
    context.Frames(3);
    context.RunPostedEvents();
    EXPECT_EQ(posted.redraw, 2);
    EXPECT_TRUE(SpanOf(context, 0xFFB6AA9E, linkTop, linkBottom));
}

}  // namespace
}  // namespace ovra::zenkard
