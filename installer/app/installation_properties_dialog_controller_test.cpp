#include "installer/app/installation_properties_dialog_controller.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "installer/app/log_capture.h"
#include "installer/app/test_shell.h"

namespace ovra::zenkard {
namespace {

using State = InstallationPropertiesDialogState;

class DialogControllerTest : public ::testing::Test {
protected:
    void Create(InstallerMode mode) {
        shell_.options.mode.value = mode;
        context_ = std::make_unique<InstallerAppContext>(shell_.eventSystem, shell_.queueHandle,
                                                         shell_.infoStorage, shell_.coroutines,
                                                         shell_.taskQueue, shell_.options, nullptr);
        transfer_ = std::make_unique<EventConnector>(shell_.eventSystem);
        transfer_->SetupTransfer<events::ShouldClose, Events::System::Exit>(
            &events::ShouldClose::code);
        dialog_ = std::make_unique<InstallationPropertiesDialogController>(*context_);
        transfer_->Connect<events::StartInstall>(
            [this](const events::StartInstall& e) { started_.push_back(e.preferences); });
        transfer_->Connect<events::RunInstalledApplication>(
            [this](const events::RunInstalledApplication&) { ++runs_; });
    }

    const State& state() const { return dialog_->State(); }
    EventSystem& bus() { return shell_.eventSystem; }

    testing::TestShell shell_;
    std::unique_ptr<InstallerAppContext> context_;
    std::unique_ptr<EventConnector> transfer_;
    std::unique_ptr<InstallationPropertiesDialogController> dialog_;
    std::vector<UserPreferences> started_;
    int runs_ = 0;
};

TEST_F(DialogControllerTest, StartPageByMode) {
    Create(InstallerMode::FULL_INSTALL);
    EXPECT_EQ(state().page, State::Preferences);
    EXPECT_EQ(state().progress, -1);
    EXPECT_TRUE(state().visible);
    EXPECT_TRUE(state().form_enabled);
    EXPECT_EQ(shell_.redraws, 1);

    const struct {
        InstallerMode mode;
        int page;
    } cases[] = {{InstallerMode::DO_UPDATE, State::Progress},
                 {InstallerMode::ASK_UPDATE, State::UpdateOffer},
                 {InstallerMode::PORTABLE, State::Preferences}};
    for (const auto& c : cases) {
        testing::TestShell shell;
        shell.options.mode.value = c.mode;
        InstallerAppContext context(shell.eventSystem, shell.queueHandle, shell.infoStorage,
                                    shell.coroutines, shell.taskQueue, shell.options, nullptr);
        InstallationPropertiesDialogController dialog(context);
        EXPECT_EQ(dialog.State().page, c.page);
    }
}

TEST_F(DialogControllerTest, InstallPathGetsTheProductFolder) {
    Create(InstallerMode::FULL_INSTALL);
    const struct {
        const char* given;
        const char* stored;
    } cases[] = {
        {"/opt/apps", "/opt/apps/KvetAdmin"},
        {"/opt/apps/", "/opt/apps/KvetAdmin"},
        {"/opt/apps/KvetAdmin", "/opt/apps/KvetAdmin"},
        {"/opt/apps/KvetAdmin/", "/opt/apps/KvetAdmin/"},
        {"/opt/apps/kvetadmin", "/opt/apps/kvetadmin/KvetAdmin"},
        {"/opt/Программы", "/opt/Программы/KvetAdmin"},
        {"", ""},
    };
    for (const auto& c : cases) {
        const int redraws = shell_.redraws;
        bus().Emit<events::SetInstallPath>(std::string(c.given));
        EXPECT_EQ(state().install_path, c.stored) << c.given;
        EXPECT_TRUE(state().path_buffer_dirty);
        EXPECT_EQ(shell_.redraws, redraws + 1);
        bus().Emit<events::InstallPathBufferUpdated>();
        EXPECT_FALSE(state().path_buffer_dirty);
    }
}

TEST_F(DialogControllerTest, PreferencesFromThePipelineKeepTheirPath) {
    Create(InstallerMode::FULL_INSTALL);
    bus().Emit<events::SetPreferences>(
        UserPreferences{InstallerTarget::KvetAdminOperator, "/home/u/apps"});
    EXPECT_TRUE(state().full_install);
    EXPECT_EQ(state().install_path, "/home/u/apps");
    EXPECT_TRUE(state().path_buffer_dirty);
    EXPECT_TRUE(state().preferences_received);
}

TEST_F(DialogControllerTest, StartInstallCarriesTheChoiceAndAPathIssueReturnsToPreferences) {
    Create(InstallerMode::FULL_INSTALL);
    bus().Emit<events::SetInstallType>(true);
    bus().Emit<events::SetInstallPath>(std::string("/opt"));
    int pageSeenByStage = -1;
    int progressSeenByStage = -2;
    transfer_->Connect<events::StartInstall>([&](const events::StartInstall&) {
        pageSeenByStage = state().page;
        progressSeenByStage = state().progress;
        bus().Emit<PreferenceIssues>(1);
    });
    bus().Emit<events::StartInstallClicked>();
    ASSERT_EQ(started_.size(), 1u);
    EXPECT_EQ(started_[0].install_type, InstallerTarget::KvetAdminOperator);
    EXPECT_EQ(started_[0].install_path, "/opt/KvetAdmin");
    EXPECT_EQ(pageSeenByStage, State::Progress);
    EXPECT_EQ(progressSeenByStage, 0);
    EXPECT_EQ(state().page, State::Preferences);
    EXPECT_EQ(state().path_issue, 1);
    bus().Emit<events::PathIssuePopupClose>();
    EXPECT_EQ(state().path_issue, 0);
}

TEST_F(DialogControllerTest, CancelByPage) {
    Create(InstallerMode::FULL_INSTALL);
    bus().Emit<events::CancelInstallClicked>();
    EXPECT_TRUE(state().cancel_popup);
    EXPECT_TRUE(shell_.exits.empty());
    bus().Emit<events::CancelInstallDecision<false>>();
    EXPECT_FALSE(state().cancel_popup);

    // Closing the failure page ends the run as failed, never as a success.
    bus().Emit<status::Done>(false, InstallerErrorCode::DeploymentFailed);
    EXPECT_EQ(state().page, State::Failure);
    bus().Emit<events::CancelInstallClicked>();
    EXPECT_EQ(shell_.exits, std::vector<int>{kFailedRunExitCode});
    EXPECT_NE(kFailedRunExitCode, 0);
}

// The window's close request acts as the view's close action: a cancel, which asks first
// unless the run is over.
TEST_F(DialogControllerTest, WindowCloseRequestByPage) {
    const struct {
        InstallerMode mode;
        std::optional<bool> done;  // a status::Done with that outcome first
        bool popup;
        std::vector<int> exits;
    } cases[] = {
        {InstallerMode::FULL_INSTALL, std::nullopt, true, {}},
        {InstallerMode::ASK_UPDATE, std::nullopt, true, {}},
        {InstallerMode::DO_UPDATE, std::nullopt, true, {}},
        // Closing the failure page keeps the run a failure.
        {InstallerMode::DO_UPDATE, false, false, {kFailedRunExitCode}},
        {InstallerMode::ASK_UPDATE, false, false, {kFailedRunExitCode}},
        {InstallerMode::FULL_INSTALL, false, false, {kFailedRunExitCode}},
        {InstallerMode::FULL_INSTALL, true, false, {0}},
    };
    for (const auto& c : cases) {
        testing::TestShell shell;
        shell.options.mode.value = c.mode;
        InstallerAppContext context(shell.eventSystem, shell.queueHandle, shell.infoStorage,
                                    shell.coroutines, shell.taskQueue, shell.options, nullptr);
        EventConnector transfer(shell.eventSystem);
        transfer.SetupTransfer<events::ShouldClose, Events::System::Exit>(
            &events::ShouldClose::code);
        InstallationPropertiesDialogController dialog(context);
        if (c.done) shell.eventSystem.Emit<status::Done>(*c.done, InstallerErrorCode::None);
        shell.eventSystem.Emit<Events::System::WindowCloseRequest>();
        EXPECT_EQ(dialog.State().cancel_popup, c.popup) << ToString(c.mode);
        EXPECT_EQ(shell.exits, c.exits) << ToString(c.mode);
    }
}

// A lost display leaves nobody to answer the cancel question: the run ends as a confirmed
// cancel ends it, and the finished and failure pages as their close does.
TEST_F(DialogControllerTest, LostDisplayActsAsAConfirmedCancelByPage) {
    const struct {
        InstallerMode mode;
        std::optional<bool> done;  // a status::Done with that outcome first
        bool asked;                // the waiting stage asked for the page's preferences first
        int confirmed;             // confirmed cancels the pipeline sees
        std::vector<int> exits;
    } cases[] = {
        {InstallerMode::FULL_INSTALL, std::nullopt, false, 1, {0}},
        // The waiting stage of the update offer decides what the cancel means, also when it
        // listens only later: the offer is then declined, and the run goes on.
        {InstallerMode::ASK_UPDATE, std::nullopt, true, 1, {}},
        {InstallerMode::ASK_UPDATE, std::nullopt, false, 1, {}},
        {InstallerMode::DO_UPDATE, std::nullopt, false, 1, {kInstallationCancelledExitCode}},
        {InstallerMode::DO_UPDATE, false, false, 0, {kFailedRunExitCode}},
        {InstallerMode::FULL_INSTALL, true, false, 0, {0}},
    };
    for (const auto& c : cases) {
        testing::TestShell shell;
        shell.options.mode.value = c.mode;
        InstallerAppContext context(shell.eventSystem, shell.queueHandle, shell.infoStorage,
                                    shell.coroutines, shell.taskQueue, shell.options, nullptr);
        EventConnector transfer(shell.eventSystem);
        transfer.SetupTransfer<events::ShouldClose, Events::System::Exit>(
            &events::ShouldClose::code);
        int confirmed = 0;
        transfer.Connect<events::CancelInstallDecision<true>>(
            [&confirmed](const events::CancelInstallDecision<true>&) { ++confirmed; });
        InstallationPropertiesDialogController dialog(context);
        if (c.asked) shell.eventSystem.Emit<events::SetPreferences>(UserPreferences{});
        if (c.done) shell.eventSystem.Emit<status::Done>(*c.done, InstallerErrorCode::None);
        shell.eventSystem.Emit<Events::System::DisplayLost>();
        EXPECT_EQ(confirmed, c.confirmed) << ToString(c.mode);
        EXPECT_EQ(shell.exits, c.exits) << ToString(c.mode);
    }
}

// A confirmed cancel on the update offer hides the window and leaves the decision to the
// offer's waiting stage, which listens from its request for the page's preferences on: a
// cancel confirmed before that reaches the stage when it asks, once, and the offer is
// declined. The run goes on either way.
TEST_F(DialogControllerTest, ConfirmedCancelOnTheUpdateOfferReachesItsWaitingStage) {
    for (const bool askedFirst : {true, false}) {
        SCOPED_TRACE(askedFirst ? "asked first" : "cancelled first");
        testing::TestShell shell;
        shell.options.mode.value = InstallerMode::ASK_UPDATE;
        InstallerAppContext context(shell.eventSystem, shell.queueHandle, shell.infoStorage,
                                    shell.coroutines, shell.taskQueue, shell.options, nullptr);
        EventConnector transfer(shell.eventSystem);
        transfer.SetupTransfer<events::ShouldClose, Events::System::Exit>(
            &events::ShouldClose::code);
        InstallationPropertiesDialogController dialog(context);
        // The stage connects as it asks, as the offer's waiting stage does.
        std::optional<EventConnector> stage;
        int declined = 0;
        const auto ask = [&] {
            stage.emplace(shell.eventSystem);
            stage->Connect<events::CancelInstallDecision<true>>(
                [&declined](const events::CancelInstallDecision<true>&) { ++declined; });
            shell.eventSystem.Emit<events::SetPreferences>(UserPreferences{});
        };
        if (askedFirst) ask();
        shell.eventSystem.Emit<events::CancelInstallClicked>();
        EXPECT_TRUE(dialog.State().cancel_popup);
        shell.eventSystem.Emit<events::CancelInstallDecision<true>>();
        EXPECT_FALSE(dialog.State().visible);
        EXPECT_FALSE(dialog.State().cancel_popup);
        if (!askedFirst) ask();
        EXPECT_EQ(declined, 1);
        EXPECT_TRUE(shell.exits.empty());
        EXPECT_FALSE(dialog.State().visible);
        // Asked again, the stage gets no second answer.
        shell.eventSystem.Emit<events::SetPreferences>(UserPreferences{});
        EXPECT_EQ(declined, 1);
    }
}

// A failure that follows the hidden window of a declined update offer shows the failure
// page again, whose close ends the run as failed; without a display nobody can close it,
// and the run ends so at once. The offer declined by a confirmed cancel or by the display's
// loss, on its page or while it loads.
TEST_F(DialogControllerTest, AFailureAfterTheHiddenOfferShowsItsPageOrEndsWithoutADisplay) {
    const struct {
        const char* name;
        bool asked;        // the waiting stage asked for the page's preferences first
        bool displayLost;  // else a confirmed cancel hid the window
    } cases[] = {
        {"declined on its page", true, false},
        {"declined while loading", false, false},
        {"display lost on its page", true, true},
        {"display lost while loading", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TestShell shell;
        shell.options.mode.value = InstallerMode::ASK_UPDATE;
        InstallerAppContext context(shell.eventSystem, shell.queueHandle, shell.infoStorage,
                                    shell.coroutines, shell.taskQueue, shell.options, nullptr);
        EventConnector transfer(shell.eventSystem);
        transfer.SetupTransfer<events::ShouldClose, Events::System::Exit>(
            &events::ShouldClose::code);
        InstallationPropertiesDialogController dialog(context);
        if (c.asked) shell.eventSystem.Emit<events::SetPreferences>(UserPreferences{});
        if (c.displayLost) {
            shell.eventSystem.Emit<Events::System::DisplayLost>();
        } else {
            shell.eventSystem.Emit<events::CancelInstallClicked>();
            shell.eventSystem.Emit<events::CancelInstallDecision<true>>();
        }
        EXPECT_FALSE(dialog.State().visible);
        if (!c.asked) shell.eventSystem.Emit<events::SetPreferences>(UserPreferences{});
        EXPECT_TRUE(shell.exits.empty());
        shell.eventSystem.Emit<status::Done>(false, InstallerErrorCode::NoLauncher);
        EXPECT_EQ(dialog.State().page, State::Failure);
        EXPECT_TRUE(dialog.State().visible);
        EXPECT_TRUE(dialog.State().error_texts);
        if (!c.displayLost) {
            EXPECT_TRUE(shell.exits.empty());
            shell.eventSystem.Emit<events::CancelInstallClicked>();  // the page's button
        }
        EXPECT_EQ(shell.exits, std::vector<int>{kFailedRunExitCode});
    }
}

// The window of an ASK_UPDATE run whose requests to end the run reach the shell.
struct UpdateOfferWindow {
    UpdateOfferWindow() {
        transfer.SetupTransfer<events::ShouldClose, Events::System::Exit>(
            &events::ShouldClose::code);
    }

    testing::TestShell shell;
    // Before the dialog, which picks its start page from it.
    const bool modeSet = (shell.options.mode.value = InstallerMode::ASK_UPDATE, true);
    InstallerAppContext context{shell.eventSystem,
                                shell.queueHandle,
                                shell.infoStorage,
                                shell.coroutines,
                                shell.taskQueue,
                                shell.options,
                                nullptr};
    EventConnector transfer{shell.eventSystem};
    InstallationPropertiesDialogController dialog{context};
};

// Once the offer is declined a further close of the hidden window asks nothing, and a cancel
// question still open when the run's outcome comes goes with the page it was asked on: no
// question ever shows over the failure page, whose button ends the run as failed.
TEST_F(DialogControllerTest, NoCancelQuestionAfterADeclineNorOverTheFailurePage) {
    enum class Before { ClosedTwice, DisplayLostThenClosed, QuestionLeftOpen };
    const struct {
        const char* name;
        bool asked;  // the waiting stage asked for the page's preferences first
        Before before;
    } cases[] = {
        {"closed twice while loading", false, Before::ClosedTwice},
        {"closed twice on the page", true, Before::ClosedTwice},
        {"display lost, then closed", true, Before::DisplayLostThenClosed},
        {"question left open while loading", false, Before::QuestionLeftOpen},
        {"question left open on the page", true, Before::QuestionLeftOpen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateOfferWindow window;
        testing::TestShell& shell = window.shell;
        const InstallationPropertiesDialogController& dialog = window.dialog;
        EventSystem& bus = shell.eventSystem;
        if (c.asked) bus.Emit<events::SetPreferences>(UserPreferences{});
        switch (c.before) {
            case Before::ClosedTwice:
                bus.Emit<Events::System::WindowCloseRequest>();
                bus.Emit<events::CancelInstallDecision<true>>();
                bus.Emit<Events::System::WindowCloseRequest>();
                break;
            case Before::DisplayLostThenClosed:
                bus.Emit<Events::System::DisplayLost>();
                bus.Emit<Events::System::WindowCloseRequest>();
                break;
            case Before::QuestionLeftOpen:
                bus.Emit<Events::System::WindowCloseRequest>();
                ASSERT_TRUE(dialog.State().cancel_popup);
                break;
        }
        EXPECT_EQ(dialog.State().cancel_popup, c.before == Before::QuestionLeftOpen);
        EXPECT_TRUE(shell.exits.empty());
        bus.Emit<status::Done>(false, InstallerErrorCode::NoLauncher);
        EXPECT_EQ(dialog.State().page, State::Failure);
        EXPECT_TRUE(dialog.State().visible);
        EXPECT_FALSE(dialog.State().cancel_popup);
        if (c.before != Before::DisplayLostThenClosed) {
            EXPECT_TRUE(shell.exits.empty());
            bus.Emit<events::CancelInstallClicked>();  // the page's button
        }
        EXPECT_EQ(shell.exits, std::vector<int>{kFailedRunExitCode});
    }
}

// The failure page's texts go to the log on one line, each code's own, so that the log
// says what the user was told; a success logs no failure page.
TEST_F(DialogControllerTest, TheFailurePageLogsItsTexts) {
    const struct {
        InstallerErrorCode code;
        const char* line;
    } cases[] = {
        {InstallerErrorCode::SchemaNotObtained,
         "Failure page: Не удалось установить Kvet Admin. Ошибка скачивания. Не удалось "
         "связаться с сервером, проверьте соединение с интернетом"},
        {InstallerErrorCode::NoDeployer,
         "Failure page: Не удалось установить Kvet Admin. Ошибка распаковки. Архив поврежден"},
        {InstallerErrorCode::DeploymentFailed,
         "Failure page: Не удалось установить Kvet Admin. Ошибка записи данных. Недостаточно "
         "места на диске или диск поврежден"},
        {InstallerErrorCode::NoLauncher,
         "Failure page: Не удалось запустить Kvet Admin. Ошибка запуска. Не удалось запустить "
         "установленное приложение, проверьте"},
    };
    Create(InstallerMode::FULL_INSTALL);
    for (const auto& c : cases) {
        testing::LogCapture log;
        bus().Emit<status::Done>(false, c.code);
        EXPECT_EQ(log.LinesWith("Failure page:").size(), 1u) << c.line;
        EXPECT_TRUE(log.Has(c.line)) << c.line;
    }
    testing::LogCapture log;
    bus().Emit<status::Done>(true, InstallerErrorCode::None);
    EXPECT_FALSE(log.Has("Failure page:"));
}

// A run that already ends keeps the code it ends with: a failure reported after the display
// was lost and the run cancelled asks for no second end.
TEST_F(DialogControllerTest, AFailureAfterTheRunEndedWithoutADisplayAsksNoSecondEnd) {
    Create(InstallerMode::FULL_INSTALL);
    bus().Emit<Events::System::DisplayLost>();
    ASSERT_EQ(shell_.exits, std::vector<int>{0});
    bus().Emit<status::Done>(false, InstallerErrorCode::SchemaNotObtained);
    EXPECT_EQ(shell_.exits, std::vector<int>{0});
}

// A cancelled installation did not complete: the run must not end as a success.
TEST_F(DialogControllerTest, ConfirmedCancelDuringProgressClosesAsNotCompleted) {
    Create(InstallerMode::DO_UPDATE);
    bus().Emit<events::CancelInstallDecision<true>>();
    EXPECT_EQ(shell_.exits, std::vector<int>{kInstallationCancelledExitCode});
    EXPECT_NE(kInstallationCancelledExitCode, 0);
    EXPECT_FALSE(state().visible);
}

// A confirmed cancel by page and by what the run does: before the deployment the run ends
// at once, as not completed; once the deployment began the window stays, says so and waits
// for the pipeline's end, whose code it passes on; on the failure page the code says what
// is installed. Every such cancel asks the run's waits to end.
TEST_F(DialogControllerTest, ConfirmedCancelEndsTheRunOrWaitsForTheDeployment) {
    const struct {
        const char* name;
        bool deploying;
        std::optional<status::Done> done;  // emitted first
        std::vector<int> exits;            // right after the cancel
        bool finishing;
    } cases[] = {
        {"progress", false, std::nullopt, {kInstallationCancelledExitCode}, false},
        {"deploying", true, std::nullopt, {}, true},
        {"failed",
         true,
         status::Done{false, InstallerErrorCode::DeploymentFailed, false, {}},
         {kFailedRunExitCode},
         false},
        {"failed deployed",
         true,
         status::Done{false, InstallerErrorCode::DeploymentFailed, true, {}},
         {kUpdateDeployedExitCode},
         false},
        {"finished", true, status::Done{true, InstallerErrorCode::None, false, {}}, {0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TestShell shell;
        shell.options.mode.value = InstallerMode::DO_UPDATE;
        InstallerAppContext context(shell.eventSystem, shell.queueHandle, shell.infoStorage,
                                    shell.coroutines, shell.taskQueue, shell.options, nullptr);
        EventConnector transfer(shell.eventSystem);
        transfer.SetupTransfer<events::ShouldClose, Events::System::Exit>(
            &events::ShouldClose::code);
        InstallationPropertiesDialogController dialog(context);
        if (c.deploying) context.cancel.MarkMustFinish();
        // On the finish and failure pages the window asks nothing: the confirmation comes
        // from elsewhere there.
        if (c.done) {
            shell.eventSystem.Emit<status::Done>(*c.done);
        } else {
            shell.eventSystem.Emit<events::CancelInstallClicked>();
        }
        shell.eventSystem.Emit<events::CancelInstallDecision<true>>();
        EXPECT_EQ(shell.exits, c.exits);
        EXPECT_EQ(dialog.State().finishing, c.finishing);
        EXPECT_EQ(dialog.State().visible, c.finishing);
        EXPECT_FALSE(dialog.State().cancel_popup);
        EXPECT_EQ(context.cancel.Requested(), !c.done.has_value());
        if (!c.finishing) continue;
        // Closing the window again asks nothing; the pipeline's end ends the run.
        shell.eventSystem.Emit<Events::System::WindowCloseRequest>();
        EXPECT_FALSE(dialog.State().cancel_popup);
        EXPECT_TRUE(shell.exits.empty());
        shell.eventSystem.Emit<status::Finished>(kUpdateDeployedExitCode);
        EXPECT_EQ(shell.exits, std::vector<int>{kUpdateDeployedExitCode});
    }
}

TEST_F(DialogControllerTest, StatusEvents) {
    Create(InstallerMode::FULL_INSTALL);
    bus().Emit<status::Progress>(98);
    EXPECT_EQ(state().page, State::Progress);
    EXPECT_EQ(state().progress, 98);

    bus().Emit<status::Done>(false, InstallerErrorCode::DeploymentFailed);
    EXPECT_EQ(state().page, State::Failure);
    EXPECT_FALSE(state().success);
    ASSERT_TRUE(state().error_texts);
    EXPECT_EQ(state().error_texts->subtitle, "Ошибка записи данных");

    // A package the package manager refused: its reason is on the page, not the disk.
    bus().Emit<status::Done>(false, InstallerErrorCode::PackageManagerRefused, false,
                             std::string("Failed dependencies: libkvet.so.1 is needed by app"));
    ASSERT_TRUE(state().error_texts);
    EXPECT_EQ(state().error_texts->subtitle, "Ошибка установки пакета");
    EXPECT_EQ(state().error_texts->description,
              "Системный менеджер пакетов отклонил пакет:\nFailed dependencies: libkvet.so.1 is "
              "needed\nby app");

    bus().Emit<status::Done>(true);
    EXPECT_EQ(state().page, State::Finished);
    EXPECT_TRUE(state().success);
    EXPECT_FALSE(state().error_texts);

    bus().Emit<status::LocalVersion>(ApplicationVersion{1, 2, 3, 4});
    bus().Emit<status::RemoteVersion>(ApplicationVersion{5, 6, 7, 8});
    EXPECT_EQ(state().local_version, (ApplicationVersion{1, 2, 3, 4}));
    EXPECT_EQ(state().remote_version, (ApplicationVersion{5, 6, 7, 8}));

    bus().Emit<events::ActiveInputField>(true);
    EXPECT_TRUE(state().path_input_active);

    bus().Emit<events::FinishInstallClicked>();
    EXPECT_EQ(runs_, 1);

    const int redraws = shell_.redraws;
    bus().Emit<status::Finished>(42);
    EXPECT_EQ(shell_.exits, std::vector<int>{42});
    EXPECT_EQ(shell_.redraws, redraws);
}

TEST_F(DialogControllerTest, DestroyedControllerLeavesNoHandlers) {
    Create(InstallerMode::FULL_INSTALL);
    dialog_.reset();
    bus().Emit<status::Finished>(3);
    bus().Emit<events::CancelInstallClicked>();
    EXPECT_TRUE(shell_.exits.empty());
}

TEST(ErrorTextsTest, ByCode) {
    EXPECT_FALSE(GetErrorTexts(InstallerErrorCode::None));
    EXPECT_FALSE(GetErrorTexts(static_cast<InstallerErrorCode>(9)));
    const auto schema = GetErrorTexts(InstallerErrorCode::SchemaNotObtained);
    ASSERT_TRUE(schema);
    EXPECT_EQ(schema->title, "Не удалось установить Kvet Admin");
    EXPECT_EQ(schema->description,
              "Не удалось связаться с сервером, проверьте соединение\nс интернетом");
    const auto launcher = GetErrorTexts(InstallerErrorCode::NoLauncher);
    ASSERT_TRUE(launcher);
    EXPECT_EQ(launcher->title, "Не удалось запустить Kvet Admin");
    EXPECT_EQ(GetErrorTexts(InstallerErrorCode::NoDeployer)->subtitle, "Ошибка распаковки");
    // The package manager's refusal names no disk and no archive; a long reason is cut to
    // the lines beside the picture.
    const auto refused =
        GetErrorTexts(InstallerErrorCode::PackageManagerRefused, std::string(400, 'x'));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->title, "Не удалось установить Kvet Admin");
    EXPECT_EQ(refused->subtitle, "Ошибка установки пакета");
    EXPECT_EQ(refused->description, "Системный менеджер пакетов отклонил пакет:\n" +
                                        std::string(44, 'x') + "\n" + std::string(44, 'x') + "\n" +
                                        std::string(41, 'x') + "...");
    EXPECT_EQ(GetErrorTexts(InstallerErrorCode::PackageManagerRefused)->description,
              "Системный менеджер пакетов отклонил пакет");
    // The trust rules' refusal to start the application is the page's reason, whole, in the
    // page's lines; without one the page keeps its own words.
    const std::string reason =
        "a root run starts only programs that only root may change: /srv/apps/app belongs to "
        "deploy (uid 1001)";
    const auto refusedStart = GetErrorTexts(InstallerErrorCode::NoLauncher, reason);
    ASSERT_TRUE(refusedStart);
    EXPECT_EQ(refusedStart->title, "Не удалось запустить Kvet Admin");
    EXPECT_EQ(refusedStart->subtitle, "Ошибка запуска");
    EXPECT_EQ(refusedStart->description,
              "Установленное приложение не запущено:\na root run starts only programs that "
              "only\nroot may change: /srv/apps/app belongs to\ndeploy (uid 1001)");
    EXPECT_EQ(launcher->description,
              "Не удалось запустить установленное приложение,\nпроверьте настройки антивируса");
}

}  // namespace
}  // namespace ovra::zenkard
