/*
 * Checks the remaining time of a frame as plain arithmetic for known, unknown and overrun cases,
 * without sleeping or reading a clock.
 */
#include "installer/app/gui/frame_pacer.h"

#include <gtest/gtest.h>

namespace ovra::zenkard {
namespace {

using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

TEST(FramePacerTest, LeavesTheRestOfAFrameOfTheDisplaysRate) {
    struct Case {
        int32_t refreshRate;
        nanoseconds elapsed;
        nanoseconds remaining;
    };
    // A fixed time point stands in for the clock, so the results do not depend on how fast the
    // test runs.
    const FramePacer::Clock::time_point start{};
    // At 60 Hz, 16,666,666 ns less 12,000,000 leaves 4,666,666; at 144 Hz the period is 6,944,444
    // ns. The comparison is exact, so it counts on a clock that ticks in nanoseconds.
    for (const Case& c : {
             // An unknown rate counts as 60 Hz.
             Case{0, milliseconds(0), nanoseconds(16'666'666)},
             Case{-1, milliseconds(12), nanoseconds(4'666'666)},
             Case{60, milliseconds(12), nanoseconds(4'666'666)},
             Case{144, milliseconds(2), nanoseconds(6'944'444 - 2'000'000)},
             // A frame that took longer than the display's is not slowed further.
             Case{60, milliseconds(17), nanoseconds(0)},
             Case{60, milliseconds(400), nanoseconds(0)},
         }) {
        const FramePacer pacer(c.refreshRate);
        EXPECT_EQ(pacer.Remaining(start, start + c.elapsed), c.remaining)
            << c.refreshRate << " Hz after " << c.elapsed.count() << " ns";
    }
}

}  // namespace
}  // namespace ovra::zenkard
