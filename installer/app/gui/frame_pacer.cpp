/*
 * Turns a refresh rate into a frame period and sleeps for whatever part of it a frame has not
 * used.
 */
#include "installer/app/gui/frame_pacer.h"

#include <thread>

namespace ovra::zenkard {

namespace {

constexpr int32_t kUnknownRefreshRate = 60;

}  // namespace

// Integer division drops the fraction: 60 Hz gives 16,666,666 ns. Replacing rates of 0 or less
// first also avoids a division by zero.
FramePacer::FramePacer(int32_t refreshRate)
    : period_(std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(
          1'000'000'000 / (refreshRate > 0 ? refreshRate : kUnknownRefreshRate)))) {}

FramePacer::Clock::duration FramePacer::Remaining(Clock::time_point frameStart,
                                                  Clock::time_point now) const {
    const Clock::duration elapsed = now - frameStart;
    // An overlong frame yields zero rather than a negative duration, and its excess is not carried
    // into the next frame.
    return elapsed < period_ ? period_ - elapsed : Clock::duration::zero();
}

void FramePacer::SleepOutFrame(Clock::time_point frameStart) const {
    const Clock::duration left = Remaining(frameStart, Clock::now());
    if (left > Clock::duration::zero()) std::this_thread::sleep_for(left);
}

}  // namespace ovra::zenkard
