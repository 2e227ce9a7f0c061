// Keeps the frame loop from drawing faster than the display shows: where the buffer swap
// does not wait for the screen (no vertical sync, a software renderer), the loop sleeps out
// the rest of each frame.
#pragma once

#include <chrono>
#include <cstdint>

namespace ovra::zenkard {

class FramePacer {
public:
    using Clock = std::chrono::steady_clock;

    // The display's refresh rate in Hz; 60 when it is unknown (0 or less).
    explicit FramePacer(int32_t refreshRate);

    Clock::duration Period() const { return period_; }
    // What is left at `now` of the frame that started at `frameStart`; zero once it is over.
    Clock::duration Remaining(Clock::time_point frameStart, Clock::time_point now) const;
    // Sleeps until the frame that started at `frameStart` is over.
    void SleepOutFrame(Clock::time_point frameStart) const;

private:
    Clock::duration period_;
};

}  // namespace ovra::zenkard
