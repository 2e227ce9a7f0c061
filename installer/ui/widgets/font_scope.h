// Font lookup for widgets: the frame pushes the loaded font table, a widget's ui::Font
// option finds its ImFont in the table on top.
//
//   FontTableStack::Push(context.GetFonts());
//   ui::FontScope font(ui::Font{"Maison Neue", 14, 400, 1.0f});
//   ...
//   if (font.Pushed()) ImGui::PopFont();
#pragma once

#include <list>
#include <vector>

#include "installer/app/gui/ui_font.h"

namespace ovra::zenkard::ui {

using FontTable = std::vector<LoadedFont>;

// The font tables in force, the top one last; main thread only; empty between frames.
class FontTableStack {
public:
    static void Push(const FontTable& table);
    static void Pop();
    // Null while the stack is empty.
    static const FontTable* Top();

private:
    static std::list<FontTable>& Tables();
};

// Finds the first entry of the top table with the descriptor's family, size and weight (the
// scale is not compared) and pushes its ImFont. Nothing is pushed when there is none, the
// entry's font is null or no table is on the stack. The owner pops when Pushed().
class FontScope {
public:
    explicit FontScope(const Font& font);
    bool Pushed() const { return pushed_; }
    ImFont* Found() const { return found_; }

private:
    Font font_;
    ImFont* found_ = nullptr;
    bool pushed_ = false;
};

}  // namespace ovra::zenkard::ui
