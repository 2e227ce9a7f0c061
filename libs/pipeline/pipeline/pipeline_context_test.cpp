/*
 * Checks what a run starts from and how it is torn down. The first two tests are tables: version
 * texts go through the parser, and option sets go through FillPipelineContext into a fresh context
 * whose fields are compared with the expected values. The last test builds a controller whose
 * single stage waits for an event that is not sent, then destroys it and looks at what the unwound
 * stage left behind.
 */
#include "libs/pipeline/pipeline/pipeline_context.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "libs/pipeline/pipeline/co_awaiter.h"
#include "libs/pipeline/pipeline/pipeline.h"
#include "libs/pipeline/pipeline/pipeline_controller_base.h"
#include "libs/pipeline/pipeline/pipeline_test_support.h"

namespace ovra::zenkard {
namespace {

const ApplicationVersion kOwnVersion{22, 7248, 45, 0};

// Missing parts become zero, so "22.7248" gives 22.7248.0.0, and a trailing newline is accepted.
// The start of the text is strict: one leading blank or a minus sign is enough to get nullopt.
TEST(ApplicationVersionParseTest, ReadsLeadingNumbersAndRefusesTextWithoutAVersion) {
    struct Case {
        std::string text;
        std::optional<ApplicationVersion> expected;
    };
    const Case cases[] = {
        {"22.7248.45.3", ApplicationVersion{22, 7248, 45, 3}},
        {"22.7248", ApplicationVersion{22, 7248, 0, 0}},
        {"1.2.3.4\n", ApplicationVersion{1, 2, 3, 4}},
        {"", std::nullopt},
        {"<html>not found</html>", std::nullopt},
        {" 1.2.3.4", std::nullopt},
        {"-1.2", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ApplicationVersion::Parse(c.text), c.expected) << c.text;
    }
}

TEST(FillPipelineContextTest, TakesTheOptionsOrTheirDefaults) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas of the table cannot capture anything.
        void (*set)(InstallerProgramOptionsData&);
        ApplicationVersion local;
        std::string installPath;
    };
    const Case cases[] = {
        {"nothing given", [](InstallerProgramOptionsData&) {}, {}, ""},
        {"short current version",
         [](InstallerProgramOptionsData& o) { o.cur_version.value = L"1.2"; },
         {1, 2, 0, 0},
         ""},
        {"self-update without application version",
         [](InstallerProgramOptionsData& o) {
             // In this mode cur_version is passed over: 1.2 is given, yet the installer's own
             // 22.7248.45.0 is expected.
             o.mode.value = InstallerMode::SELF_UPDATE;
             o.cur_version.value = L"1.2";
         },
         kOwnVersion, ""},
        {"self-update with application version",
         [](InstallerProgramOptionsData& o) {
             o.mode.value = InstallerMode::SELF_UPDATE;
             o.app_version.value = L"23.1.2.3";
         },
         {23, 1, 2, 3},
         ""},
        {"empty install path",
         [](InstallerProgramOptionsData& o) { o.install_path.value = L""; },
         {},
         ""},
        {"install path",
         [](InstallerProgramOptionsData& o) { o.install_path.value = L"/opt/kvet"; },
         {},
         "/opt/kvet"},
    };
    for (const Case& c : cases) {
        InstallerProgramOptionsData options;
        // Set before the row's own change, so that the self-update rows can replace it.
        options.mode.value = InstallerMode::LAUNCHER;
        c.set(options);
        PipelineContext context;
        FillPipelineContext(context, options, kOwnVersion);
        EXPECT_EQ(context.local_version, c.local) << c.name;
        EXPECT_EQ(context.install_path.string(), c.installPath) << c.name;
        EXPECT_EQ(context.server_type, ServerType::Production) << c.name;
        EXPECT_EQ(context.target, InstallerTarget::KvetAdmin) << c.name;
        EXPECT_FALSE(context.debug) << c.name;
    }
}

// A controller that runs one waiting stage, as the run modes' controllers do.
class WaitingController : public PipelineControllerBase {
public:
    struct Wait {};
    struct Go {};
    WaitingController(InstallerAppContext& context, bool* unwound)
        : PipelineControllerBase(context, L"Waiting ") {
        auto stage = pipeline::Stage<Wait>(
            std::make_unique<Wait>(),
            pipeline::MakeStageDo([this, unwound](Wait&, const pipeline::PipelineView&) {
                // The frame refers to the shared state while it waits.
                struct Guard {
                    PipelineContext& shared;
                    bool* unwound;
                    // Reads the shared state during unwinding, so the flag turns true only if this
                    // destructor ran and found the context with its initial error code.
                    ~Guard() { *unwound = shared.error_code == InstallerErrorCode::None; }
                } guard{pipeline_context_, unwound};
                // Suspends the stage, which lets Start and so the constructor return with the
                // frame still alive.
                EventCoAwaiter<Go>(context_).Await();
            }),
            pipeline::MakeStageUndo([](Wait&) {}));
        pipeline_ = std::make_unique<
            pipeline::Pipeline<PipelineExecutionCoroutinePolicy, pipeline::Stage<Wait>>>(
            L"Waiting", execution_, std::make_tuple(std::move(stage)));
        pipeline_->Start();
    }
};

TEST(PipelineControllerBaseTest, DestroyingAWaitingControllerUnwindsItsStageSafely) {
    testing::PipelineTestContext test;
    bool unwound = false;
    {
        // Leaving the block runs the base destructor, whose Stop unwinds the frame while
        // pipeline_context_ still exists.
        WaitingController controller(test.context, &unwound);
        EXPECT_FALSE(unwound);
    }
    EXPECT_TRUE(unwound);
    EXPECT_TRUE(test.context.coroutineStack.empty());
}

}  // namespace
}  // namespace ovra::zenkard
