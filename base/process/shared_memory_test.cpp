/*
 * Checks the life of a shared segment from the outside, through its file in "/dev/shm", and from
 * the inside, through the mapped bytes. A segment counts as live while some open descriptor
 * carries a shared flock, so the tests produce live, stale and foreign objects by choosing who
 * holds that lock. Holders in other processes are forked children that report by pipe, which fixes
 * the order of steps without sleeping. The fixture records each key it gives out and clears the
 * names derived from it after the test.
 */
#include "base/process/shared_memory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/process/named_mutex.h"
#include "base/process/process_test_support.h"
#include "base/text/encoding.h"
#include "base/text/exception.h"

namespace ovra {
namespace {

using ovra::testing::ErrorOf;
using ovra::testing::Exists;
using ovra::testing::Utf8;

std::string ObjectPath(const std::wstring& key) {
    return "/dev/shm/" + detail::SharedMemorySystemName(key);
}

// Hands out keys no other test run uses and removes what they leave behind.
class SharedMemoryTest : public ::testing::Test {
protected:
    // Process id, random salt and counter together keep keys apart between runs and within one.
    // The key is returned by value, so a later call that grows `keys_` does not affect it.
    std::wstring UniqueKey() {
        static std::atomic<int> counter{0};
        static const unsigned salt = std::random_device()();
        return keys_.emplace_back(L"ovra_test." + std::to_wstring(::getpid()) + L"_" +
                                  std::to_wstring(salt) + L"_" + std::to_wstring(++counter));
    }

    // Runs after the test's own SharedMemory objects are gone. Results are ignored because a name
    // may already be removed. The lock name must match the one UnixSharedMemory builds, or the
    // mutex's file and semaphore stay behind.
    void TearDown() override {
        for (const std::wstring& key : keys_) {
            const std::wstring object = detail::MakeSharedMemoryName(key);
            ::shm_unlink(("/" + detail::SharedMemorySystemName(key)).c_str());
            const std::wstring lock = L"__OVRA_SHARED_MEMORY_MUTEX__" + object;
            ::unlink((detail::MutexLockFolder() + "/mt_" + Utf8(lock)).c_str());
            ::sem_unlink(detail::MakeSemaphoreName(lock).c_str());
        }
    }

private:
    std::vector<std::wstring> keys_;
};

// A child process that runs `body` with its end of two pipes: it reports on `report` and
// waits for the parent's word on `command`.
class TalkingChild {
public:
    // Each side closes the pipe ends it does not use: the parent's Read sees end of file only when
    // no process has the write end open. The child leaves by _exit, so it runs neither TearDown
    // nor the destructors of objects copied by the fork; locals of `body` are still destroyed when
    // it returns.
    template <class Body>
    explicit TalkingChild(Body body) {
        int toParent[2], toChild[2];
        if (::pipe(toParent) != 0 || ::pipe(toChild) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(toParent[0]);
            ::close(toChild[1]);
            // Stays 1 when `body` throws, so Wait reports a failure.
            int code = 1;
            try {
                code = body(toParent[1], toChild[0]);
            } catch (...) {
            }
            ::_exit(code);
        }
        ::close(toParent[1]);
        ::close(toChild[0]);
        report_ = toParent[0];
        command_ = toChild[1];
    }
    ~TalkingChild() {
        Kill();
        ::close(report_);
        ::close(command_);
    }

    // The child's next report byte; 0 when it ended without one.
    char Read() {
        char c = 0;
        return ::read(report_, &c, 1) == 1 ? c : 0;
    }
    void Tell(char c) { (void)!::write(command_, &c, 1); }
    // The child's exit code.
    int Wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        // The process is reaped and its id may be reused; clearing it keeps a later Kill from
        // signalling a stranger.
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // SIGKILL runs no destructors, so a segment the child held is left in place. Waiting for the
    // child's end makes sure its flock is gone before the caller goes on.
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        Wait();
    }

private:
    pid_t pid_ = -1;
    int report_ = -1;
    int command_ = -1;
};

TEST(SharedMemoryName, EscapesDotsAndSlashes) {
    EXPECT_EQ(detail::MakeSharedMemoryName(L"a.b/c\\d"), L"ovra_shm_a_dot_b_c__d");
    EXPECT_EQ(detail::MakeSharedMemoryName(L"ключ"), L"ovra_shm_ключ");
}

TEST_F(SharedMemoryTest, ASegmentLockHeldElsewhereFailsAfterTheTimeLimit) {
    const std::wstring key = UniqueKey();
    // Made before the lock is taken and kept alive, so the segment itself is fine and both
    // attempts below can fail only on the wait for the lock.
    SharedMemory shm(SharedMemoryMode::Create, key, SharedMemoryAccess::ReadWrite, 16);
    const testing::LockLimit limit(100);
    {
        NamedMutex held(L"__OVRA_SHARED_MEMORY_MUTEX__" + detail::MakeSharedMemoryName(key));
        for (const SharedMemoryMode mode :
             {SharedMemoryMode::Open, SharedMemoryMode::OpenOrCreate}) {
            const std::wstring error =
                ErrorOf([&] { SharedMemory(mode, key, SharedMemoryAccess::ReadOnly, 16); });
            EXPECT_NE(error.find(L"timeout was reached"), std::wstring::npos) << error;
        }
    }
    // The lock was released with the inner scope, so the same key opens again. The size of 0 is
    // ignored when a segment is only opened.
    SharedMemory again(SharedMemoryMode::Open, key, SharedMemoryAccess::ReadOnly, 0);
}

TEST_F(SharedMemoryTest, CreateGivesZeroedMemoryAndASecondCreateFails) {
    const std::wstring key = UniqueKey();
    SharedMemory shm(SharedMemoryMode::Create, key, SharedMemoryAccess::ReadWrite, 100);
    EXPECT_EQ(shm.Name(), key);
    EXPECT_EQ(shm.Size(), 100u);
    const auto* bytes = static_cast<const unsigned char*>(shm.Ptr());
    EXPECT_EQ(std::count(bytes, bytes + 100, 0), 100);
    // The second Create opens its own descriptor, and flock conflicts between separate opens even
    // within one process. Its exclusive try therefore fails, which marks the segment as live.
    EXPECT_EQ(ErrorOf([&] {
                  SharedMemory(SharedMemoryMode::Create, key, SharedMemoryAccess::ReadWrite, 100);
              }),
              L"Не удалось создать сегмент разделяемой памяти памяти с именем \"" + key +
                  L"\", так как он уже существует");
}

TEST_F(SharedMemoryTest, OpenOfAKeyNobodyHoldsFailsAndRemovesAStaleObject) {
    const std::wstring key = UniqueKey();
    const std::string object = "/" + detail::SharedMemorySystemName(key);
    // Without a flock on it, the exclusive lock tried during opening succeeds; the object is then
    // taken for stale and removed before the error is thrown.
    const int fd = ::shm_open(object.c_str(), O_CREAT | O_RDWR, 0600);  // no holder mark
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 64), 0);
    ::close(fd);
    EXPECT_EQ(ErrorOf([&] {
                  SharedMemory(SharedMemoryMode::Open, key, SharedMemoryAccess::ReadWrite, 0);
              }),
              L"Сегмент разделяемой памяти памяти с именем \"" + key + L"\" не существует");
    EXPECT_FALSE(Exists(ObjectPath(key)));
}

TEST_F(SharedMemoryTest, TheLastHolderRemovesTheSegmentAndLaterOpenOrCreateStartsAfresh) {
    const std::wstring key = UniqueKey();
    {
        SharedMemory first(SharedMemoryMode::OpenOrCreate, key, SharedMemoryAccess::ReadWrite, 32);
        std::memcpy(first.Ptr(), "old", 4);
        // The 999 has no effect: the live segment keeps its 32 bytes. At the end of the scope
        // `second` goes first and finds the mark of `first`, so only `first` removes the object.
        SharedMemory second(SharedMemoryMode::OpenOrCreate, key, SharedMemoryAccess::ReadOnly, 999);
        EXPECT_EQ(second.Size(), 32u);  // opened, not made
        EXPECT_STREQ(static_cast<const char*>(second.Ptr()), "old");
    }
    EXPECT_FALSE(Exists(ObjectPath(key)));
    SharedMemory fresh(SharedMemoryMode::OpenOrCreate, key, SharedMemoryAccess::ReadWrite, 32);
    EXPECT_EQ(static_cast<const char*>(fresh.Ptr())[0], '\0');
}

TEST_F(SharedMemoryTest, TwoProcessesShareMemoryByName) {
    const std::wstring key = UniqueKey();
    // Optional, so that the parent can let go of the segment while the child still holds it.
    std::optional<SharedMemory> parent(std::in_place, SharedMemoryMode::Create, key,
                                       SharedMemoryAccess::ReadWrite, 64);
    std::memcpy(parent->Ptr(), "from parent", 12);

    TalkingChild child([&](int report, int command) {
        SharedMemory shm(SharedMemoryMode::Open, key, SharedMemoryAccess::ReadWrite, 0);
        char* bytes = static_cast<char*>(shm.Ptr());
        const bool saw = std::strcmp(bytes, "from parent") == 0;
        // Offset 32 keeps the texts apart: the parent's takes bytes 0 to 11 and this one 32 to 42,
        // each with its terminator. It is written before the report byte, so the parent reads it
        // complete.
        std::memcpy(bytes + 32, "from child", 11);
        (void)!::write(report, saw ? "y" : "n", 1);
        char go = 0;
        (void)!::read(command, &go, 1);  // hold the segment until told
        return 0;
    });
    ASSERT_EQ(child.Read(), 'y');
    EXPECT_STREQ(static_cast<const char*>(parent->Ptr()) + 32, "from child");

    // The destructor's exclusive try fails against the child's mark, so the file stays. On Linux
    // that failed conversion also drops the parent's shared lock, so the descriptor copied by the
    // fork does not stop the child from removing the segment later.
    parent.reset();
    EXPECT_TRUE(Exists(ObjectPath(key)));  // the child still holds it
    child.Tell('x');
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_FALSE(Exists(ObjectPath(key)));  // its last holder removed it
}

TEST_F(SharedMemoryTest, AKilledHoldersSegmentIsRemovedByTheNextCollectionOrCreate) {
    for (const bool collect : {true, false}) {
        SCOPED_TRACE(collect);
        const std::wstring key = UniqueKey();
        TalkingChild child([&](int report, int) {
            SharedMemory shm(SharedMemoryMode::Create, key, SharedMemoryAccess::ReadWrite, 16);
            std::memcpy(shm.Ptr(), "stale", 6);
            (void)!::write(report, "y", 1);
            // Never leaves the loop, so `shm` is not destroyed and only the kill ends the holder.
            // The return below gives the lambda its int result.
            for (;;) ::pause();
            return 0;
        });
        ASSERT_EQ(child.Read(), 'y');
        child.Kill();
        ASSERT_TRUE(Exists(ObjectPath(key)));
        if (collect) {
            CollectSHMGarbage();
            EXPECT_FALSE(Exists(ObjectPath(key)));
        } else {
            // Create succeeds only because the unmarked leftover is removed first; a live one
            // would make it throw.
            SharedMemory shm(SharedMemoryMode::Create, key, SharedMemoryAccess::ReadWrite, 16);
            EXPECT_EQ(static_cast<const char*>(shm.Ptr())[0], '\0');
        }
    }
}

TEST_F(SharedMemoryTest, CollectionKeepsHeldSegments) {
    const std::wstring key = UniqueKey();
    SharedMemory shm(SharedMemoryMode::Create, key, SharedMemoryAccess::ReadWrite, 16);
    // The collector's probe cannot get the exclusive lock while `shm` holds its shared one, so it
    // closes its descriptor and leaves the file.
    CollectSHMGarbage();
    EXPECT_TRUE(Exists(ObjectPath(key)));
    SharedMemory again(SharedMemoryMode::Open, key, SharedMemoryAccess::ReadOnly, 0);
}

TEST_F(SharedMemoryTest, SegmentsAreTheOwnersOnlyWhateverTheUmask) {
    const std::wstring key = UniqueKey();
    // With an empty mask the system strips no permission bits, so the 0600 found below must come
    // from the library. Restoring the old mask returns the one in force, and 0 there proves that
    // creation did not change it.
    const mode_t previous = ::umask(0);
    SharedMemory shm(SharedMemoryMode::Create, key, SharedMemoryAccess::ReadWrite, 16);
    EXPECT_EQ(::umask(previous), 0u);
    struct stat st;
    ASSERT_EQ(::stat(ObjectPath(key).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// Another user plants a live segment under a key this process uses: its contents are not to
// be trusted, nor its memory written.
TEST_F(SharedMemoryTest, ASegmentOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make an object of another user";
    const std::wstring key = UniqueKey();
    const std::string object = "/" + detail::SharedMemorySystemName(key);
    const int planted = ::shm_open(object.c_str(), O_CREAT | O_EXCL | O_RDWR, 0666);
    ASSERT_GE(planted, 0);
    ASSERT_EQ(::ftruncate(planted, 64), 0);
    ASSERT_EQ(::fchown(planted, 4242, 4242), 0);
    // With the mark in place the object would pass as live, so the refusal must come from the
    // owner check: 4242 against the effective user 0.
    ASSERT_EQ(::flock(planted, LOCK_SH), 0);  // held, so not stale

    for (const SharedMemoryMode mode : {SharedMemoryMode::Open, SharedMemoryMode::OpenOrCreate}) {
        SCOPED_TRACE(static_cast<int>(mode));
        EXPECT_NE(ErrorOf([&] {
                      SharedMemory shm(mode, key, SharedMemoryAccess::ReadWrite, 64);
                      std::memset(shm.Ptr(), 'x', 64);
                  }),
                  L"");
    }
    // Read through the planted descriptor: any 'x' here would mean that a refused open still gave
    // out writable memory.
    char bytes[64];
    ASSERT_EQ(::pread(planted, bytes, sizeof bytes, 0), 64);
    EXPECT_EQ(std::count(bytes, bytes + 64, '\0'), 64);
    EXPECT_TRUE(Exists(ObjectPath(key)));
    ::close(planted);
}

// Another local user puts a FIFO at a segment's name: opening it for use would wait for a
// writer for good while holding the segment's lock, and every other user of the key would
// wait on that lock. It is refused at once, and the key's lock is free again.
TEST_F(SharedMemoryTest, AFifoAtTheNameIsRefusedWithoutWaiting) {
    const struct {
        SharedMemoryMode mode;
        SharedMemoryAccess access;
    } cases[] = {
        {SharedMemoryMode::Create, SharedMemoryAccess::ReadWrite},
        {SharedMemoryMode::Open, SharedMemoryAccess::ReadWrite},
        {SharedMemoryMode::OpenOrCreate, SharedMemoryAccess::ReadOnly},
        {SharedMemoryMode::OpenOrCreate, SharedMemoryAccess::ReadWrite},
    };
    for (const auto& c : cases) {
        // Puts both values in one number: 1 is Create with ReadWrite, 20 is OpenOrCreate with
        // ReadOnly.
        SCOPED_TRACE(static_cast<int>(c.mode) * 10 + static_cast<int>(c.access));
        const std::wstring key = UniqueKey();
        const std::string path = ObjectPath(key);
        ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
        if (::geteuid() == 0) {
            ASSERT_EQ(::chown(path.c_str(), testing::kOtherUser, testing::kOtherUser), 0);
        }
        std::wstring error;
        EXPECT_TRUE(testing::EndsInTime(
            [&] { error = ErrorOf([&] { SharedMemory shm(c.mode, key, c.access, 16); }); },
            [&] { testing::MeetAt(path, O_WRONLY); }));
        EXPECT_NE(error, L"");
        // The refusal is thrown while the segment's mutex is held; getting it here shows that
        // unwinding released it.
        EXPECT_TRUE(NamedMutex::TryLock(L"__OVRA_SHARED_MEMORY_MUTEX__" +
                                        detail::MakeSharedMemoryName(key)));
        struct stat st;
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));  // left alone
    }
}

TEST_F(SharedMemoryTest, AnUnknownModeIsAnInternalError) {
    const std::wstring key = UniqueKey();
    EXPECT_EQ(ErrorOf([&] {
                  SharedMemory(static_cast<SharedMemoryMode>(3), key, SharedMemoryAccess::ReadWrite,
                               16);
              }),
              L"Неизвестный режим работы общей памяти");
    // The mode is checked before any segment is made, so no file appears.
    EXPECT_FALSE(Exists(ObjectPath(key)));
}

TEST_F(SharedMemoryTest, MovingKeepsTheSegmentOpen) {
    const std::wstring key = UniqueKey(), other = UniqueKey();
    SharedMemory moved(SharedMemoryMode::Create, key, SharedMemoryAccess::ReadWrite, 16);
    SharedMemory target(std::move(moved));
    EXPECT_EQ(target.Name(), key);
    SharedMemory assigned(SharedMemoryMode::Create, other, SharedMemoryAccess::ReadWrite, 16);
    // Assignment swaps both name and segment: `assigned` gets the one of `key`, and `target` keeps
    // the one of `other` open until it is destroyed.
    assigned = std::move(target);
    EXPECT_EQ(assigned.Name(), key);
    EXPECT_EQ(target.Name(), other);
    EXPECT_EQ(assigned.Size(), 16u);
    EXPECT_TRUE(Exists(ObjectPath(key)));
    EXPECT_TRUE(Exists(ObjectPath(other)));  // `target` holds it now
}

}  // namespace
}  // namespace ovra
