/*
 * Works out where a window's top left corner goes within a monitor's work area.
 */
#include "installer/app/gui/centred_position.h"

namespace ovra::zenkard {

ImVec2 CentredPosition(ImVec2 workPos, ImVec2 workSize, ImVec2 size, ImVec2 pivot) {
    // A window 600 wide in an area 1920 wide starting at 0, with pivot 0.5, lands at x = 660.
    return ImVec2(workPos.x + (workSize.x - size.x) * pivot.x,
                  workPos.y + (workSize.y - size.y) * pivot.y);
}

}  // namespace ovra::zenkard
