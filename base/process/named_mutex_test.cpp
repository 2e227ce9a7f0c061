/*
 * Checks the named lock from three sides: objects and threads of one process, a child process
 * killed while it holds the lock, and the file system underneath, where links, FIFOs and folders
 * of other owners stand in the library's way. A test draws names from the fixture, takes locks,
 * then compares the library's answer with the lock file on disk and the marker's value: 1 after a
 * release, 0 while held or after the holder was killed, -1 for no marker. Names are unique because
 * the lock folder is shared by the whole machine, and the fixture removes their traces after the
 * test body has dropped its locks.
 */
#include "base/process/named_mutex.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <semaphore.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/process/process_test_support.h"
#include "base/text/encoding.h"
#include "base/text/exception.h"

namespace ovra {
namespace {

using ovra::testing::Exists;
using ovra::testing::Utf8;

namespace fs = boost::filesystem;

// Repeats the library's path rule, so L"a/b" gives "<folder>/mt_a_b". The folder is asked for on
// each call and not cached, because one test changes the IPC namespace while it runs.
std::string LockFile(std::wstring name) {
    std::replace(name.begin(), name.end(), L'/', L'_');
    return detail::MutexLockFolder() + "/mt_" + Utf8(name);
}

// The marker's value, or -1 when there is no marker.
int SemaphoreValue(const std::wstring& name) {
    // Without O_CREAT the call opens an existing semaphore and fails otherwise, so looking for a
    // marker cannot make one.
    sem_t* sem = ::sem_open(detail::MakeSemaphoreName(name).c_str(), 0);
    if (sem == SEM_FAILED) return -1;
    int value = -1;
    ::sem_getvalue(sem, &value);
    ::sem_close(sem);
    return value;
}

// Hands out names no other test run uses and removes their lock files and markers.
class NamedMutexTest : public ::testing::Test {
protected:
    // The process id and the random salt keep parallel and later runs apart, and the counter
    // separates names within a run. The stem comes last so that a test can cut it off again by its
    // length.
    std::wstring UniqueName(const std::wstring& stem = L"") {
        static std::atomic<int> counter{0};
        static const unsigned salt = std::random_device()();
        std::wstring name = L"ovra_test_" + std::to_wstring(::getpid()) + L"_" +
                            std::to_wstring(salt) + L"_" + std::to_wstring(++counter) + stem;
        return Track(name);
    }

    // Removes what the name leaves behind when the test ends.
    const std::wstring& Track(const std::wstring& name) { return names_.emplace_back(name); }

    // Both removals ignore failure, since a test may have left no file or no marker. A fixture
    // that overrides this must still call it, or the tracked names stay behind on the machine.
    void TearDown() override {
        for (const std::wstring& name : names_) {
            ::unlink(LockFile(name).c_str());
            ::sem_unlink(detail::MakeSemaphoreName(name).c_str());
        }
    }

private:
    // Track returns a reference into this vector, which the next Track may invalidate by
    // reallocating, so callers copy the name at once.
    std::vector<std::wstring> names_;
};

// A child process that takes the mutex and holds it until it is killed.
class HoldingChild {
public:
    // Returns after the child has reported over the pipe, so no sleep is needed before testing the
    // lock. The child sends '1' once it has the mutex and '0' if taking it threw.
    explicit HoldingChild(const std::wstring& name, bool useSemaphore = true) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            try {
                NamedMutex held(name, useSemaphore);
                (void)!::write(ready[1], "1", 1);
                // The child must not leave this block by itself: unwinding would run the
                // destructor of `held` and release the lock properly, while the tests need a
                // holder that ends without releasing.
                for (;;) ::pause();
            } catch (...) {
                (void)!::write(ready[1], "0", 1);
            }
            ::_exit(1);
        }
        ::close(ready[1]);
        char answer = 0;
        // The parent has closed its own write end by now, so a child that dies before answering
        // makes read return 0. That counts as not holding and does not block the test.
        holding_ = ::read(ready[0], &answer, 1) == 1 && answer == '1';
        ::close(ready[0]);
    }
    ~HoldingChild() { Kill(); }

    bool Holding() const { return holding_; }
    void Kill() {
        // Makes a second call harmless, as when the destructor follows an explicit Kill. It also
        // covers a failed pipe or fork: kill with -1 would signal every process this user may
        // signal.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    // Stays -1 unless fork succeeds, and returns to -1 once the child has been reaped, so that a
    // process id the system may reuse is not signalled.
    pid_t pid_ = -1;
    bool holding_ = false;
};

TEST_F(NamedMutexTest, ExcludesOtherObjectsOfTheSameNameUntilReleased) {
    const std::wstring name = UniqueName();
    // Held in an optional so that the lock can be released in mid-test with reset().
    std::optional<NamedMutex> held(std::in_place, name);
    EXPECT_EQ(held->AcquisitionStatus(), MutexAcquisitionStatus::Normal);
    EXPECT_FALSE(NamedMutex::TryLock(name));
    EXPECT_FALSE(NamedMutex::TryLock(true, name, 0));
    held.reset();
    EXPECT_TRUE(NamedMutex::TryLock(name));
}

TEST_F(NamedMutexTest, TimeOutZeroFailsAtOnceWithTheReason) {
    const std::wstring name = UniqueName();
    NamedMutex held(name);
    try {
        // The 0 matters: this thread already holds the name, so the form without a limit would
        // wait for itself for good.
        NamedMutex again(name, 0);
        ADD_FAILURE() << "taken twice";
    } catch (const Exception& e) {
        EXPECT_EQ(e.ErrorCode(), -1);
        EXPECT_EQ(e.ErrorMessage(),
                  L"Не удалось создать мьютекс с именем \"" + name + L"\". timeout was reached");
    }
}

TEST_F(NamedMutexTest, PositiveTimeOutRetriesForAtLeastThatLong) {
    const std::wstring name = UniqueName();
    NamedMutex held(name);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(NamedMutex(true, name, 100), Exception);
    // Just the lower bound is checked, as a busy machine may stretch the wait. The steady clock
    // keeps changes of the system time out of the measurement.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}

TEST_F(NamedMutexTest, WaitersGetTheLockWhenTheHolderReleasesIt) {
    // Runs once with the constructor that waits without limit and once with a TryLock limited to
    // 60 s, since the two take different ways to the lock.
    for (const bool blocking : {true, false}) {
        SCOPED_TRACE(blocking);
        const std::wstring name = UniqueName();
        std::optional<NamedMutex> held(std::in_place, name);
        // A plain bool is enough: the waiter writes it, and this thread reads it after join(),
        // which orders the two accesses.
        bool taken = false;
        std::thread waiter([&] {
            if (blocking) {
                NamedMutex mine(name);
                taken = true;
            } else {
                taken = NamedMutex::TryLock(name, 60000).has_value();
            }
        });
        // The waiter may arrive before or after this release; in both orders it must end up with
        // the lock.
        held.reset();
        waiter.join();
        EXPECT_TRUE(taken);
    }
}

TEST_F(NamedMutexTest, AProcessKilledWhileHoldingLeavesAbandonedThenNormal) {
    const std::wstring name = UniqueName();
    HoldingChild child(name);
    ASSERT_TRUE(child.Holding());
    EXPECT_FALSE(NamedMutex::TryLock(name));  // another process holds it
    // Kill waits for the child to end, so the kernel has dropped its flock before the next
    // acquisition. The marker stays at 0, as the child had no chance to raise it.
    child.Kill();
    {
        // The block releases `next` before the name is taken again, which would otherwise block on
        // itself. That orderly release raises the marker, so the following holder sees Normal.
        NamedMutex next(name);
        EXPECT_EQ(next.AcquisitionStatus(), MutexAcquisitionStatus::Abandoned);
    }
    NamedMutex afterNext(name);
    EXPECT_EQ(afterNext.AcquisitionStatus(), MutexAcquisitionStatus::Normal);
}

TEST_F(NamedMutexTest, WithoutTheMarkerTheStatusIsAlwaysNormalAndNoSemaphoreIsMade) {
    const std::wstring name = UniqueName();
    HoldingChild child(name, false);
    ASSERT_TRUE(child.Holding());
    child.Kill();
    // The holder was killed just as in the test above, but with no marker there is nothing to tell
    // that from a release.
    auto next = NamedMutex::TryLock(name, 0, false);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->AcquisitionStatus(), MutexAcquisitionStatus::Normal);
    EXPECT_EQ(SemaphoreValue(name), -1);
}

TEST_F(NamedMutexTest, SlashAndUnderscoreNameTheSameMutex) {
    const std::wstring base = UniqueName(L"_a_b");
    // Swaps the four letters "_a_b" at the end for "_a/b", so "..._7_a_b" becomes "..._7_a/b".
    // Tracking the first spelling suffices for clean-up, because both lead to one file and one
    // marker.
    const std::wstring slashed = base.substr(0, base.size() - 4) + L"_a/b";
    NamedMutex held(slashed);
    EXPECT_FALSE(NamedMutex::TryLock(base));
}

TEST_F(NamedMutexTest, MoveAssignmentSwapsTheLocks) {
    const std::wstring first = UniqueName(), second = UniqueName();
    NamedMutex a(first);
    {
        NamedMutex b(second);
        // After the swap `a` holds `second`, and the end of the block destroys `b` and with it the
        // lock on `first`. The two checks below tell this from an assignment that drops or keeps
        // both.
        a = std::move(b);  // `b` now holds `first`
    }
    EXPECT_TRUE(NamedMutex::TryLock(first));
    EXPECT_FALSE(NamedMutex::TryLock(second));
}

TEST_F(NamedMutexTest, SemaphoreNamesPast250BytesEndWithTheHashOfTheFullName) {
    const std::wstring shortName = UniqueName(L"/x");
    EXPECT_EQ(detail::MakeSemaphoreName(shortName),
              "/ovra_" + Utf8(shortName.substr(0, shortName.size() - 2)) + "_x");

    // Two bytes a letter: the marker's name is too long, the lock file's is not.
    const std::wstring base = UniqueName();
    // Picks the fewest letters that pass the limit. With a base of 36 bytes, (246 - 36) / 2 + 1 =
    // 106 letters make 212 bytes: the marker's name would have 6 + 36 + 212 = 254 bytes, over 250,
    // while "mt_" + name has 251 and still fits the usual 255-byte limit of a file name.
    const std::size_t letters = (246 - Utf8(base).size()) / 2 + 1;
    const std::wstring longName = Track(base + std::wstring(letters, L'ж'));
    const std::string semaphore = detail::MakeSemaphoreName(longName);
    EXPECT_LE(semaphore.size(), 251u);
    ASSERT_GT(semaphore.size(), 33u);
    // The tail is "-" and 32 hexadecimal digits, 33 bytes together. The size check above keeps
    // this index from wrapping round.
    EXPECT_EQ(semaphore[semaphore.size() - 33], '-');
    EXPECT_EQ(semaphore.rfind("/ovra_ovra_test_", 0), 0u);
    const std::string hash = semaphore.substr(semaphore.size() - 32);
    EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos) << hash;
    // The added letter lies beyond the cut, so the hash alone can keep the two names apart.
    EXPECT_NE(detail::MakeSemaphoreName(longName + L"ж"), semaphore);

    {
        NamedMutex held(longName);
        EXPECT_EQ(held.AcquisitionStatus(), MutexAcquisitionStatus::Normal);
        EXPECT_EQ(SemaphoreValue(longName), 0);
    }
    EXPECT_EQ(SemaphoreValue(longName), 1);
}

TEST_F(NamedMutexTest, SharedObjectsGetTheirModesWithoutTouchingTheUmask) {
    // A mask of 077 would turn a requested 0644 into 0600. The modes checked below therefore hold
    // only if the library sets them apart from the mask, which belongs to the whole process.
    const mode_t previous = ::umask(077);
    const std::wstring name = UniqueName();
    {
        NamedMutex held(name);
        // The mask can be read only by setting it, so this sets the same value again and looks at
        // the one returned.
        EXPECT_EQ(::umask(077), 077u);  // unchanged by the acquisition
    }
    ::umask(previous);
    struct stat st;
    ASSERT_EQ(::stat(LockFile(name).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    const std::string semaphore = detail::MakeSemaphoreName(name);
    // On Linux a POSIX semaphore "/x" appears as the file /dev/shm/sem.x, hence the dropped
    // leading slash.
    ASSERT_EQ(::stat(("/dev/shm/sem." + semaphore.substr(1)).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    ASSERT_EQ(::lstat(detail::MutexLockFolder().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The shared folder may have been made by root, whose choice of mode is not this process's, so
    // the exact mode is checked just for an own folder.
    if (st.st_uid == ::geteuid()) {
        EXPECT_EQ(st.st_mode & 07777, 01777u);
    }
}

TEST_F(NamedMutexTest, APlantedLinkIsNotFollowed) {
    const std::wstring name = UniqueName();
    char target[] = "/tmp/ovra_mutex_target_XXXXXX";
    // The target is a real regular file, so following the link would give a lockable file. The
    // refusal below must come from the link itself.
    const int fd = ::mkstemp(target);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ::mkdir(detail::MutexLockFolder().c_str(), 01777);
    ASSERT_EQ(::symlink(target, LockFile(name).c_str()), 0);
    EXPECT_FALSE(NamedMutex::TryLock(name));
    EXPECT_THROW(NamedMutex(name, 0), Exception);
    ::unlink(target);
}

// Another local user plants a FIFO at a lock file's name: opening it for reading would wait
// for a writer for good, before any limit of the acquisition applies. Every way of taking
// the lock refuses it at once.
TEST_F(NamedMutexTest, AFifoAtTheLockFilesNameIsRefusedAtOnce) {
    // The Try forms report failure by an empty result, so their entries throw when they do get the
    // lock. That lets one loop judge constructors and Try forms alike.
    const struct {
        const char* what;
        std::function<void(const std::wstring&)> take;
    } cases[] = {
        {"without a time limit", [](const std::wstring& name) { NamedMutex held(name); }},
        {"with a time limit", [](const std::wstring& name) { NamedMutex held(name, 1000); }},
        {"TryLock",
         [](const std::wstring& name) {
             if (NamedMutex::TryLock(name, 1000)) throw std::runtime_error("taken");
         }},
        {"TryLockExisting",
         [](const std::wstring& name) {
             if (NamedMutex::TryLockExisting(name)) throw std::runtime_error("taken");
         }},
    };
    { NamedMutex folderMade(UniqueName()); }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring name = UniqueName();
        const std::string path = LockFile(name);
        ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
        // Root gives the FIFO to another user as in the real situation. Other accounts cannot, and
        // test with a FIFO of their own, which is refused for its type just the same.
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(path.c_str(), testing::kOtherUser, testing::kOtherUser), 0);
        }
        // Keeps "none" if `take` does not finish. A return without an exception empties it, which
        // means refused for the Try forms but taken for the constructors.
        std::wstring error = L"none";
        EXPECT_TRUE(testing::EndsInTime(
            [&] {
                try {
                    c.take(name);
                    error.clear();
                } catch (const Exception& e) {
                    error = e.ErrorMessage();
                } catch (const std::exception&) {
                    error = L"taken";
                }
            },
            [&] { testing::MeetAt(path, O_WRONLY); }));
        // The label decides what is expected: those that begin with "Try" must return empty, the
        // others must throw with the reason. Renaming a case can change its branch.
        if (std::string(c.what).rfind("Try", 0) == 0) {
            EXPECT_EQ(error, L"");
        } else {
            EXPECT_NE(error.find(L"Error opening mutex file"), std::wstring::npos) << Utf8(error);
            EXPECT_NE(error.find(L"not a regular file"), std::wstring::npos) << Utf8(error);
        }
        struct stat st;
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));  // left alone
    }
}

// Whoever owns the lock folder owns every lock in it, and a folder whose entries anyone
// may replace lets anyone swap a held lock file for a free one. Such a folder is refused.
TEST_F(NamedMutexTest, OnlyALockFolderOfThisUserOrRootThatOthersCannotChangeIsUsed) {
    // The sticky bit makes the difference between 01777 and 0777: both let anyone add entries, but
    // with it a user cannot remove or rename another's file. Write permission for the group alone,
    // 0775, is refused too.
    const struct {
        const char* what;
        bool otherOwner;
        mode_t mode;
        bool used;
    } cases[] = {
        {"own, sticky and open to all", false, 01777, true},
        {"own, closed to others", false, 0755, true},
        {"own, open to all but not sticky", false, 0777, false},
        {"own, open to its group but not sticky", false, 0775, false},
        {"another user's, sticky", true, 01777, false},
    };
    const char* previous = std::getenv("OVRA_IPC_NAMESPACE");
    // Copied because setenv may invalidate the text getenv points to. Afterwards `previous` serves
    // merely to tell an unset variable from an empty one.
    const std::string saved = previous ? previous : "";
    int counter = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.otherOwner && ::geteuid() != 0) continue;  // needs root to give the folder away
        // Gives each case a folder of its own, such as "/tmp/.ovra_mtx_t4242f1" for process 4242,
        // so that the shared folder's owner and mode stay untouched.
        const std::string space =
            "t" + std::to_string(::getpid()) + "f" + std::to_string(++counter);
        ::setenv("OVRA_IPC_NAMESPACE", space.c_str(), 1);
        const std::string folder = detail::MutexLockFolder();
        ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
        if (c.otherOwner) {
            ASSERT_EQ(::chown(folder.c_str(), testing::kOtherUser, testing::kOtherUser), 0);
        }
        // The mode is set separately because the umask would trim the one passed to mkdir.
        ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
        const std::wstring name = UniqueName();
        const std::wstring error = testing::ErrorOf([&] { NamedMutex held(name, 0); });
        if (c.used) {
            EXPECT_EQ(error, L"");
        } else {
            EXPECT_NE(error.find(L"Error opening mutex folder " + fs::path(folder).wstring()),
                      std::wstring::npos)
                << Utf8(error);
            EXPECT_FALSE(NamedMutex::TryLock(name, 0, false));
        }
        EXPECT_FALSE(Exists(folder + "/mt_" + Utf8(name)) && !c.used);
        // The lock files go with their folder here. By the time TearDown runs, the namespace is
        // restored and LockFile points elsewhere, so it clears just the markers of these names.
        fs::remove_all(folder);
    }
    if (previous) {
        ::setenv("OVRA_IPC_NAMESPACE", saved.c_str(), 1);
    } else {
        ::unsetenv("OVRA_IPC_NAMESPACE");
    }
}

// Sets up three states and checks what the sweep keeps. Released: free file and marker 1, both
// removed. Held: locked file and marker 0, both kept. Abandoned: free file and marker 0, so the
// file goes and the marker stays.
TEST_F(NamedMutexTest, LoadingTheLibrarySweepsUnheldLockFilesAndFreeMarkers) {
    const std::wstring released = UniqueName(), held = UniqueName(), abandoned = UniqueName();
    { NamedMutex once(released); }
    NamedMutex holding(held);
    {
        HoldingChild child(abandoned);
        ASSERT_TRUE(child.Holding());
    }
    ASSERT_EQ(SemaphoreValue(abandoned), 0);

    // A fresh process loading the library: this very test program, listing its tests.
    const pid_t pid = ::fork();
    // The exec starts the program anew, which runs the load-time sweep again; a bare fork would
    // not. Listing the tests ends without running them, so this test does not start itself over. A
    // failed exec shows as exit status 127.
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::execl("/proc/self/exe", "base_process_test", "--gtest_list_tests", nullptr);
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_FALSE(Exists(LockFile(released)));
    EXPECT_EQ(SemaphoreValue(released), -1);
    EXPECT_TRUE(Exists(LockFile(held)));
    EXPECT_EQ(SemaphoreValue(held), 0);
    EXPECT_FALSE(Exists(LockFile(abandoned)));
    EXPECT_EQ(SemaphoreValue(abandoned), 0);  // the next holder must still learn of it
    // The sweep took the lock file, so this makes a new one, and the surviving marker at 0 still
    // yields Abandoned.
    NamedMutex next(abandoned);
    EXPECT_EQ(next.AcquisitionStatus(), MutexAcquisitionStatus::Abandoned);
}

// A private folder stands in for the shared one.
class MutexSweepTest : public NamedMutexTest {
protected:
    void SetUp() override {
        // mkdtemp writes the final name into this array, so it must be writable. The folder it
        // makes belongs to this user, as the sweep requires.
        char pattern[] = "/tmp/ovra_sweep_test_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        // A sibling and not a subfolder, so that a sweep of folder_ can reach it only through a
        // link.
        outside_ = folder_ + "_outside";
        fs::create_directory(outside_);
    }
    void TearDown() override {
        fs::remove_all(folder_);
        fs::remove_all(outside_);
        // Removes the link and not what it points to; in tests that made no such link this does
        // nothing.
        fs::remove(folder_ + "_link");
        NamedMutexTest::TearDown();
    }
    // Opening the stream creates the file, and nobody locks it, so to the sweep it is a lock file
    // without a holder.
    void Touch(const std::string& path) { std::ofstream(path) << ""; }

    std::string folder_, outside_;
};

TEST_F(MutexSweepTest, LinksAreNeitherFollowedNorRemoved) {
    // The control: its removal shows that the sweep did run, without which the surviving link
    // would prove nothing.
    Touch(folder_ + "/mt_plain");
    Touch(outside_ + "/victim");
    fs::create_symlink(outside_ + "/victim", folder_ + "/mt_link");
    detail::CollectMutexGarbage(folder_);
    EXPECT_FALSE(Exists(folder_ + "/mt_plain"));
    EXPECT_TRUE(Exists(folder_ + "/mt_link"));
    EXPECT_TRUE(Exists(outside_ + "/victim"));
}

TEST_F(MutexSweepTest, AFolderThatIsALinkIsNotSwept) {
    // Would be swept if the folder were reached by its real path, so its survival shows that the
    // link was refused.
    Touch(outside_ + "/mt_unheld");
    fs::create_symlink(outside_, folder_ + "_link");
    detail::CollectMutexGarbage(folder_ + "_link");
    EXPECT_TRUE(Exists(outside_ + "/mt_unheld"));
}

TEST_F(MutexSweepTest, AFolderOfAnotherUserIsNotSwept) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the folder away";
    Touch(folder_ + "/mt_unheld");
    // Just the folder changes hands and the file inside keeps its owner, so it is the folder's
    // owner that stops the sweep.
    ASSERT_EQ(::chown(folder_.c_str(), 65534, 65534), 0);
    detail::CollectMutexGarbage(folder_);
    EXPECT_TRUE(Exists(folder_ + "/mt_unheld"));
}

}  // namespace
}  // namespace ovra
