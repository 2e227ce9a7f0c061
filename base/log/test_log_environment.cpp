// Linked into every test program. Tests read the library's log lines from standard error, as
// a console program shows them, so the global pipeline writes INFO, WARNING and ERROR lines
// there instead of into log files. A test that rebuilds the default pipeline keeps the log
// files it causes in a data folder of its own, removed when the program ends. Programs the
// test starts (helpers, death tests run afresh) use their starter's folder: they may be
// killed or leave by _exit, which would leave a folder of their own behind.
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/log/logger.h"
#include "base/log/std_stream_sink.h"

namespace ovra::log {
namespace {

class TestLogEnvironment {
public:
    TestLogEnvironment() : owner_(::getpid()) {
        const char* inherited = std::getenv(kStarterFolder);
        if (inherited && IsOwnWritableFolder(inherited)) {
            ::setenv("OVRA_DATADIR", inherited, 1);
        } else {
            char folder[] = "/tmp/ovra_test_data_XXXXXX";
            if (::mkdtemp(folder)) {
                folder_ = folder;
                ::setenv("OVRA_DATADIR", folder, 1);
                ::setenv(kStarterFolder, folder, 1);
            }
        }
        auto sink = std::make_unique<StdStreamSink>(StdStreamSink::StdErr);
        sink->messageTypeMask = 7;
        // Installed as the program's own, so that registering or dropping build-sink
        // callbacks in a test does not bring the default pipeline back.
        Logger::Instance().SetGlobalPipeline(std::make_shared<Pipeline>(std::move(sink)), true);
    }
    ~TestLogEnvironment() {
        // Forked children share the folder with their parent, which removes it.
        if (folder_.empty() || ::getpid() != owner_) return;
        boost::system::error_code ignored;
        boost::filesystem::remove_all(folder_, ignored);
    }
    TestLogEnvironment(const TestLogEnvironment&) = delete;
    TestLogEnvironment& operator=(const TestLogEnvironment&) = delete;

private:
    static constexpr const char* kStarterFolder = "OVRA_TEST_STARTER_DATADIR";

    // A helper running as another user, or given a folder someone else made, makes its own.
    static bool IsOwnWritableFolder(const char* path) {
        struct stat status {};
        return ::lstat(path, &status) == 0 && S_ISDIR(status.st_mode) &&
               status.st_uid == ::geteuid() && ::access(path, W_OK | X_OK) == 0;
    }

    pid_t owner_;
    std::string folder_;
};

const TestLogEnvironment g_environment;

}  // namespace
}  // namespace ovra::log
