// Every page and popup drawn into the real window with OpenGL 2 on an X server of the
// test's own, photographed with xwd into the build's artifacts and checked at the places
// where each shows its own marks.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "installer/app/event_system.h"
#include "installer/app/gui/glyph_ranges.h"
#include "installer/app/gui/gui_context.h"
#include "installer/app/installation_properties_dialog_controller.h"
#include "installer/app/task_queue.h"
#include "installer/platform/test_support.h"
#include "installer/ui/installation_properties_dialog_view.h"
#include "installer/ui/real_frame_window.h"
#include "installer/ui/widgets/label_text.h"
#include "installer/ui/widgets/text_label.h"
#include "installer/ui/xwd_screenshot.h"

namespace ovra::zenkard {
namespace {

using State = InstallationPropertiesDialogState;
using testing::Blue;
using testing::Count;
using testing::Green;
using testing::Red;
using testing::Screenshot;

bool Orange(uint32_t c) { return Red(c) > 200 && Green(c) > 90 && Green(c) < 150 && Blue(c) < 100; }
bool BrightWhite(uint32_t c) { return Red(c) > 230 && Green(c) > 230 && Blue(c) > 230; }

// Draws a few frames of a new view over the state as the window's next picture.
void DrawPicture(testing::RealFrameWindow& window, const std::function<void(State&)>& setUp) {
    window.NextPicture();
    GUIContext& gui = *window.Gui();
    EventSystem bus;
    task_queue::TaskQueueSystem queue;
    State state;
    setUp(state);
    InstallationPropertiesDialogView view(EventQueuer{&queue, &bus}, &gui, &state);
    // The feature list stands still so that the picture is the same on every run.
    view.Animations()[3].running = false;
    for (int frame = 0; frame < 8; ++frame) testing::DrawRealFrame(gui, [&] { view.Draw(); });
}

struct Box {
    uint32_t x0, y0, x1, y1;
};

// One X server and one window for the suite's pictures: the window's fonts are most of its
// cost, and every picture is drawn by an ImGui context of its own.
class PagesScreenshotTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        xvfb_ = std::make_unique<testing::XvfbServer>("800x700x24");
        if (xvfb_->Display().empty()) return;
        display_ = std::make_unique<testing::ScopedEnv>("DISPLAY", xvfb_->Display());
        window_ = std::make_unique<testing::RealFrameWindow>();
    }
    static void TearDownTestSuite() {
        window_.reset();
        display_.reset();
        xvfb_.reset();
    }
    void SetUp() override {
        if (xvfb_->Display().empty()) GTEST_SKIP() << "Xvfb cannot be started";
        ASSERT_NE(window_->Gui(), nullptr);
    }

    // The state's picture, dumped into the artifacts as <name>.xwd.
    static Screenshot Shoot(const std::string& name, const std::function<void(State&)>& setUp) {
        DrawPicture(*window_, setUp);
        return testing::DumpScreen(xvfb_->Display(),
                                   std::filesystem::path(OVRA_ARTIFACTS_DIR) / (name + ".xwd"));
    }

    static inline std::unique_ptr<testing::XvfbServer> xvfb_;
    static inline std::unique_ptr<testing::ScopedEnv> display_;
    static inline std::unique_ptr<testing::RealFrameWindow> window_;
};

TEST_F(PagesScreenshotTest, EveryPageAndPopupShowsItsMarks) {
    // Frame coordinates: the content region starts at (40, 40); popups are centred.
    const struct {
        const char* name;
        std::function<void(State&)> setUp;
        Box orange;  // a button's ring or the progress bar's fill
        Box white;   // texts
    } cases[] = {
        {"update_offer_page",
         [](State& s) {
             s.page = State::UpdateOffer;
             s.preferences_received = true;
             s.remote_version = {2, 1, 0, 7};
             s.local_version = {2, 0, 0, 3};
         },
         {572, 574, 760, 622},
         {40, 179, 544, 260}},
        {"failure_page",
         [](State& s) {
             s.page = State::Failure;
             s.error_texts = ErrorTexts{"Ошибка установки", "Не удалось получить данные",
                                        "Проверьте подключение к сети\nи попробуйте ещё раз"};
         },
         {41, 574, 229, 622},
         {40, 220, 551, 262}},
        {"progress_page",
         [](State& s) {
             s.page = State::Progress;
             s.progress = 50;
         },
         {40, 620, 400, 626},
         {40, 225, 700, 270}},
        {"finished_page",
         [](State& s) {
             s.page = State::Finished;
             s.success = true;
         },
         {563, 574, 760, 622},
         {40, 583, 300, 615}},
        {"path_issue_popup",
         [](State& s) { s.path_issue = 1; },
         {306, 382, 494, 430},
         {198, 278, 602, 340}},
        {"cancel_popup",
         [](State& s) {
             s.page = State::Progress;
             s.progress = 30;
             s.cancel_popup = true;
         },
         {390, 370, 578, 418},
         {198, 290, 602, 340}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Screenshot shot = Shoot(c.name, c.setUp);
        ASSERT_EQ(shot.width, 800u);
        ASSERT_EQ(shot.height, 700u);
        const Box& o = c.orange;
        EXPECT_GT(Count(shot, o.x0, o.y0, o.x1, o.y1, Orange), 100);
        const Box& w = c.white;
        EXPECT_GT(Count(shot, w.x0, w.y0, w.x1, w.y1, BrightWhite), 50);
    }
}

// Every page and popup, each failure page with its texts: by a name and the state that
// shows it.
std::vector<std::pair<std::string, std::function<void(State&)>>> EveryPageState() {
    std::vector<std::pair<std::string, std::function<void(State&)>>> cases = {
        {"preferences_page", [](State& s) { s.page = State::Preferences; }},
        {"update_offer_page",
         [](State& s) {
             s.page = State::UpdateOffer;
             s.remote_version = {12, 10, 100, 1234};
             s.local_version = {12, 9, 100, 1233};
         }},
        {"progress_page", [](State& s) { s.page = State::Progress; }},
        {"finished_page",
         [](State& s) {
             s.page = State::Finished;
             s.success = true;
         }},
        {"path_issue_popup_1", [](State& s) { s.path_issue = 1; }},
        {"path_issue_popup_2", [](State& s) { s.path_issue = 2; }},
        {"cancel_popup",
         [](State& s) {
             s.page = State::Progress;
             s.cancel_popup = true;
         }},
    };
    for (InstallerErrorCode code :
         {InstallerErrorCode::SchemaNotObtained, InstallerErrorCode::NoDeployer,
          InstallerErrorCode::DeploymentFailed, InstallerErrorCode::NoLauncher}) {
        cases.emplace_back("failure_page_" + std::to_string(static_cast<int>(code)),
                           [texts = GetErrorTexts(code)](State& s) {
                               s.page = State::Failure;
                               s.error_texts = texts;
                           });
    }
    // The package manager's reason in the page's lines: rpm's own words, a package script's
    // in Russian, and a reason longer than the lines, which is cut.
    for (const auto& [name, reason] : {
             std::pair<std::string, std::string>{
                 "failure_page_5",
                 "Failed dependencies: libkvet-missing.so.1()(64bit) is needed by "
                 "kvetadmin-22.7248.46.0-1.x86_64"},
             {"failure_page_5_cyrillic",
              "lua script failed: [string \"%prein(kvetadmin-22.7248.46.0-1.noarch)\"]:3: "
              "установка на эту систему не поддерживается, обратитесь к администратору"},
             {"failure_page_5_cut",
              "Failed dependencies: libQt5WebEngineCore.so.5(Qt_5_PRIVATE_API)(64bit) is needed "
              "by kvetadmin-22.7248.46.0-1.x86_64 libQt5Core.so.5(Qt_5_PRIVATE_API)(64bit) is "
              "needed by kvetadmin-22.7248.46.0-1.x86_64"},
         }) {
        cases.emplace_back(name, [texts = GetErrorTexts(InstallerErrorCode::PackageManagerRefused,
                                                        reason)](State& s) {
            s.page = State::Failure;
            s.error_texts = texts;
        });
    }
    return cases;
}

// Every fixed text of every page and popup shows whole in the font the window draws with:
// no label is shortened with "...". The labels say so themselves: no picture is taken.
TEST_F(PagesScreenshotTest, NoFixedTextIsShortened) {
    // Each shortened text once, though every frame draws it.
    std::set<std::string> shortened;
    std::string current;
    ui::TextLabel::SetShortenedObserver([&](const char* text, float width, float space) {
        shortened.insert(current + ": \"" + text + "\" " + std::to_string(width) + " in " +
                         std::to_string(space));
    });
    for (const auto& [name, setUp] : EveryPageState()) {
        current = name;
        DrawPicture(*window_, setUp);
    }
    ui::TextLabel::SetShortenedObserver({});
    EXPECT_TRUE(shortened.empty()) << ::testing::PrintToString(shortened);
}

// Every text of every page and popup is drawn with glyphs the window's font atlas holds, none
// as the fallback "?": each character lies in the ranges its font was built with, the text
// ranges or the icon ranges (glyph_ranges.h), and the font has its glyph.
TEST_F(PagesScreenshotTest, EveryTextIsDrawnWithGlyphsTheAtlasHolds) {
    // Each fault once: the page, the character, the text and the font.
    std::set<std::string> faults;
    std::string current;
    int texts = 0;
    ui::SetLabelTextObserver([&](const ImFont* font, std::string_view text) {
        ++texts;
        const ImWchar* ranges = font->ConfigData->GlyphRanges;
        const std::string where =
            current + ": \"" + std::string(text) + "\" in " + font->ConfigData->Name;
        if (ranges != ui::kTextGlyphRanges && ranges != ui::kIconGlyphRanges) {
            faults.insert(where + ", a font of other ranges");
            return;
        }
        const char* end = text.data() + text.size();
        for (const char* at = text.data(); at < end;) {
            unsigned int c = 0;
            at += ImTextCharFromUtf8(&c, at, end);
            if (c == '\n' || c == '\r') continue;
            if (!ui::InGlyphRanges(ranges, c) ||
                font->FindGlyphNoFallback(static_cast<ImWchar>(c)) == nullptr) {
                char codePoint[16];
                std::snprintf(codePoint, sizeof(codePoint), "U+%04X ", c);
                faults.insert(codePoint + where);
            }
        }
    });
    for (const auto& [name, setUp] : EveryPageState()) {
        current = name;
        DrawPicture(*window_, setUp);
    }
    ui::SetLabelTextObserver({});
    EXPECT_GT(texts, 0);
    EXPECT_TRUE(faults.empty()) << ::testing::PrintToString(faults);
}

}  // namespace
}  // namespace ovra::zenkard
