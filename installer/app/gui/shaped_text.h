// UI text drawn and measured with HarfBuzz advances (kerning applied) in place of ImGui's
// advance table; glyph images, line height and line breaks stay ImGui's.
//
//   ImVec2 size = CalcShapedTextSize(font, font->FontSize, FLT_MAX, 0.0f, text);
//   RenderShapedText(ImGui::GetWindowDrawList(), font, font->FontSize, pos, colour, text);
#pragma once

#include <imgui.h>

#include <cfloat>

namespace ovra::zenkard {

// ImFont::CalcTextSizeA with shaped advances: size in pixels, maxWidth stops before the
// character that would reach it (reported through remaining), wrapWidth > 0 wraps where
// ImGui's unshaped advances break. A font without a HarfBuzz font measures zero wide.
ImVec2 CalcShapedTextSize(const ImFont* font, float size, float maxWidth, float wrapWidth,
                          const char* textBegin, const char* textEnd = nullptr,
                          const char** remaining = nullptr);

// Draws the text from pos (top left) with shaped advances; a glyph whose shaped advance is
// 0 (or a font without a HarfBuzz font) moves the pen by ImGui's own advance. Newlines
// start a new line. A glyph whose image starts at or right of clipRight is left out; the
// one that crosses it is drawn whole (no fine clipping); otherwise clipping is the draw
// list's.
void RenderShapedText(ImDrawList* drawList, const ImFont* font, float size, ImVec2 pos,
                      ImU32 colour, const char* textBegin, const char* textEnd = nullptr,
                      float clipRight = FLT_MAX);

}  // namespace ovra::zenkard
