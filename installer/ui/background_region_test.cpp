/*
 * Follows the glow from its pixels to the vertices that reach the screen. The image, the animation
 * clock and the keyframe track are first checked alone, with values worked out by hand; the last
 * test then sets the clock just short of a key, draws one frame of the real view and compares the
 * texture coordinates with that key. The clock tests need an ImGui context because the step length
 * comes from ImGui's IO, while the track is a pure function of time.
 */
#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <limits>

#include "installer/ui/glow_image.h"
#include "installer/ui/view_test_context.h"
#include "installer/ui/widgets/animation.h"

namespace ovra::zenkard {
namespace {

// The alphas pin the truncation too: (500, 1) is 499 from the centre, which leaves 0.002 * 255 =
// 0.51 and so 0.
TEST(GlowImageTest, OpacityFallsFromTheCentreToTheRim) {
    const Image image = MakeGlowImage();
    ASSERT_EQ(image.width, 1000u);
    ASSERT_EQ(image.height, 1000u);
    ASSERT_EQ(image.format, ImageFormat::RGBA);
    const struct {
        uint32_t row;
        uint32_t column;
        uint8_t alpha;
    } cases[] = {{500, 500, 255}, {500, 0, 0},   {0, 500, 0},     {0, 0, 0},   {0, 999, 0},
                 {999, 0, 0},     {999, 999, 0}, {500, 250, 127}, {500, 1, 0}, {500, 999, 0}};
    for (const auto& c : cases) {
        // A row is 1000 pixels of 4 bytes, hence the stride of 4000.
        const uint8_t* pixel = image.pixels.get() + c.row * 4000 + c.column * 4;
        EXPECT_EQ(pixel[0], 255);
        EXPECT_EQ(pixel[3], c.alpha) << c.row << "," << c.column;
    }
}

// ImGui's frame time is read from the current context.
class AnimationTest : public ::testing::Test {
protected:
    AnimationTest() : context_(ImGui::CreateContext()) {}
    ~AnimationTest() override { ImGui::DestroyContext(context_); }

private:
    ImGuiContext* context_;
};

TEST_F(AnimationTest, StepAdvancesByAtMostASixtiethOfASecond) {
    // One frame of 1/60 s as a share of the 60000 ms cycle: 16.67 / 60000, about 0.00028. The
    // phase runs from 0 to 1.
    constexpr float kFrame = (1.0f / 60.0f) * 1000.0f / 60000.0f;
    const struct {
        const char* name;
        ui::AnimationState state;
        float deltaTime;
        float phaseAfter;
        float sampledAt;
    } cases[] = {
        {"a frame of 1/60 s", {0.0f, true, true}, 1.0f / 60.0f, kFrame, kFrame},
        {"a stalled frame counts as 1/60 s", {0.0f, true, true}, 0.5f, kFrame, kFrame},
        {"backwards", {0.5f, false, true}, 1.0f / 60.0f, 0.5f + kFrame, 0.5f - kFrame},
        {"frozen", {0.3f, false, false}, 1.0f / 60.0f, 0.3f, 0.3f},
        {"restart at the end", {0.99999f, true, true}, 1.0f / 60.0f, 0.0f, 0.0f},
        {"restart backwards", {0.99999f, false, true}, 1.0f / 60.0f, 0.0f, 1.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImGui::GetIO().DeltaTime = c.deltaTime;
        ui::AnimationState state = c.state;
        const float t = state.Step(60000);
        EXPECT_NEAR(state.phase, c.phaseAfter, 1e-6f);
        EXPECT_NEAR(t, c.sampledAt, 1e-6f);
    }
}

TEST(KeyframeTrackTest, SampleInterpolatesBetweenTheKeys) {
    const ui::KeyframeTrack& track = ui::BackgroundTrack();
    EXPECT_EQ(track.durationMs, 60000);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float t;
        ImVec2 expected;
    } cases[] = {{0.0f, {0.2f, 0.2f}}, {0.125f, {0.3f, 0.4f}}, {0.25f, {0.4f, 0.6f}},
                 {0.5f, {0.8f, 0.8f}}, {0.75f, {0.6f, 0.4f}},  {1.0f, {0.2f, 0.2f}},
                 {-0.1f, {0, 0}},      {1.1f, {0, 0}},         {nan, {0, 0}}};
    for (const auto& c : cases) {
        const ImVec2 k = track.Sample(c.t);
        EXPECT_NEAR(k.x, c.expected.x, 1e-6f) << c.t;
        EXPECT_NEAR(k.y, c.expected.y, 1e-6f) << c.t;
    }
}

TEST(BackgroundRegionTest, GlowCentreFollowsTheTrackAndStaysRound) {
    // The state just before a quarter of the cycle: this frame samples K1 = (0.4, 0.6).
    constexpr float kFrame = (1.0f / 60.0f) * 1000.0f / 60000.0f;
    testing::ViewTestContext context;
    context.Frames(2);
    // Set after the warm-up frames, which would otherwise have moved the phase on from this value.
    context.view->Animations()[0] = ui::AnimationState{0.25f - kFrame, true, true};
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    context.Frame();
    bool found = false;
    for (const ImDrawVert& v : context.Vertices()) {
        // The glow's vertices are told from the rest by their tint, red 0x29, green 0x4E, blue
        // 0x71, packed with red in the low byte.
        if (v.col != 0xFF714E29) continue;
        found = true;
        // Corners of the 800 x 700 backdrop: u spans one unit, v 700 / 800 of one.
        const float u = v.pos.x < 400 ? 0.5f - 0.4f : 1.5f - 0.4f;
        // Top -0.1 and bottom 0.775. A bottom of 0.9 would mean v spans a full unit and the disc
        // is squashed.
        const float w = v.pos.y < 350 ? 0.5f - 0.6f : 0.5f - 0.6f + 700.0f / 800.0f;
        EXPECT_NEAR(v.uv.x, u, 1e-3f);
        EXPECT_NEAR(v.uv.y, w, 1e-3f);
    }
    // Without this the test would pass when no glow was drawn at all.
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace ovra::zenkard
