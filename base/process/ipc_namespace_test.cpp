/*
 * Checks that OVRA_IPC_NAMESPACE gives a program its own lock folder and shared-memory names, and
 * that a sweep stays within the places of the word in force. ScopedNamespace switches the
 * variable, which works at once because IpcNamespace reads the environment on every call. The
 * second test leaves stale objects in the shared and the private places, lets another program
 * start without the word, and then looks at what survived.
 */
#include "base/process/ipc_namespace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "base/process/named_mutex.h"
#include "base/process/process_test_support.h"
#include "base/process/shared_memory.h"

namespace ovra {
namespace {

using ovra::testing::Exists;

// Sets or unsets the namespace variable and puts the old value back.
class ScopedNamespace {
public:
    explicit ScopedNamespace(const char* value) {
        // Copied before the change, since the pointer from getenv may not survive setenv.
        if (const char* old = ::getenv(kName)) old_ = old;
        Set(value);
    }
    // A variable that was unset is removed again, not left behind as an empty one.
    ~ScopedNamespace() { Set(old_ ? old_->c_str() : nullptr); }
    ScopedNamespace(const ScopedNamespace&) = delete;
    ScopedNamespace& operator=(const ScopedNamespace&) = delete;

private:
    static constexpr const char* kName = "OVRA_IPC_NAMESPACE";
    static void Set(const char* value) {
        if (value) {
            ::setenv(kName, value, 1);
        } else {
            ::unsetenv(kName);
        }
    }
    std::optional<std::string> old_;
};

// Leaves a segment object without a holder, as a killed holder does.
void MakeStaleSegment(const std::string& systemName) {
    // The object outlives its descriptor: it stays, with no bytes in it, until something unlinks
    // it.
    const int fd = ::shm_open(("/" + systemName).c_str(), O_CREAT | O_RDWR, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
}

TEST(IpcNamespaceTest, OnlyAShortWordOfLettersAndDigitsMovesTheObjects) {
    // The two sides of the 32-character limit. They are named variables because the cases keep
    // pointers into them.
    const std::string longest(32, 'a'), tooLong(33, 'a');
    const struct {
        const char* value;
        std::string expected;
    } cases[] = {
        {nullptr, ""},         {"t42", "t42"}, {"", ""},
        {"../x", ""},          {"a_b", ""},    {"a b", ""},
        {"Ab9", "Ab9"},        {"ж", ""},      {longest.c_str(), longest},
        {tooLong.c_str(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        ScopedNamespace space(c.value);
        EXPECT_EQ(detail::IpcNamespace(), c.expected);
        // A refused word changes nothing: the names are those of the shared places.
        if (c.expected.empty()) {
            EXPECT_EQ(detail::MutexLockFolder(), "/tmp/.ovra_mtx");
            EXPECT_EQ(detail::SharedMemorySystemName(L"k.1"), "ovra_shm_k_dot_1");
        } else {
            EXPECT_EQ(detail::MutexLockFolder(), "/tmp/.ovra_mtx_" + c.expected);
            EXPECT_EQ(detail::SharedMemorySystemName(L"k.1"), c.expected + "_ovra_shm_k_dot_1");
        }
        // The object name itself does not change.
        EXPECT_EQ(detail::MakeSharedMemoryName(L"k.1"), L"ovra_shm_k_dot_1");
    }
}

// The program's namespace comes from the test environment every test program links.
TEST(IpcNamespaceTest, AnotherProgramsLoadSweepsOnlyTheSharedPlaces) {
    // Without a word, `ours` and `shared` would be one object and the test could not tell the
    // sweeps apart.
    ASSERT_FALSE(detail::IpcNamespace().empty());
    const std::wstring key = L"ovra_test.ns_" + std::to_wstring(::getpid());
    const std::wstring mutexName = L"ovra_test_ns_" + std::to_wstring(::getpid());
    const std::string ours = detail::SharedMemorySystemName(key);
    const std::string ourLock =
        detail::MutexLockFolder() + "/mt_" + std::string(mutexName.begin(), mutexName.end());
    std::string shared;
    {
        // The name for the shared places can only be had while the variable is unset; the word is
        // back at the closing brace.
        ScopedNamespace none(nullptr);
        shared = detail::SharedMemorySystemName(key);
    }
    MakeStaleSegment(ours);
    MakeStaleSegment(shared);
    { NamedMutex once(mutexName, false); }  // leaves its unheld lock file
    ASSERT_TRUE(Exists(ourLock));

    // Another program starting: this test program listing its tests, without a namespace.
    const pid_t pid = ::fork();
    // The variable is unset in the child alone. Running this same binary again builds its static
    // objects, and with them the load-time sweep, before it lists the tests and exits. Code 127
    // means that the exec failed.
    if (pid == 0) {
        ::unsetenv("OVRA_IPC_NAMESPACE");
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::execl("/proc/self/exe", "base_process_test", "--gtest_list_tests", nullptr);
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    // Linux shows shared-memory objects as files in /dev/shm. The missing shared one proves that
    // the other program did sweep, so the survival of the private ones means something.
    EXPECT_FALSE(Exists("/dev/shm/" + shared));
    EXPECT_TRUE(Exists("/dev/shm/" + ours));
    EXPECT_TRUE(Exists(ourLock));
    // This program's own sweeps find them.
    CollectSHMGarbage();
    // Back under this program's word, the same sweeps now remove what the other program left
    // alone.
    detail::CollectMutexGarbage();
    EXPECT_FALSE(Exists("/dev/shm/" + ours));
    EXPECT_FALSE(Exists(ourLock));
    ::shm_unlink(("/" + shared).c_str());
}

}  // namespace
}  // namespace ovra
