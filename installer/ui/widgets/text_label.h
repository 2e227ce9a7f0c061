// A line of text at a position; text wider than the space left in the window is cut after
// the glyph that crosses the edge and followed by "...". A label that is one icon the font
// lacks shows the icon's shape (icon_glyph.h).
//
//   ui::ConfigView options{ui::Label{path}, ui::Font{"Maison Neue", 14, 400, 4.0f / 3},
//                          ui::Color<0>{0xFFFFFFFF}, ui::Pos{{0, 40}}};
//   ui::TextLabel::Draw(options);
#pragma once

#include <imgui.h>

#include <functional>

#include "installer/ui/widgets/null_button.h"
#include "installer/ui/widgets/text_button.h"

namespace ovra::zenkard::ui {

struct TextLabel {
    // Told of each label drawn shortened: its text, its width and the space it had. Checks
    // that fixed texts show whole use it; main thread, empty by default.
    using ShortenedObserver = std::function<void(const char* text, float width, float space)>;
    static void SetShortenedObserver(ShortenedObserver observer);
    static void NoteShortened(const char* text, float width, float space);

    // Draws the text in the box from the window's content start plus offset, up to the
    // glyph that crosses the box's right edge, which is drawn whole; when it does not fit,
    // the suffix follows at spacing right of the box. Current font, no wrapping.
    static void RenderLabel(ImVec2 offset, ImVec2 clipBox, ImU32 colour, const char* text,
                            float wrapWidth, bool fits, float spacing, const char* suffix);

    // Text colour: ImGui's text colour (a Color<0> option applies), with the style's alpha.
    // An empty text adds no item.
    template <class Config>
    static void Draw(Config& options) {
        ButtonScope scope(options);
        LayoutItem([&] {
            const char* label = options.template Get<Label>().text;
            // An empty text shows nothing and has no id of its own to give an item.
            if (*label == '\0') return;
            const ImVec2 avail = ImGui::GetContentRegionAvail();
            const ImVec2 text = CalcLabelSize(label, true);
            const ImVec2 size(ImMin(avail.x, text.x), text.y);
            const bool fits = avail.x >= text.x;
            if (!fits) NoteShortened(label, text.x, avail.x);
            const ImVec2 position =
                kHas<Pos, Config>
                    ? ValueOr<Pos>(options, Pos{}).value
                    : detail::AlignedPosition(ValueOr<Align>(options, Align{}).value, size);
            const float spacing = CalcLabelSize("  ", false).x;
            const char* suffix = "...";
            const float clipWidth =
                fits ? size.x : size.x - (CalcLabelSize(suffix, false).x + spacing);
            const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text, 1.0f);
            auto item =
                With(Without<Pos, Align, Margin, Indent>(options), Pos{position}, Size{size});
            NullButton::Draw(item, [&] {
                RenderLabel(position, ImVec2(clipWidth, size.y), colour, label, 0.0f, fits, spacing,
                            suffix);
            });
        });
    }
};

}  // namespace ovra::zenkard::ui
