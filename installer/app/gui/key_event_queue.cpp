#include "installer/app/gui/key_event_queue.h"

#include <GLFW/glfw3.h>

#include <algorithm>

namespace ovra::zenkard {

std::vector<KeyEvent> KeyEventQueue::TakeFrame() {
    std::vector<KeyEvent> frame;
    std::vector<int> changed;
    while (!events_.empty()) {
        const KeyEvent& event = events_.front();
        // A repeat changes no state; an unknown key has no state ImGui keeps.
        const bool changes = event.action != GLFW_REPEAT && event.key >= 0;
        if (changes) {
            if (std::find(changed.begin(), changed.end(), event.key) != changed.end()) break;
            changed.push_back(event.key);
        }
        frame.push_back(event);
        events_.pop_front();
    }
    return frame;
}

}  // namespace ovra::zenkard
