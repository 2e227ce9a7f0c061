// The product logo in the window's top-left corner.
#include "installer/app/gui/graphics_device.h"
#include "installer/ui/embedded_pictures.h"
#include "installer/ui/installation_properties_dialog_view.h"
#include "installer/ui/widgets/child_region.h"
#include "installer/ui/widgets/image.h"
#include "installer/ui/widgets/layout_item.h"

namespace ovra::zenkard {

// The holder caches the texture between frames: a draw that finds it empty loads the picture,
// later ones reuse it, and a caller that resets it gets a new load on the next draw.
void InstallationPropertiesDialogView::DrawProductLogo(std::unique_ptr<Texture>& holder,
                                                       IGraphicsDevice& device, ImVec2 margin,
                                                       ImVec2 align, ImVec2 size,
                                                       const char* name) {
    ui::LayoutItem([&] {
        ui::AlignedChildRegion(name, size, 0, align, margin, [&] {
            // The logo has no double-click action.
            if (!holder) ui::LoadPngTexture(ProductLogoPng(), holder, device);
            // Fixed whatever the region's size: a region smaller than 155 x 30 cuts the logo off.
            ui::DrawImage("logo", holder, ImVec2(155, 30));
        });
    });
}

}  // namespace ovra::zenkard
