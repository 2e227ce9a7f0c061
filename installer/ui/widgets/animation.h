// Looping animations: a state advanced once per drawn frame and a five-key track sampled at
// the state's time.
//
//   float t = state.Step(60000);
//   ImVec2 centre = ui::BackgroundTrack().Sample(t);
#pragma once

#include <imgui.h>

#include <array>
#include <cstdint>

namespace ovra::zenkard::ui {

struct AnimationState {
    float phase = 0.0f;   // 0 to 1
    bool forward = true;  // false: sampled at 1 - phase
    bool running = true;  // false: frozen

    // Advances a running state by the frame's time, at most 1/60 s, over a cycle of
    // durationMs; restarts at 0 on reaching 1. Returns the time to sample at.
    float Step(int64_t durationMs);
};

// Keys at times 0, 0.25, 0.5, 0.75 and 1, linearly interpolated.
struct KeyframeTrack {
    int64_t durationMs = 0;
    std::array<ImVec2, 5> keys;

    // The value at t; (0, 0) outside [0, 1] and for not-a-number.
    ImVec2 Sample(float t) const;
};

// The glow's path over the backdrop, as fractions of its width: once a minute.
const KeyframeTrack& BackgroundTrack();

}  // namespace ovra::zenkard::ui
