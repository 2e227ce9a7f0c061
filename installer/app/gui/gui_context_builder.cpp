/*
 * Narrows its own copy of the candidate list filter by filter, then tries what is left from front
 * to back. The filters only remove entries, so the caller's order stays the order of preference.
 * Forced types and the GPU check act independently: forcing hardware rendering where the GPU
 * record lists no GPU leaves nothing to try, and the result is null.
 */
#include "installer/app/gui/gui_context_builder.h"

#include <algorithm>

#include "installer/app/log_lines.h"

namespace ovra::zenkard {
namespace {

template <class Predicate>
void DropIf(std::vector<GUIContextBackend>& candidates, Predicate drop) {
    // remove_if moves the survivors forward in their old relative order; erase then cuts off the
    // leftover tail.
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(), drop), candidates.end());
}

// The first GPU record's adapters; none when the storage holds no GPU record at all, so
// that missing information disables nothing.
const informers::GPUInfoData* FindGpuInfo(const informers::InfoDataStorage& info) {
    for (const auto& record : info) {
        // The records are of mixed types, so the cast does the selecting: it gives null for a
        // record of another kind.
        if (const auto* gpu = dynamic_cast<const informers::GPUInfoData*>(record.get())) {
            return gpu;
        }
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<GUIContext> GuiContextBuilder::Create(
    const std::vector<GUIContextBackend>& candidates) const {
    std::vector<GUIContextBackend> kept = candidates;

    if (configuration_->forcedRenderingType) {
        const int32_t forced = *configuration_->forcedRenderingType;
        ZK_LOG_INFO(L"Forced backends with rendering type: %1%", forced);
        // Compared as integers, so a forced number that matches no enumerator drops every
        // candidate.
        DropIf(kept, [forced](const GUIContextBackend& b) {
            return static_cast<int32_t>(b.rendering) != forced;
        });
    }
    if (configuration_->forcedWindowBackendType) {
        const int32_t forced = *configuration_->forcedWindowBackendType;
        ZK_LOG_INFO(L"Forced backends with window backend type: %1%", forced);
        DropIf(kept, [forced](const GUIContextBackend& b) {
            return static_cast<int32_t>(b.window) != forced;
        });
    } else {
        // The null back-ends draw nowhere: only a caller that forces them gets them.
        DropIf(kept,
               [](const GUIContextBackend& b) { return b.window == WindowBackendType::Null; });
    }

    const informers::GPUInfoData* gpu = FindGpuInfo(*info_);
    if (gpu != nullptr && gpu->gpus.empty()) {
        ZK_LOG_INFO(L"GPUs not found, hardware rendering type will be disabled");
        DropIf(kept,
               [](const GUIContextBackend& b) { return b.rendering == RenderingType::Hardware; });
    }

    for (const GUIContextBackend& backend : kept) {
        // A back-end that cannot start gives null here, and the loop moves on to the next one.
        if (std::unique_ptr<GUIContext> context =
                CreateGUIContext(*info_, *configuration_, backend, *steps_)) {
            return context;
        }
    }
    return nullptr;
}

}  // namespace ovra::zenkard
