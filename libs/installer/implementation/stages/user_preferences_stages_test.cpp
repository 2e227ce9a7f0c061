/*
 * Checks the two preference stages. The first is run directly on a context that already holds
 * values. The second needs a coroutine, so a fixture starts it under a CoInvoker, runs the task
 * queue by hand and emits the user's answers one at a time, recording what was shown on the way.
 */
#include "libs/installer/implementation/stages/user_preferences_stages.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "installer/app/event_system.h"
#include "libs/installer/implementation/stages/default_install_path.h"
#include "libs/pipeline/pipeline/co_invoker.h"
#include "libs/pipeline/pipeline/pipeline_test_support.h"

namespace ovra::zenkard {
namespace {

using testing::PipelineTestContext;

TEST(DefaultUserPreferencesTest, TakesTheOptionOrTheDefaultFolder) {
    struct Case {
        std::optional<std::wstring> option;
        std::string expected;
    };
    const Case cases[] = {
        {L"/srv/Квет apps", "/srv/Квет apps"},
        {L"relative/dir", "relative/dir"},
        {std::nullopt, GetDefaultInstallPath(L"KvetAdmin")},
    };
    for (const Case& c : cases) {
        PipelineTestContext test;
        test.shell.options.install_path.value = c.option;
        PipelineContext context;
        // A value from before must be replaced, not extended: without the clearing, "relative/dir"
        // would end up as "/previous/choice/relative/dir".
        context.install_path = "/previous/choice";
        context.target = InstallerTarget::KvetAdminOperator;
        DefaultUserPreferences(test.context, context).Do();
        EXPECT_EQ(context.install_path.string(), c.expected);
        EXPECT_EQ(context.target, InstallerTarget::KvetAdminOperator);
    }
}

// The user's answers, emitted in order once the stage waits.
class WaitUserPreferencesTest : public ::testing::Test {
protected:
    enum class Answer { Start, Cancel, DismissCancel };

    // Starts the stage, which suspends in its wait, then feeds it the answers and returns what it
    // gave. The last answer must be the one that ends the wait; the ones before it must not.
    std::optional<UserPreferences> Wait(const std::vector<Answer>& answers) {
        EventConnector connector(test.shell.eventSystem);
        connector.Connect<events::SetPreferences>(
            [this](const events::SetPreferences& e) { shown.push_back(e.preferences); });
        CoInvoker<> invoker(test.context, L"Preferences ");
        bool done = false;
        std::optional<UserPreferences> result;
        invoker.Start(
            [&] {
                result = WaitUserPreferences(test.context).Do(defaults);
                done = true;
            },
            [](std::exception&) {});
        // Delivers the posted SetPreferences, so that the defaults are recorded before the first
        // answer.
        test.RunQueue();
        for (const Answer answer : answers) {
            // Checked before each answer: showing the defaults must not end the wait, and neither
            // must a dismissed cancel that came earlier in the list.
            EXPECT_FALSE(done);
            switch (answer) {
                case Answer::Start:
                    test.shell.eventSystem.Emit<events::StartInstall>(chosen);
                    break;
                case Answer::Cancel:
                    test.shell.eventSystem.Emit<events::CancelInstallDecision<true>>();
                    break;
                case Answer::DismissCancel:
                    test.shell.eventSystem.Emit<events::CancelInstallDecision<false>>();
                    break;
            }
            test.RunQueue();
        }
        // The handler given to Start swallows exceptions, so a stage that throws shows up here, as
        // done left false.
        EXPECT_TRUE(done);
        return result;
    }

    PipelineTestContext test;
    const UserPreferences defaults{InstallerTarget::KvetAdminOperator, "/opt/KvetAdmin"};
    // Differs from defaults in both fields, so a stage that handed back its defaults would fail
    // the comparison.
    const UserPreferences chosen{InstallerTarget::KvetAdmin, "/home/u/Квет"};
    std::vector<UserPreferences> shown;
};

TEST_F(WaitUserPreferencesTest, EndsWithTheChoiceOrAConfirmedCancel) {
    struct Case {
        const char* name;
        std::vector<Answer> answers;
        bool started;
    };
    // With DismissCancel then Start, done is still false after the first answer, and the second
    // ends the wait with chosen.
    const Case cases[] = {
        {"start", {Answer::Start}, true},
        {"cancel", {Answer::Cancel}, false},
        {"dismissed cancel, then start", {Answer::DismissCancel, Answer::Start}, true},
        {"dismissed cancel, then cancel", {Answer::DismissCancel, Answer::Cancel}, false},
    };
    for (const Case& c : cases) {
        // The fixture and its list live through all the cases, so without this the second case
        // would count two entries.
        shown.clear();
        const std::optional<UserPreferences> result = Wait(c.answers);
        ASSERT_EQ(result.has_value(), c.started) << c.name;
        if (result) {
            EXPECT_EQ(result->install_type, chosen.install_type) << c.name;
            EXPECT_EQ(result->install_path, chosen.install_path) << c.name;
        }
        // Exactly one: a dismissed cancel must not make the stage post the defaults again.
        ASSERT_EQ(shown.size(), 1u) << c.name;
        EXPECT_EQ(shown[0].install_type, defaults.install_type) << c.name;
        EXPECT_EQ(shown[0].install_path, defaults.install_path) << c.name;
    }
}

}  // namespace
}  // namespace ovra::zenkard
