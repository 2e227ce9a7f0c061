/*
 * Measures and draws UTF-8 text by walking it character by character beside a HarfBuzz run shaped
 * once from the whole text. Both walks step the run's cursor by one for every character they pass,
 * including newlines, carriage returns and blanks dropped at a wrap; if a step were missed, later
 * characters would take their neighbours' advances. The run's advances are scaled from the font's
 * own size to the requested one.
 */
#include "installer/app/gui/shaped_text.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cstring>

#include "installer/app/gui/hb_font_map.h"
#include "installer/app/gui/hb_shaped_run.h"

namespace ovra::zenkard {
namespace {

// The next character of the text, or 0 at an invalid sequence; moves s past it.
unsigned int NextChar(const char*& s, const char* end) {
    unsigned int c = static_cast<unsigned char>(*s);
    if (c < 0x80) {
        s += 1;
    } else {
        // A Cyrillic letter takes two bytes, so s moves by 2 here while the run's cursor later
        // moves by 1.
        s += ImTextCharFromUtf8(&c, s, end);
    }
    return c;
}

// Skips the blanks and at most one newline that ImGui drops at a wrap point; the run's
// cursor moves past them too.
const char* SkipWrapBlanks(const char* s, const char* end, HbShapedRun& run) {
    while (s < end) {
        const char c = *s;
        if (ImCharIsBlankA(c)) {
            ++s;
            run.Advance(1);
        } else if (c == '\n') {
            ++s;
            run.Advance(1);
            break;
        } else {
            break;
        }
    }
    return s;
}

}  // namespace

ImVec2 CalcShapedTextSize(const ImFont* font, float size, float maxWidth, float wrapWidth,
                          const char* textBegin, const char* textEnd, const char** remaining) {
    if (textEnd == nullptr) textEnd = textBegin + std::strlen(textBegin);
    const float lineHeight = size;
    const float scale = size / font->FontSize;
    HbShapedRun run(HbFontMapInstance(), font);
    run.Shape(textBegin, textEnd);

    ImVec2 textSize(0, 0);
    float lineWidth = 0.0f;
    const bool wordWrap = wrapWidth > 0.0f;
    const char* wrapEnd = nullptr;
    const char* s = textBegin;
    while (s < textEnd) {
        if (wordWrap) {
            if (wrapEnd == nullptr) {
                wrapEnd = font->CalcWordWrapPositionA(scale, s, textEnd, wrapWidth - lineWidth);
                // One byte is enough even for a longer character: the next pass finds s beyond
                // wrapEnd and breaks the line. Without this step, a width too small for the
                // character would loop forever.
                if (wrapEnd == s) ++wrapEnd;  // at least one character per line
            }
            if (s >= wrapEnd) {
                textSize.x = std::max(textSize.x, lineWidth);
                textSize.y += lineHeight;
                lineWidth = 0.0f;
                wrapEnd = nullptr;
                s = SkipWrapBlanks(s, textEnd, run);
                continue;
            }
        }
        const char* previous = s;
        const unsigned int c = NextChar(s, textEnd);
        if (c == 0) break;
        // wrapEnd survives a newline because ImGui's search already carries on past newlines with
        // a fresh line width.
        if (c == '\n') {
            run.Advance(1);
            textSize.x = std::max(textSize.x, lineWidth);
            textSize.y += lineHeight;
            lineWidth = 0.0f;
            continue;
        }
        if (c == '\r') {
            // HarfBuzz gives it a glyph like any other character.
            run.Advance(1);
            continue;
        }
        const float charWidth = run.XAdvance() * scale;
        // Reaching the maximum counts as too wide: three 10-pixel characters against 30 stop at
        // 20. s goes back to the refused character so that remaining points at it.
        if (lineWidth + charWidth >= maxWidth) {
            s = previous;
            break;
        }
        run.Advance(1);
        lineWidth += charWidth;
    }
    textSize.x = std::max(textSize.x, lineWidth);
    // An unfinished last line counts, and empty text is one line high; "a\n" stays at one line
    // since nothing follows the newline.
    if (lineWidth > 0 || textSize.y == 0.0f) textSize.y += lineHeight;
    if (remaining != nullptr) *remaining = s;
    return textSize;
}

void RenderShapedText(ImDrawList* drawList, const ImFont* font, float size, ImVec2 pos,
                      ImU32 colour, const char* textBegin, const char* textEnd, float clipRight) {
    if (textEnd == nullptr) textEnd = textBegin + std::strlen(textBegin);
    if (textBegin == textEnd) return;
    const float scale = size / font->FontSize;
    const float lineHeight = font->FontSize * scale;
    HbShapedRun run(HbFontMapInstance(), font);
    run.Shape(textBegin, textEnd);

    // Glyph quads sit on whole pixels, as ImGui places them.
    float x = IM_FLOOR(pos.x);
    float y = IM_FLOOR(pos.y);
    const float lineStart = x;
    const char* s = textBegin;
    while (s < textEnd) {
        const unsigned int c = NextChar(s, textEnd);
        if (c == 0) break;
        if (c == '\n') {
            run.Advance(1);
            x = lineStart;
            y += lineHeight;
            continue;
        }
        if (c == '\r') {
            run.Advance(1);
            continue;
        }
        const ImFontGlyph* glyph = font->FindGlyph(static_cast<ImWchar>(c));
        float advance = run.XAdvance() * scale;
        if (advance == 0.0f && glyph != nullptr) advance = glyph->AdvanceX * scale;
        // A glyph past clipRight is skipped but the walk goes on, since a newline brings the pen
        // back to lineStart.
        if (glyph != nullptr && glyph->Visible && c != ' ' && c != '\t' &&
            x + glyph->X0 * scale < clipRight) {
            font->RenderChar(drawList, size, ImVec2(x, y), colour, static_cast<ImWchar>(c));
        }
        run.Advance(1);
        // x keeps its fraction, so placing one glyph on a whole pixel does not shift the ones
        // after it.
        x += advance;
    }
}

}  // namespace ovra::zenkard
