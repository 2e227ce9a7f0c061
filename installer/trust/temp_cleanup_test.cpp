/*
 * Exercises TempCleanup against real files, links and folders, and against log lines. A test
 * registers paths or actions, calls Run or lets the destructor do the work, then compares three
 * views: what is left on disk, what a LogCapture holds, and what Size or Paths still reports.
 * Because destroying a list runs whatever it still names, tests that end with entries listed call
 * Disarm first. The capture has to exist before the calls whose lines are checked.
 */
#include "installer/trust/temp_cleanup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "installer/app/log_capture.h"
#include "installer/app/test_files.h"
#include "installer/app/test_programs.h"

namespace ovra::zenkard {
namespace {

namespace fs = boost::filesystem;
using testing::AsNobody;
using testing::LogCapture;
using testing::TempFolder;

class TempCleanupTest : public ::testing::Test {
protected:
    // Builds a tree two levels deep, so removing it needs recursion: a plain remove fails on a
    // folder that is not empty.
    fs::path MakeDir(const std::string& name) {
        const fs::path dir = folder.Path() / name;
        fs::create_directories(dir / "inner");
        folder.Write(name + "/inner/file.txt", "data");
        folder.Write(name + "/top.txt", "data");
        return dir;
    }

    // The lines of `capture` that name `text` after "Cleaning ", in the order written.
    static std::vector<std::string> Cleaned(LogCapture& capture) {
        std::vector<std::string> names;
        // The TRACE prefix keeps out the DEBUG line "Cleaning 2 items", which would otherwise be
        // read as a path.
        for (const std::string& line : capture.LinesWith("TRACE   <TempCleanup::Run> Cleaning ")) {
            // "Cleaning " is 9 characters long, so the rest of the line is the path; a line ending
            // in "/x/b.tmp" yields "b.tmp".
            names.push_back(fs::path(line.substr(line.find("Cleaning ") + 9)).filename().string());
        }
        return names;
    }

    TempFolder folder;
};

TEST_F(TempCleanupTest, AnEmptyListRunsClean) {
    TempCleanup cleanup;
    LogCapture capture;
    EXPECT_TRUE(cleanup.Run(false));
    EXPECT_TRUE(capture.Has("DEBUG   <TempCleanup::Run> Cleaning 0 items"));
    EXPECT_TRUE(capture.Has("DEBUG   <TempCleanup::Run> 0 items left"));
}

TEST_F(TempCleanupTest, RemovesFoldersWithEverythingInThemNewestFirst) {
    const fs::path a = MakeDir("a");
    const fs::path b = folder.Write("b.tmp", "x");
    TempCleanup cleanup;
    LogCapture capture;
    cleanup.Add(a);
    // The temporary selects the Add overload that takes an rvalue, while the call above uses the
    // const reference one.
    cleanup.Add(fs::path(b));
    EXPECT_TRUE(capture.Has("DEBUG   <TempCleanup::Add> Will cleanup " + a.string() + " at exit"));
    EXPECT_TRUE(cleanup.Run(false));
    EXPECT_FALSE(fs::exists(a));
    EXPECT_FALSE(fs::exists(b));
    // The exact comparison also shows that a folder is logged once, under its own name, and not
    // once per file inside.
    EXPECT_EQ(Cleaned(capture), (std::vector<std::string>{"b.tmp", "a"}));
    EXPECT_TRUE(capture.Has("Cleaning 2 items"));
    EXPECT_TRUE(capture.Has("0 items left"));
    EXPECT_EQ(cleanup.Size(), 0u);
}

TEST_F(TempCleanupTest, APathThatIsGoneCountsAsCleaned) {
    TempCleanup cleanup;
    cleanup.Add(folder.Path() / "never-made");
    LogCapture capture;
    EXPECT_TRUE(cleanup.Run(false));
    // The "Cleaning" line is written only for a path that exists, so a missing one leaves no trace
    // of an attempt.
    EXPECT_TRUE(Cleaned(capture).empty());
    EXPECT_FALSE(capture.Has("Unable to clean"));
}

TEST_F(TempCleanupTest, ARegisteredLinkIsRemovedNotWhatItPointsTo) {
    const fs::path target = MakeDir("target");
    const fs::path link = folder.Path() / "link";
    fs::create_symlink(target, link);
    const fs::path dangling = folder.Path() / "dangling";
    fs::create_symlink(folder.Path() / "nothing", dangling);
    TempCleanup cleanup;
    cleanup.Add(link);
    cleanup.Add(dangling);
    EXPECT_TRUE(cleanup.Run(false));
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    // symlink_status looks at the link itself. Plain exists follows it and would be false for the
    // dangling link even before the run, proving nothing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dangling)));
    EXPECT_TRUE(fs::exists(target / "inner/file.txt"));
}

TEST_F(TempCleanupTest, TheDestructorRemovesWhatIsStillListed) {
    const fs::path a = MakeDir("a");
    {
        TempCleanup cleanup;
        cleanup.Add(a);
    }
    EXPECT_FALSE(fs::exists(a));
}

TEST_F(TempCleanupTest, DisarmKeepsTheFiles) {
    const fs::path a = MakeDir("a");
    const fs::path b = MakeDir("b");
    LogCapture capture;
    {
        TempCleanup cleanup;
        cleanup.Add(a);
        cleanup.Add(b);
        cleanup.Disarm();
        EXPECT_EQ(cleanup.Size(), 0u);
    }
    EXPECT_TRUE(capture.Has("DEBUG   <TempCleanup::Disarm> Disarmed, won't clean 2 items"));
    // Checked after the inner scope ends, so the destructor has had its chance to remove the files
    // too.
    EXPECT_TRUE(fs::exists(a / "inner/file.txt"));
    EXPECT_TRUE(fs::exists(b / "top.txt"));
}

// Paths inside the test's own folder: a list that failed to disarm removes nothing of
// anyone else's.
TEST_F(TempCleanupTest, RemoveForgetsEveryEqualPathAndKeepsTheOrder) {
    const fs::path root = folder.Path();
    TempCleanup cleanup;
    cleanup.Add(root / "a");
    cleanup.Add(root / "b");
    cleanup.Add(root / "a");
    cleanup.Add(root / "c");
    cleanup.Remove(root / "x");
    // Adding a, b, a, c at the front gives c, a, b, a: duplicates are kept, and removing the
    // unlisted x changes nothing.
    EXPECT_EQ(cleanup.Paths(),
              (std::vector<fs::path>{root / "c", root / "a", root / "b", root / "a"}));
    cleanup.Remove(root.string() + "//a");  // the same elements
    EXPECT_EQ(cleanup.Paths(), (std::vector<fs::path>{root / "c", root / "b"}));
    cleanup.Disarm();
}

TEST_F(TempCleanupTest, TakeOverPutsTheOtherListInFront) {
    const fs::path root = folder.Path();
    TempCleanup mine;
    TempCleanup other;
    mine.Add(root / "C");
    other.Add(root / "A");
    other.Add(root / "B");
    mine.TakeOver(other);
    // The other list reads B, A and goes in front of C as a block; moving its entries one at a
    // time from its front would give A, B, C.
    EXPECT_EQ(mine.Paths(), (std::vector<fs::path>{root / "B", root / "A", root / "C"}));
    EXPECT_EQ(other.Size(), 0u);
    mine.Disarm();
}

TEST_F(TempCleanupTest, AThrowingActionLeavesTheListAsItWas) {
    const fs::path a = folder.Write("a.tmp", "x");
    const fs::path b = folder.Write("b.tmp", "x");
    TempCleanup cleanup;
    cleanup.Add(a);
    cleanup.AddAction([] { throw std::runtime_error("action failed"); });
    cleanup.Add(b);
    // The list reads b, action, a, so b is deleted, the action throws and a is never reached.
    EXPECT_THROW(cleanup.Run(false), std::runtime_error);
    EXPECT_FALSE(fs::exists(b)) << "entries before the action were handled";
    EXPECT_TRUE(fs::exists(a)) << "entries after it were not";
    // The entry for b stays although its file is gone; a later run would count it as cleaned.
    EXPECT_EQ(cleanup.Size(), 3u);
    // Without this the destructor would run the list again and call the throwing action once more.
    cleanup.Disarm();
}

TEST_F(TempCleanupTest, ActionsRunInTheirTurnAndAreDropped) {
    // Declared before the list, as is the path below, because the actions hold references that
    // must outlive it.
    std::vector<std::string> order;
    const fs::path a = folder.Write("a.tmp", "x");
    TempCleanup cleanup;
    cleanup.AddAction([&order] { order.push_back("first added"); });
    cleanup.Add(a);
    cleanup.AddAction([&order, &a] { order.push_back(fs::exists(a) ? "before a" : "after a"); });
    EXPECT_TRUE(cleanup.Run(false));
    EXPECT_EQ(order, (std::vector<std::string>{"before a", "first added"}));
    EXPECT_EQ(cleanup.Size(), 0u);
}

// A file in a folder the user may not write to stays listed, fails the run (unless the
// leftovers are to be ignored) and is tried again by the next run.
TEST_F(TempCleanupTest, WhatCannotBeRemovedStaysListed) {
    const fs::path locked = MakeDir("locked");
    const fs::path file = locked / "top.txt";
    // Mode 0555: deleting a file needs write permission on its folder, not on the file, so even
    // the owner is refused.
    fs::permissions(locked, fs::owner_read | fs::owner_exe | fs::group_read | fs::group_exe |
                                fs::others_read | fs::others_exe);
    const auto check = [&file] {
        LogCapture capture;
        TempCleanup cleanup;
        cleanup.Add(file);
        const bool first = cleanup.Run(false);
        // Same leftover as in the first run, but ignored, so the result turns true while the entry
        // stays listed.
        const bool second = cleanup.Run(true);
        const bool logged =
            capture.Has("WARNING <TempCleanup::Run> Unable to clean " + file.string() +
                        ", error: Permission denied") &&
            capture.Has("DEBUG   <TempCleanup::Run> 1 items left") &&
            capture.Has("DEBUG   <TempCleanup::Run> Scheduling to remove 1 items later") &&
            capture.Has("ERROR   <TempCleanup::Run> Unable to clean 1 temp files");
        const bool kept = cleanup.Size() == 1 && fs::exists(file);
        // Comes after the size is read, since it empties the list, and spares the destructor a
        // third attempt.
        cleanup.Disarm();
        // Two "Cleaning" lines, one per run, show that the second run really tried again.
        return !first && second && logged && kept &&
               capture.LinesWith("Cleaning " + file.string()).size() == 2;
    };
    // Root is not bound by permission bits and would delete the file, so under root the check runs
    // through AsNobody.
    EXPECT_TRUE(geteuid() == 0 ? AsNobody(check) : check());
    // Gives the owner write permission back, so that the folder's contents can be deleted again.
    fs::permissions(locked, fs::owner_all);
}

}  // namespace
}  // namespace ovra::zenkard
