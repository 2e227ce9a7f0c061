/*
 * Draws up to two icon buttons in one child region aligned to a window corner. Both go through the
 * same helper, which differs only in glyph, size, placement and action, and which turns a missing
 * action into a disabled button.
 */
#include "installer/ui/form_top_controls.h"

#include "installer/ui/widgets/child_region.h"
#include "installer/ui/widgets/icon_glyph.h"
#include "installer/ui/widgets/layout_item.h"
#include "installer/ui/widgets/text_button.h"

namespace ovra::zenkard::ui {

namespace {

constexpr char kMinimiseGlyph[] = "\xEE\xAB\xA5";  // U+EAE5
constexpr char kCloseGlyph[] = "\xEE\x99\xAC";     // U+E66C

// A template because the two controls are placed by different types: Pos for a fixed offset, Align
// for a share of the region.
template <class Placement>
void DrawControl(const char* glyph, uint8_t fontSize, ImVec2 size, Placement placement,
                 const std::function<void()>& action) {
    using B = ButtonBehavior;
    // Colours are packed with alpha in the high byte: 0x00000000 leaves the background clear, and
    // 0x26FFFFFF is white at 38 / 255, about 15 percent.
    ConfigView options{ButtonStyle::ColorI<B, 0>{0x00000000},
                       ButtonStyle::TextColorI<B, 0>{0xFFB6AA9E},
                       ButtonStyle::TextColorI<B, 1>{0xFFFFFFFF},
                       ButtonStyle::TextColorI<B, 2>{0xFFCAB298},
                       ButtonStyle::TextColorI<ItemState, 1>{0xFF4378F4},
                       ButtonStyle::TextColorI<ItemState, 2>{0x26FFFFFF},
                       Font{"OVRA_ICONS", fontSize, 400, 1.0f},
                       Size{size},
                       placement,
                       Label{glyph},
                       action ? ItemState::Normal : ItemState::Disabled,
                       OnClick{action}};
    TextButton::Draw(options, EmptyCallable{});
}

}  // namespace

void FormTopControls::Draw(const Options& options) {
    LayoutItem([&] {
        AlignedChildRegion(options.name, options.size, 0, options.align, options.margin, [&] {
            // Neither placement depends on the other control, so hiding one does not shift the
            // other. In a region at (688, 40), minimise covers x 691 to 709 and close 736 to 760,
            // both centred on y 52.
            if (options.showMinimise) {
                DrawControl(kMinimiseGlyph, 18, ImVec2(18, 18), Pos{ImVec2(3, 3)},
                            options.minimise);
            }
            if (options.showClose) {
                DrawControl(kCloseGlyph, 24, ImVec2(24, 24), Align{ImVec2(1.0f, 0.5f)},
                            options.close);
            }
        });
    });
}

}  // namespace ovra::zenkard::ui
