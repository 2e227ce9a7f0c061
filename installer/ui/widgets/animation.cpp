/*
 * Advances a looping phase with ImGui's frame time and turns a time from 0 to 1 into a point on a
 * five-key path, whose quarters are straight lines between neighbouring keys.
 */
#include "installer/ui/widgets/animation.h"

#include <algorithm>

namespace ovra::zenkard::ui {

float AnimationState::Step(int64_t durationMs) {
    if (!running) return phase;
    constexpr float kLongestFrame = 1.0f / 60.0f;
    // With durationMs 60000 a full 1/60 s step adds 16.67 / 60000, about 0.00028, so a cycle takes
    // at least some 3600 frames.
    float p = phase + std::min(ImGui::GetIO().DeltaTime, kLongestFrame) * 1000.0f /
                          static_cast<float>(durationMs);
    phase = p;
    if (p >= 1.0f) {
        phase = 0.0f;
        p = 0.0f;
    }
    p = std::clamp(p, 0.0f, 1.0f);
    phase = p;
    return forward ? p : 1.0f - p;
}

namespace {

ImVec2 Lerp(ImVec2 a, ImVec2 b, float u) {
    return ImVec2((b.x - a.x) * u + a.x, (b.y - a.y) * u + a.y);
}

}  // namespace

ImVec2 KeyframeTrack::Sample(float t) const {
    if (0.0f <= t && t <= 0.25f) return Lerp(keys[0], keys[1], 4.0f * t);
    if (0.25f <= t && t <= 0.5f) return Lerp(keys[1], keys[2], 4.0f * (t - 0.25f));
    if (0.5f <= t && t <= 0.75f) return Lerp(keys[2], keys[3], 4.0f * (t - 0.5f));
    if (0.75f <= t && t <= 1.0f) return Lerp(keys[3], keys[4], 4.0f * (t - 0.75f));
    return ImVec2(0.0f, 0.0f);
}

// First and last keys are equal, so the wrap from 1 to 0 shows no jump.
const KeyframeTrack& BackgroundTrack() {
    static const KeyframeTrack track{60000,
                                     {ImVec2(0.2f, 0.2f), ImVec2(0.4f, 0.6f), ImVec2(0.8f, 0.8f),
                                      ImVec2(0.6f, 0.4f), ImVec2(0.2f, 0.2f)}};
    return track;
}

}  // namespace ovra::zenkard::ui
