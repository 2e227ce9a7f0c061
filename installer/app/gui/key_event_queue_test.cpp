/*
 * Pushes one mixed run of key events and checks how TakeFrame splits it over successive frames
 * until the queue is empty.
 */
#include "installer/app/gui/key_event_queue.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

namespace ovra::zenkard {
namespace {

// The scancode and modifiers stay 0, as the split depends only on key and action.
KeyEvent Key(int key, int action) { return {key, 0, action, 0}; }

TEST(KeyEventQueueTest, AFrameChangesEachKeyAtMostOnce) {
    KeyEventQueue queue;
    const KeyEvent enterDown = Key(GLFW_KEY_ENTER, GLFW_PRESS);
    const KeyEvent enterUp = Key(GLFW_KEY_ENTER, GLFW_RELEASE);
    const KeyEvent shiftDown = Key(GLFW_KEY_LEFT_SHIFT, GLFW_PRESS);
    const KeyEvent shiftUp = Key(GLFW_KEY_LEFT_SHIFT, GLFW_RELEASE);
    const KeyEvent tabDown = Key(GLFW_KEY_TAB, GLFW_PRESS);
    const KeyEvent tabRepeat = Key(GLFW_KEY_TAB, GLFW_REPEAT);
    const KeyEvent unknown = Key(GLFW_KEY_UNKNOWN, GLFW_PRESS);
    // Two quick Enters between two frames, a Shift held over a Tab with its repeat, and
    // keys GLFW cannot name.
    for (const KeyEvent& e : {shiftDown, tabDown, tabRepeat, unknown, unknown, enterDown, enterUp,
                              enterDown, enterUp, Key(GLFW_KEY_TAB, GLFW_RELEASE), shiftUp}) {
        queue.Push(e);
    }
    // Stops before enterUp, because Enter already went down in this frame. The repeat does not
    // count as a second Tab change, nor do the two unknown keys clash, their code being negative.
    EXPECT_EQ(queue.TakeFrame(),
              (std::vector<KeyEvent>{shiftDown, tabDown, tabRepeat, unknown, unknown, enterDown}));
    // The next event is Enter again, so this frame holds only one.
    EXPECT_EQ(queue.TakeFrame(), (std::vector<KeyEvent>{enterUp}));
    EXPECT_EQ(queue.TakeFrame(), (std::vector<KeyEvent>{enterDown}));
    // Three different keys change once each, so all fit; 6 + 1 + 1 + 3 makes the 11 events pushed.
    EXPECT_EQ(queue.TakeFrame(),
              (std::vector<KeyEvent>{enterUp, Key(GLFW_KEY_TAB, GLFW_RELEASE), shiftUp}));
    EXPECT_EQ(queue.Size(), 0u);
    EXPECT_TRUE(queue.TakeFrame().empty());
}

}  // namespace
}  // namespace ovra::zenkard
