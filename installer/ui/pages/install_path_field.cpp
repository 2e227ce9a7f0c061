/*
 * Draws the installation path as an editable text line over the caller's buffer, with a fully
 * transparent frame so that only the text shows.
 */
#include <imgui.h>

#include "installer/ui/pages/preferences_page_parts.h"
#include "installer/ui/widgets/alignable_input_text.h"

namespace ovra::zenkard::pages {

// commit is bound both to Enter and to the field's deactivation, so it must bear being run more
// than once for the same text.
void DrawInstallPathField(char* pathBuffer, size_t capacity, const std::function<void()>& commit) {
    ui::ConfigView options{ui::Name{"##InstallPathInputField"},
                           ui::Size{ImVec2(473.0f, 27.0f)},
                           ui::Pos{ImVec2(0.0f, 2.75f)},
                           kPathFont,
                           ui::Color<ImGuiCol_Text>{0x99FFFFFF},
                           ui::Color<ImGuiCol_FrameBg>{0x00000000},
                           ui::InputText::Buffer{capacity, pathBuffer},
                           ui::OnEnterPressed{commit},
                           ui::OnDeactivated{commit}};
    xqui::AlignableInputText::Draw(options, ui::EmptyCallable{});
}

}  // namespace ovra::zenkard::pages
