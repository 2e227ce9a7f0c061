/*
 * Runs the stage in a pipeline coroutine against real rpm installations made in temporary folders,
 * and checks the folder it returns, the order in which databases are asked and the log lines. The
 * fixture clears both test packages before and after each test, so one test's installation can't
 * answer another's query. Each test passes its querier to Find, which pumps the pipeline until the
 * stage has ended; only then are the result and the recorded queries read.
 */
#include "libs/installer/implementation/stages/find_installed_app.h"

#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "installer/app/log_capture.h"
#include "installer/platform/rpm_commands.h"
#include "installer/platform/rpm_test_support.h"
#include "libs/pipeline/pipeline/co_invoker.h"
#include "libs/pipeline/pipeline/pipeline_test_support.h"

namespace ovra::zenkard {
namespace {

namespace fs = boost::filesystem;
using testing::LogCapture;
using testing::TempFolder;
using testing::TestPackages;

// The program's private rpm home is registered once, beside the deployment tests.

// The real rpm querier, with each database it was asked recorded (true: per user).
class RecordingQuerier : public deployers::DeployQuerier {
public:
    std::optional<fs::path> InstallLocaton(std::string_view name, bool perUser) override {
        asked.push_back(perUser);
        return real_->InstallLocaton(name, perUser);
    }
    // Filled on the thread that runs the query and read after Find returns, so it needs no lock.
    std::vector<bool> asked;

private:
    std::unique_ptr<deployers::DeployQuerier> real_ = deployers::CreateRpmDeployQuerier();
};

// Makes the query job fail, which leaves AsyncCoCall's outer optional empty; Do turns that into no
// location.
class ThrowingQuerier : public deployers::DeployQuerier {
public:
    std::optional<fs::path> InstallLocaton(std::string_view, bool) override {
        throw std::runtime_error("rpm vanished");
    }
};

// Must be the name of the package TestPackages calls other, since that one is installed and then
// looked up by this name.
constexpr char kOther[] = "ovra-test-other";

class FindInstalledAppTest : public ::testing::Test {
protected:
    void SetUp() override {
        SKIP_UNLESS_PRIVATE_RPM();
        RemoveEverywhere();
    }
    void TearDown() override { RemoveEverywhere(); }

    static void RemoveEverywhere() {
        for (const char* name : {testing::kAppId, kOther}) {
            for (const bool perUser : {false, true}) {
                // Four name and database pairs are tried; a removal runs only where the query
                // finds a location.
                if (RpmQuery(name, perUser).GetInstallLocation()) {
                    RpmRemove(name, perUser, RpmRemove::Scripts::Skip).Run();
                }
            }
        }
    }

    std::optional<fs::path> Find(deployers::DeployQuerier& querier, std::string_view name) {
        testing::PipelineTestContext test;
        CoInvoker<> invoker(test.context, L"Find ");
        FindInstalledApp stage(test.context);
        bool done = false;
        // A value no test expects, so that an empty result can only have come from Do.
        std::optional<fs::path> result{"/not/set"};
        invoker.Start(
            [&] {
                result = stage.Do(querier, name);
                done = true;
            },
            [](std::exception&) {});
        // The coroutine writes to locals of this frame by reference, so the wait must come before
        // the return.
        test.RunUntil([&] { return done; });
        return result;
    }
};

TEST_F(FindInstalledAppTest, FindsAPerUserInstallationAfterAskingPerMachine) {
    TempFolder target;
    ASSERT_TRUE(RpmInstall(TestPackages::Get().app1, target.Path() / "app", true).Run());
    RecordingQuerier querier;
    LogCapture log;
    EXPECT_EQ(Find(querier, testing::kAppId), target.Path() / "app");
    EXPECT_EQ(querier.asked, (std::vector<bool>{false, true}));
    EXPECT_TRUE(log.Has("Try to find app [ovra-test-app] installed in per machine"));
    EXPECT_TRUE(log.Has("Try to find app [ovra-test-app] installed in per user"));
    EXPECT_TRUE(
        log.Has("Found app installed in " + (target.Path() / "app").string() + " per user"));
}

TEST_F(FindInstalledAppTest, PerMachineInstallationWinsWithoutAskingPerUser) {
    TempFolder machine;
    TempFolder user;
    ASSERT_TRUE(RpmInstall(TestPackages::Get().other, machine.Path(), false).Run());
    struct Case {
        const char* name;
        bool alsoPerUser;
    };
    // The cases build on each other: the per-machine installation stays, and the second adds a
    // per-user one in another folder, so a wrong choice would show in the path.
    for (const Case c : {Case{"machine only", false}, Case{"both", true}}) {
        if (c.alsoPerUser) {
            ASSERT_TRUE(RpmInstall(TestPackages::Get().other, user.Path(), true).Run());
        }
        RecordingQuerier querier;
        LogCapture log;
        EXPECT_EQ(Find(querier, kOther), machine.Path()) << c.name;
        EXPECT_EQ(querier.asked, std::vector<bool>{false}) << c.name;
        EXPECT_TRUE(log.Has("Found app installed in " + machine.Path().string() + " per machine"))
            << c.name;
        // This text occurs in the line logged before the per-user query, so its absence shows that
        // the lookup never began.
        EXPECT_FALSE(log.Has("installed in per user")) << c.name;
    }
}

TEST_F(FindInstalledAppTest, NotInstalledOrUnreadableIsNoLocation) {
    {
        RecordingQuerier querier;
        LogCapture log;
        EXPECT_EQ(Find(querier, testing::kAppId), std::nullopt);
        EXPECT_EQ(querier.asked, (std::vector<bool>{false, true}));
        EXPECT_FALSE(log.Has("Found app"));
    }
    ThrowingQuerier throwing;
    EXPECT_EQ(Find(throwing, testing::kAppId), std::nullopt);
}

// The name ends at a NUL character inside the view.
TEST_F(FindInstalledAppTest, NameEndsAtNul) {
    TempFolder target;
    ASSERT_TRUE(RpmInstall(TestPackages::Get().app1, target.Path(), true).Run());
    RecordingQuerier querier;
    // Appending the NUL as a char keeps it and the junk in the string; Do finds it at index 13 and
    // searches for the 13 characters before it.
    const std::string padded = std::string(testing::kAppId) + '\0' + "junk";
    EXPECT_EQ(Find(querier, padded), target.Path());
}

}  // namespace
}  // namespace ovra::zenkard
