// The progress page and, after a successful installation, the finished page: the cycling
// feature list on both; the title and progress bar while installing; the title, reading
// link and finish button once done.
#include <imgui_internal.h>

#include "installer/app/events.h"
#include "installer/ui/installation_properties_dialog_view.h"
#include "installer/ui/pages/page_font_family.h"
#include "installer/ui/widgets/button_scope.h"
#include "installer/ui/widgets/page_region.h"
#include "installer/ui/widgets/text_label.h"

namespace ovra::zenkard {

namespace {

constexpr int64_t kFeatureCycleMs = 3000;

constexpr const char* kFeatures[] = {"Работает с Windows, Mac и другими", "Помощь всегда под рукой",
                                     "Быстрое и безопасное соединение", "История всех просмотров"};

void DrawFeatureTexts(ui::AnimationState& animation) {
    const float v = animation.Step(kFeatureCycleMs);
    // 3.999 rather than 4 keeps the end of the cycle on the last text.
    const int highlighted = static_cast<int>(v * 3.999f);
    for (int i = 0; i < 4; ++i) {
        ui::ConfigView text{ui::Label{kFeatures[i]},
                            ui::Color<ImGuiCol_Text>{i == highlighted ? 0xFFFFFFFFu : 0x4CFFFFFFu}};
        ui::TextLabel::Draw(text);
    }
}

void DrawFeatureList(ui::AnimationState& animation) {
    ui::ConfigView options{ui::ItemSpacing{ImVec2(0, 22)},
                           ui::Font{kPageFontFamily, 28, 300, 1.0f}};
    ui::ButtonScope scope(options);
    ui::PageRegion("FeatureList", ImVec2(0, 185), ImVec2(0, 0),
                   [&] { DrawFeatureTexts(animation); });
}

void DrawProgressBar(int32_t percent) {
    ui::ConfigView options{ui::Color<ImGuiCol_FrameBg>{0x26FFFFFF},
                           ui::Color<ImGuiCol_PlotHistogram>{0xFF4378F4}, ui::Pos{ImVec2(0, 50)}};
    ui::ButtonScope scope(options);
    // ImGui keeps the fraction within [0, 1]: the -1 before the first report is empty.
    ui::LayoutItem(
        [&] { ImGui::ProgressBar(static_cast<float>(percent) / 100.0f, ImVec2(720, 6), ""); });
}

// After a cancel the installation under way still ends before the window does.
void DrawProgressRegion(int32_t percent, bool finishing) {
    ui::PageRegion("ProgressBar", ImVec2(0, 530), ImVec2(720, 56), [&] {
        const char* label =
            finishing ? "Прерываем установку: завершаем начатое..." : "Устанавливаем...";
        ui::ConfigView title{ui::Label{label}, ui::Font{kPageFontFamily, 14, 300, 1.0f},
                             ui::Pos{ImVec2(0, 19)}};
        ui::TextLabel::Draw(title);
        DrawProgressBar(percent);
    });
}

}  // namespace

void InstallationPropertiesDialogView::DrawInstallProgressPage() {
    DrawFeatureList(animations_[3]);
    const bool finished = state_->page == InstallationPropertiesDialogState::Finished;
    bool pageHover = false;
    if (finished) {
        ui::PageRegion("Finished", ImVec2(0, 543), ImVec2(495, 161), [&] {
            if (!state_->success) return;
            ui::ConfigView title{ui::Label{"Все готово!"},
                                 ui::Font{kPageFontFamily, 20, 300, 1.0f}};
            ui::TextLabel::Draw(title);
            DrawReadingLink(pageHover);
        });
    } else {
        DrawProgressRegion(state_->progress, state_->finishing);
    }
    ui::PageRegion("FinishButton", ImVec2(532, 534), ImVec2(0, 0), [&] {
        if (finished) DrawFinishButton();
    });
    // The link's colours follow the hover of either part: draw again at once when it changes.
    if (pageHover != readingLinkHover_) {
        readingLinkHover_ = pageHover;
        queuer_.Emit<Events::System::RedrawUiEvent>();
    }
}

}  // namespace ovra::zenkard
