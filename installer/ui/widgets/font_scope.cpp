/*
 * Keeps a stack of font tables and looks a requested font up in the top one, pushing the match to
 * ImGui and leaving the pop to the caller.
 */
#include "installer/ui/widgets/font_scope.h"

namespace ovra::zenkard::ui {

std::list<FontTable>& FontTableStack::Tables() {
    static std::list<FontTable> tables;
    return tables;
}

// Stores a copy of the table; being a list, later pushes leave pointers from Top valid.
void FontTableStack::Push(const FontTable& table) { Tables().emplace_back(table); }

void FontTableStack::Pop() {
    if (!Tables().empty()) Tables().pop_back();
}

const FontTable* FontTableStack::Top() { return Tables().empty() ? nullptr : &Tables().back(); }

FontScope::FontScope(const Font& font) : font_(font) {
    const FontTable* table = FontTableStack::Top();
    if (table == nullptr) return;
    for (const LoadedFont& entry : *table) {
        if (entry.font.size == font.size && entry.font.weight == font.weight &&
            entry.font.family == font.family) {
            found_ = entry.imFont;
            // The first match ends the search even when its imFont is null.
            break;
        }
    }
    if (found_ != nullptr) {
        ImGui::PushFont(found_);
        pushed_ = true;
    }
}

}  // namespace ovra::zenkard::ui
