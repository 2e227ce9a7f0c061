// Where a window of a given size stands when it is centred in a monitor's work area.
#pragma once

#include <imgui.h>

namespace ovra::zenkard {

// workPos + (workSize - size) * pivot, component by component; pivot (0.5, 0.5) centres.
ImVec2 CentredPosition(ImVec2 workPos, ImVec2 workSize, ImVec2 size, ImVec2 pivot);

}  // namespace ovra::zenkard
