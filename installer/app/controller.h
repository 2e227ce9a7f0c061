// The interface of the controllers that a shell drives.
#pragma once

namespace ovra::zenkard {

class IController {
public:
    virtual ~IController() = default;
    // Once per frame in the window modes, on the main thread with the UI mutex held; never
    // in the console modes. Throws nothing.
    virtual void Draw() = 0;
};

}  // namespace ovra::zenkard
