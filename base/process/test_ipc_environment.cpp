// Linked into every test program. Test programs run side by side (ctest -j), and loading the
// library sweeps stale IPC objects: a test that leaves a stale segment or lock file on purpose
// would race with the sweep of another program starting meanwhile. So each test program gets
// an IPC namespace of its own ("t" + its process id) before its tests run; the programs it
// starts inherit it. What is left in the namespace is removed when the program ends.
#include <dirent.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/process/ipc_namespace.h"
#include "base/process/named_mutex.h"

namespace ovra {
namespace {

class TestIpcEnvironment {
public:
    TestIpcEnvironment() : owner_(::getpid()), word_("t" + std::to_string(owner_)) {
        ::setenv("OVRA_IPC_NAMESPACE", word_.c_str(), 1);
        // Taken now: at exit the variable may have been changed, and the shared folder must
        // never be removed.
        if (detail::IpcNamespace() == word_) lockFolder_ = detail::MutexLockFolder();
    }
    ~TestIpcEnvironment() {
        // Forked children share the namespace with their parent, which cleans it.
        if (::getpid() != owner_ || lockFolder_.empty()) return;
        boost::system::error_code ignored;
        boost::filesystem::remove_all(lockFolder_, ignored);
        RemoveSharedMemory();
    }
    TestIpcEnvironment(const TestIpcEnvironment&) = delete;
    TestIpcEnvironment& operator=(const TestIpcEnvironment&) = delete;

private:
    void RemoveSharedMemory() const {
        DIR* folder = ::opendir("/dev/shm");
        if (!folder) return;
        const std::string prefix = word_ + "_";
        while (const dirent* entry = ::readdir(folder)) {
            if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0) {
                ::shm_unlink(entry->d_name);
            }
        }
        ::closedir(folder);
    }

    pid_t owner_;
    std::string word_;
    std::string lockFolder_;
};

const TestIpcEnvironment g_environment;

}  // namespace
}  // namespace ovra
