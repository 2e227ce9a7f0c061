// The preferences page on the null back-ends: the mouse and keys given to ImGui between
// frames, the posted events run on the logic queue and noted in order.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "installer/app/app_context.h"
#include "installer/app/events.h"
#include "installer/app/installation_properties_dialog_controller.h"
#include "installer/app/test_files.h"
#include "installer/app/test_programs.h"
#include "installer/app/test_shell.h"
#include "installer/ui/pages/preferences_page_parts.h"
#include "installer/ui/view_test_context.h"

namespace ovra::zenkard {
namespace {

using testing::ViewTestContext;

// The page's fonts without kHeadlineFont, handed to the views that these tests build.
const std::vector<ui::Font> kPageFonts = {pages::kBodyFont, pages::kConsentFont, pages::kPathFont};

// The last frame's active child window of that id (ImGui names it "parent/id_XXXXXXXX");
// null when there is none.
ImGuiWindow* FindWindow(const std::string& id) {
    // ImGui keeps windows that are no longer drawn, hence the check of Active. The length check
    // allows for "_" and eight hex digits, 9 bytes: "License" (7) needs a leaf of 16. It also
    // keeps "##InstallPathInput" from matching "##InstallPathInputField". A name without '/' is
    // taken whole, since npos + 1 is 0.
    for (ImGuiWindow* w : GImGui->Windows) {
        const std::string name = w->Name;
        const std::string leaf = name.substr(name.rfind('/') + 1);
        if (w->Active && leaf.size() == id.size() + 9 && leaf.rfind(id + "_", 0) == 0) return w;
    }
    return nullptr;
}

ImVec2 CentreOf(const std::string& window) {
    ImGuiWindow* w = FindWindow(window);
    // With no such window the point lies outside the display, so a click there reaches no widget
    // and a check that expects an event fails instead of the test crashing.
    if (w == nullptr) return ImVec2(-1, -1);
    return ImVec2(w->Pos.x + w->Size.x * 0.5f, w->Pos.y + w->Size.y * 0.5f);
}

// The page's events in the order their tasks ran; a path is noted with its text.
class EventLog {
public:
    // The handlers capture this, so a log must stay at its address while it is connected.
    explicit EventLog(EventSystem& bus) : connector_(bus) {
        connector_.Connect<events::SetInstallType>([this](const events::SetInstallType& e) {
            names.push_back(e.full ? "type full" : "type simple");
        });
        connector_.Connect<events::SetInstallPath>(
            [this](const events::SetInstallPath& e) { names.push_back("path " + e.path); });
        connector_.Connect<events::StartInstallClicked>(
            [this](const events::StartInstallClicked&) { names.push_back("start"); });
        connector_.Connect<events::ActiveInputField>([this](const events::ActiveInputField& e) {
            names.push_back(e.active ? "edit on" : "edit off");
        });
        connector_.Connect<events::InstallPathBufferUpdated>(
            [this](const events::InstallPathBufferUpdated&) { names.push_back("refreshed"); });
        connector_.Connect<events::LicenseAgreementClickedEvent>(
            [this](const events::LicenseAgreementClickedEvent&) { names.push_back("license"); });
        connector_.Connect<events::PersonalDataClickedEvent>(
            [this](const events::PersonalDataClickedEvent&) { names.push_back("personal"); });
    }
    // Filled only while the queue's tasks run. Declared before connector_, so it exists before the
    // handlers are connected and is destroyed after the connector.
    std::vector<std::string> names;

private:
    EventConnector connector_;
};

// The page without a dialog controller: posted events are only noted, and nothing answers them by
// changing the state. A test that needs the state after an event, such as the open path field,
// sets it by hand.
class PreferencesPageTest : public ::testing::Test {
protected:
    PreferencesPageTest() : context_(kPageFonts), log_(context_.bus) {
        // The mouse rests away from the widgets, and a few frames let ImGui lay out the child
        // windows, so that the first FindWindow in a test has settled positions to work with.
        ImGui::GetIO().MousePos = ImVec2(5, 690);
        context_.Frames(3);
    }

    // Runs the posted tasks and returns the events they emitted since the last call.
    std::vector<std::string> Posted() {
        // Drawing only queues the events, so the log stays empty until this runs. Whatever a task
        // reads through a pointer, such as the path buffer, is therefore read here and not at the
        // click. Taking the names also empties the log for the next check.
        context_.RunPostedEvents();
        return std::exchange(log_.names, {});
    }

    // ImGui finds presses and releases by comparing one frame with the next, so hovering, pressing
    // and releasing each need their own frame. The mouse stays at the point afterwards.
    void Click(ImVec2 at) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = at;
        context_.Frame();
        io.MouseDown[0] = true;
        context_.Frame();
        io.MouseDown[0] = false;
        context_.Frame();
    }

    // The key is down for exactly one frame, and the second frame lets ImGui see it released, so
    // that a later press counts as a new one.
    void PressKey(ImGuiKey key) {
        ImGuiIO& io = ImGui::GetIO();
        io.KeysDown[key] = true;
        context_.Frame();
        io.KeysDown[key] = false;
        context_.Frame();
    }

    // Must stay before log_, whose constructor connects to this context's bus.
    ViewTestContext context_;
    EventLog log_;
};

using Names = std::vector<std::string>;

TEST_F(PreferencesPageTest, PathBufferTakesTheStoredPathWhileTheStateAsksForIt) {
    const std::string longPath = "/" + std::string(4999, 'a');
    // A two-byte letter across the last place: the copy cuts it.
    const std::string cutLetter = std::string(4094, 'b') + "ж";
    struct Case {
        const char* name;
        std::string stored;
        bool dirty;
        std::string shown;
        Names posts;
    };
    // The expected texts imply a buffer of 4096 bytes, 4095 for the path and one for the NUL. The
    // 5000-byte path loses its last 905 bytes; cutLetter has 4094 + 2 = 4096 bytes, so only the
    // first byte of its last letter is kept.
    const Case cases[] = {
        {"flag clear: the buffer keeps its text", "/opt/other", false, "/typed", {}},
        {"a path", "/home/user/KvetAdmin", true, "/home/user/KvetAdmin", {"refreshed"}},
        {"an empty path", "", true, "", {"refreshed"}},
        {"5000 bytes", longPath, true, longPath.substr(0, 4095), {"refreshed"}},
        {"cut inside a letter", cutLetter, true, cutLetter.substr(0, 4095), {"refreshed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A known earlier text tells "not copied" from "copied", also for the empty path, which
        // must replace it with nothing.
        std::strcpy(context_.view->PathBuffer(), "/typed");
        context_.state.install_path = c.stored;
        context_.state.path_buffer_dirty = c.dirty;
        // Exactly one frame, because with the flag set each further frame would add another
        // "refreshed".
        context_.Frame();
        EXPECT_EQ(std::string(context_.view->PathBuffer()), c.shown);
        EXPECT_EQ(Posted(), c.posts);
    }
    // Until the controller clears the flag every frame copies and posts again.
    context_.state.path_buffer_dirty = true;
    context_.Frames(2);
    EXPECT_EQ(Posted(), (Names{"refreshed", "refreshed"}));
}

TEST_F(PreferencesPageTest, InstallButtonPostsThePathThenTheStartOnceThePreferencesArrived) {
    struct Case {
        const char* name;
        bool received;
        Names posts;
    };
    const Case cases[] = {
        {"before the preferences: inert", false, {}},
        {"after: the buffer's text when the task runs, then the start",
         true,
         {"path /later", "start"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        context_.state.preferences_received = c.received;
        std::strcpy(context_.view->PathBuffer(), "/now");
        context_.Frame();
        Click(CentreOf("InstallButton"));
        // Changed after the click but before Posted() runs the task. A log with "path /now" would
        // mean that the text was copied at the click instead of being read through the buffer's
        // address.
        std::strcpy(context_.view->PathBuffer(), "/later");
        EXPECT_EQ(Posted(), c.posts);
    }
    // A press that is released elsewhere does not click; Enter on the focused button does.
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = CentreOf("InstallButton");
    context_.Frame();
    io.MouseDown[0] = true;
    context_.Frame();
    io.MousePos = ImVec2(5, 690);
    context_.Frame();
    io.MouseDown[0] = false;
    context_.Frame();
    EXPECT_EQ(Posted(), Names{});
    ImGuiWindow* region = FindWindow("InstallButton");
    ASSERT_NE(region, nullptr);
    // The focus has to be set inside a frame, while ImGui has a current window. The id is hashed
    // from the button's label within its region, so a changed label must be changed here too.
    // PressKey then acts on the focused button in the following frames.
    context_.FrameWith([&] {
        context_.view->Draw();
        ImGui::SetFocusID(region->GetID("Установить"), region);
    });
    PressKey(ImGuiKey_Enter);
    EXPECT_EQ(Posted(), (Names{"path /later", "start"}));
}

TEST_F(PreferencesPageTest, InstallTypeClicksPostTheChoiceAndLeaveTheStateAlone) {
    // Each option's radio ring sits at the top left of its region.
    auto ring = [](const char* region) {
        ImGuiWindow* w = FindWindow(region);
        return w == nullptr ? ImVec2(-1, -1) : ImVec2(w->Pos.x + 9, w->Pos.y + 12);
    };
    // "InstallType2" is the full installation and "InstallType1" the simple one. full_install is
    // false throughout, so both clicks on the simple option hit the choice already selected and
    // still post.
    Click(ring("InstallType2"));
    Click(ring("InstallType1"));
    Click(ring("InstallType1"));
    EXPECT_EQ(Posted(), (Names{"type full", "type simple", "type simple"}));
    EXPECT_FALSE(context_.state.full_install);
}

TEST_F(PreferencesPageTest, ConsentLinksPostTheirEventsAndStandAfterTheirTexts) {
    ImGuiWindow* licence = FindWindow("лицензионным соглашением");
    ImGuiWindow* personal = FindWindow("обработкой персональных данных");
    ImGuiWindow* block = FindWindow("License");
    ASSERT_NE(licence, nullptr);
    ASSERT_NE(personal, nullptr);
    ASSERT_NE(block, nullptr);
    // Row one: the long text, then the link; row two: "и", then the link, one line lower.
    EXPECT_EQ(licence->Pos.y, block->Pos.y);
    EXPECT_GT(personal->Pos.y, licence->Pos.y);
    EXPECT_GT(licence->Pos.x, personal->Pos.x + 100);
    // Leaves at least 6 pixels for the "и" that stands before the link in the second row.
    EXPECT_GE(personal->Pos.x, block->Pos.x + 6);
    // Each link is as wide as its text in the face drawn with, so it never runs into the
    // words before it: wider than the boxes sized for a narrower face.
    EXPECT_GT(licence->Size.x, 185);
    EXPECT_GT(personal->Size.x, 222);
    EXPECT_EQ(licence->Size.y, 19);
    EXPECT_EQ(personal->Size.y, 19);
    Click(CentreOf("лицензионным соглашением"));
    Click(CentreOf("обработкой персональных данных"));
    EXPECT_EQ(Posted(), (Names{"license", "personal"}));
}

TEST_F(PreferencesPageTest, PathRowOpensTheFieldOnPressAndCommitsOnEnterOrFocusLoss) {
    ImGuiIO& io = ImGui::GetIO();
    // Taken while the row shows the path as plain display; the editing field is a separate window
    // with its own name.
    const ImVec2 row = CentreOf("##InstallPathInput");
    // The press itself opens the field: no release needed.
    io.MousePos = row;
    context_.Frame();
    io.MouseDown[0] = true;
    context_.Frame();
    EXPECT_EQ(Posted(), Names{"edit on"});
    io.MouseDown[0] = false;
    context_.Frame();

    struct Case {
        const char* name;
        bool byEnter;
        Names posts;
    };
    // One commit is two events, "edit off" and then the path. Enter therefore gives four, with the
    // same path both times, and a handler of these events must bear the repetition.
    const Case cases[] = {
        {"Enter commits twice, as Enter also ends the editing",
         true,
         {"edit off", "path /srv", "edit off", "path /srv"}},
        {"a click elsewhere commits once", false, {"edit off", "path /srv"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        context_.view->PathBuffer()[0] = '\0';
        // No controller answers "edit on" here, so the test opens the field itself. The frames
        // after it give the field time to take the keyboard before ActiveId is checked.
        context_.state.path_input_active = true;
        context_.Frames(2);
        // The field took the keyboard without a click.
        ImGuiWindow* field = FindWindow("##InstallPathInputField");
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(GImGui->ActiveId, field->GetID("##internal_input"));
        // The characters wait in ImGui's input queue until the next frame, when the active field
        // writes them into the path buffer that the commit reads.
        io.AddInputCharactersUTF8("/srv");
        context_.Frame();
        EXPECT_STREQ(context_.view->PathBuffer(), "/srv");
        if (c.byEnter) {
            PressKey(ImGuiKey_Enter);
        } else {
            Click(ImVec2(5, 690));
        }
        EXPECT_EQ(Posted(), c.posts);
        // A frame without the field closes it, so the next case opens it afresh and tests again
        // that it takes the keyboard.
        context_.state.path_input_active = false;
        context_.Frame();
    }
}

TEST_F(PreferencesPageTest, FolderIconPostsTheFolderChosenInTheDialog) {
    struct Case {
        const char* name;
        const char* printed;
        int status;
        Names posts;
    };
    const Case cases[] = {
        {"chosen", "/srv/Папка\\n", 0, {"path /srv/Папка"}},
        {"cancelled", "", 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempFolder folder;
        const boost::filesystem::path args = folder.Path() / "args";
        testing::FakePrograms fakes;
        fakes.Add("zenity", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + args.string() +
                                "'\nprintf '" + c.printed + "'\nexit " + std::to_string(c.status) +
                                "\n");
        std::strcpy(context_.view->PathBuffer(), "/opt/start");
        Click(CentreOf("\xEE\xAD\x81"));
        EXPECT_EQ(Posted(), c.posts);
        // The dialog starts at the shown path, under the row's title.
        std::ifstream file(args.string());
        // The folder dialog blocks until its program ends, so the file is complete by now. With
        // one argument per line, an option and its value can be matched as two neighbouring lines.
        const std::string seen((std::istreambuf_iterator<char>(file)),
                               std::istreambuf_iterator<char>());
        EXPECT_NE(seen.find("--filename\n/opt/start\n"), std::string::npos) << seen;
        EXPECT_NE(seen.find("--title\nВыберите папку для установки\n"), std::string::npos);
    }
}

TEST_F(PreferencesPageTest, DisabledFormDimsThePathButKeepsItsUnderline) {
    struct Case {
        const char* name;
        bool enabled;
        ImU32 pathColour;
    };
    // Disabled: 0x26FFFFFF further dimmed by ImGui's disabled alpha.
    const ImU32 dimmed = ImGui::ColorConvertFloat4ToU32(
        ImVec4(1, 1, 1, (0x26 / 255.0f) * ImGui::GetStyle().DisabledAlpha));
    // 0x99FFFFFF is the text colour that DrawPreferencesPage sets around the path row. For the
    // disabled row, with ImGui's default DisabledAlpha of 0.6, the alpha is 38 * 0.6 = 22.8,
    // rounded to 23 (0x17), so path and underline still differ in colour and can be counted apart.
    const Case cases[] = {{"enabled", true, 0x99FFFFFF}, {"disabled", false, dimmed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        context_.state.form_enabled = c.enabled;
        context_.state.install_path = "/opt/KvetAdmin";
        // Makes the next frame copy the path into the buffer; without it there would be no glyphs
        // to count.
        context_.state.path_buffer_dirty = true;
        context_.Frame();
        ImGuiWindow* row = FindWindow("##InstallPathInput");
        ASSERT_NE(row, nullptr);
        int path = 0;
        int underline = 0;
        for (const ImDrawVert& v : context_.Vertices()) {
            if (v.pos.x < row->Pos.x || v.pos.x > row->Pos.x + row->Size.x ||
                v.pos.y < row->Pos.y || v.pos.y > row->Pos.y + row->Size.y) {
                continue;
            }
            path += v.col == c.pathColour ? 1 : 0;
            underline += v.col == 0x26FFFFFF ? 1 : 0;
        }
        // ImGui draws a visible glyph with four vertices, so more than 20 means at least six
        // glyphs of the path in the expected colour.
        EXPECT_GT(path, 20);
        EXPECT_GT(underline, 0);
    }
}

TEST_F(PreferencesPageTest, DisabledFormLeavesThePathRowInertButNotTheButton) {
    context_.state.form_enabled = false;
    context_.state.preferences_received = true;
    context_.Frame();
    Click(CentreOf("##InstallPathInput"));
    EXPECT_EQ(Posted(), Names{});
    Click(CentreOf("InstallButton"));
    // Nothing has filled the buffer in this test, so the path is posted empty and noted as "path "
    // with no text after it.
    EXPECT_EQ(Posted(), (Names{"path ", "start"}));
}

TEST_F(PreferencesPageTest, PointerShapeFollowsWhatItRestsOn) {
    struct Case {
        const char* name;
        const char* window;
        bool received;
        ImGuiMouseCursor cursor;
    };
    const Case cases[] = {
        {"path row: text input", "##InstallPathInput", true, ImGuiMouseCursor_TextInput},
        {"install button: hand", "InstallButton", true, ImGuiMouseCursor_Hand},
        {"install button before the preferences: arrow", "InstallButton", false,
         ImGuiMouseCursor_Arrow},
        {"licence link: hand", "лицензионным соглашением", true, ImGuiMouseCursor_Hand},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        context_.state.preferences_received = c.received;
        ImGui::GetIO().MousePos = CentreOf(c.window);
        // ImGui resets the pointer to the arrow at the start of each frame and the hovered item
        // may change it, so the arrow case shows that the inert button asked for no shape.
        context_.Frames(2);
        EXPECT_EQ(ImGui::GetMouseCursor(), c.cursor);
    }
}

// Joins the real page to the real controller: what is typed and clicked goes through the task
// queue, and the checks look at the controller's state and the StartInstall it emits. view and
// shell are declared before context and dialog, which use them, and so outlive them.
TEST(PreferencesPageControllerTest, TypedPathAndInstallClickReachTheDialogController) {
    ViewTestContext view(kPageFonts);
    testing::TestShell shell;
    shell.options.mode.value = InstallerMode::FULL_INSTALL;
    InstallerAppContext context(shell.eventSystem, shell.queueHandle, shell.infoStorage,
                                shell.coroutines, shell.taskQueue, shell.options, view.gui.get());
    InstallationPropertiesDialogController dialog(context);
    std::vector<UserPreferences> started;
    EventConnector recorder(shell.eventSystem);
    recorder.Connect<events::StartInstall>(
        [&](const events::StartInstall& e) { started.push_back(e.preferences); });
    ImGuiIO& io = ImGui::GetIO();
    auto frames = [&](int count) {
        for (int i = 0; i < count; ++i) {
            // Events posted while drawing are handled after that frame, so their effect on the
            // page is first seen in the next one.
            view.FrameWith([&] { dialog.Draw(); });
            shell.taskQueue.ProcessTasks();
        }
    };
    auto click = [&](ImVec2 at) {
        io.MousePos = at;
        frames(1);
        io.MouseDown[0] = true;
        frames(1);
        io.MouseDown[0] = false;
        // The first of these frames handles the release, the second draws the page with the state
        // that the click led to.
        frames(2);
    };
    io.MousePos = ImVec2(5, 690);
    frames(3);
    // Before the preferences the button does nothing.
    click(CentreOf("InstallButton"));
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(dialog.State().page, InstallationPropertiesDialogState::Preferences);

    shell.eventSystem.Emit<events::SetPreferences>(
        UserPreferences{InstallerTarget::KvetAdminOperator, ""});
    frames(2);
    click(CentreOf("##InstallPathInput"));
    ASSERT_TRUE(dialog.State().path_input_active);
    // Another frame with the field open, so that it holds the keyboard before the characters
    // arrive.
    frames(1);
    io.AddInputCharactersUTF8("/opt/Проба");
    frames(1);
    io.KeysDown[ImGuiKey_Enter] = true;
    frames(1);
    io.KeysDown[ImGuiKey_Enter] = false;
    frames(2);
    // The expected path comes from the same helper, so this checks that the typed path is stored
    // with the product folder and not what that folder is called. Since Enter commits twice, it
    // also requires that the folder is not appended twice.
    const std::optional<std::string> stored = AppendProductFolder("/opt/Проба", ClientAppName);
    ASSERT_TRUE(stored.has_value());
    EXPECT_FALSE(dialog.State().path_input_active);
    EXPECT_EQ(dialog.State().install_path, *stored);

    // The button posts the buffer's path once more before the start, so the path in StartInstall
    // must still equal the stored one, without a second product folder.
    click(CentreOf("InstallButton"));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].install_path, *stored);
    EXPECT_EQ(started[0].install_type, InstallerTarget::KvetAdminOperator);
    EXPECT_EQ(dialog.State().page, InstallationPropertiesDialogState::Progress);
}

}  // namespace
}  // namespace ovra::zenkard
