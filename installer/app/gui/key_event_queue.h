// Holds the window system's key events until ImGui has seen each. This ImGui samples the
// key state once a frame, so a key pressed and released between two frames would never be
// seen down: a frame takes the events in order, up to the first one for a key whose state
// the frame already changed; that one and those after it wait for the next frame.
#pragma once

#include <cstddef>
#include <deque>
#include <vector>

namespace ovra::zenkard {

// A key event as GLFW reports it.
struct KeyEvent {
    int key;
    int scancode;
    int action;  // GLFW_PRESS, GLFW_RELEASE or GLFW_REPEAT
    int mods;

    friend bool operator==(const KeyEvent&, const KeyEvent&) = default;
};

class KeyEventQueue {
public:
    void Push(const KeyEvent& event) { events_.push_back(event); }
    // The events for the next frame, in the order they came.
    std::vector<KeyEvent> TakeFrame();
    std::size_t Size() const { return events_.size(); }

private:
    std::deque<KeyEvent> events_;
};

}  // namespace ovra::zenkard
