// The walks of an application folder on a network file system, where an entry removed on
// the server while a walk runs answers ESTALE instead of ENOENT: it is left out as any
// vanished entry is. The system calls of this program answer ESTALE for the path a test
// names (StaleCalls); every other call is the system's own.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "base/files/test_temp_folder.h"
#include "installer/app/log_capture.h"
#include "libs/installer/implementation/stages/app_executable.h"
#include "libs/installer/implementation/stages/maintenance_copy.h"
#include "libs/installer/implementation/stages/owned_tree.h"

namespace {

// The path whose examination, opening or reading answers ESTALE, and which of these does.
std::atomic<const char*> gStalePath{nullptr};
std::atomic<int> gStaleCall{0};
enum StaleCall { kExamine = 1, kOpenFolder = 2, kReadFolder = 3 };
// The folder stream opened for the path whose reading answers ESTALE once it gave an entry,
// and whether it gave one.
std::atomic<DIR*> gStaleStream{nullptr};
std::atomic<bool> gStaleStreamRead{false};

bool IsStale(const char* path, int call) {
    const char* stale = gStalePath.load();
    return stale != nullptr && gStaleCall.load() == call && std::strcmp(path, stale) == 0;
}

template <typename F>
F Next(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int lstat(const char* __restrict path, struct stat* __restrict status) __THROW {
    if (IsStale(path, kExamine)) {
        errno = ESTALE;
        return -1;
    }
    return ::fstatat(AT_FDCWD, path, status, AT_SYMLINK_NOFOLLOW);
}

extern "C" DIR* opendir(const char* path) {
    static const auto next = Next<DIR* (*)(const char*)>("opendir");
    if (IsStale(path, kOpenFolder)) {
        errno = ESTALE;
        return nullptr;
    }
    DIR* const stream = next(path);
    if (stream != nullptr && IsStale(path, kReadFolder)) {
        gStaleStreamRead = false;
        gStaleStream = stream;
    }
    return stream;
}

extern "C" struct dirent64* readdir64(DIR* stream) {
    static const auto next = Next<struct dirent64* (*)(DIR*)>("readdir64");
    if (stream != gStaleStream.load()) return next(stream);
    if (gStaleStreamRead) {
        errno = ESTALE;
        return nullptr;
    }
    struct dirent64* const entry = next(stream);
    const bool dots = entry != nullptr && (std::strcmp(entry->d_name, ".") == 0 ||
                                           std::strcmp(entry->d_name, "..") == 0);
    if (entry != nullptr && !dots) gStaleStreamRead = true;
    return entry;
}

namespace ovra::zenkard {
namespace {

namespace fs = boost::filesystem;

// Makes the calls of `call` kind for `path` answer ESTALE while it lives.
class StaleCalls {
public:
    StaleCalls(const fs::path& path, StaleCall call) : path_(path.string()) {
        gStaleCall = call;
        gStalePath = path_.c_str();
    }
    ~StaleCalls() {
        gStalePath = nullptr;
        gStaleStream = nullptr;
        gStaleStreamRead = false;
    }
    StaleCalls(const StaleCalls&) = delete;
    StaleCalls& operator=(const StaleCalls&) = delete;

private:
    const std::string path_;
};

TEST(OwnedTreeStaleTest, AnEntryGoneStaleIsLeftOutAsAVanishedOne) {
    struct Case {
        const char* name;
        const char* path;  // below the application folder
        StaleCall call;
        int cached;  // how many of the two files in data/cache the walk lists
    };
    const Case cases[] = {
        {"a journal examined", "data/journal", kExamine, 2},
        {"a folder opened", "data/cache", kOpenFolder, 0},
        {"a folder read after its first entry", "data/cache", kReadFolder, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ovra::test::TempFolder folder;
        folder.Write("app/bin/KvetAdmin", "the application");
        folder.Write("app/data/journal", "a moment's");
        folder.Write("app/data/cache/a", "a moment's");
        folder.Write("app/data/cache/b", "a moment's");
        testing::LogCapture log;
        std::vector<OwnedEntry> entries;
        std::optional<ExecutablePaths> found;
        {
            const StaleCalls stale(folder / "app" / c.path, c.call);
            EXPECT_EQ(ListOwnedTree(folder / "app", entries), ::geteuid());
            found = get_app_exe::GetExecutableBrisel(folder / "app", "KvetAdmin");
        }
        EXPECT_FALSE(log.Has("Unable to list"));
        EXPECT_TRUE(found && found->run_path == folder / "app/bin/KvetAdmin");
        bool listed = false;
        int cached = 0;
        for (const OwnedEntry& entry : entries) {
            listed = listed || entry.path == folder / "app/bin/KvetAdmin";
            if (entry.path.parent_path() == folder / "app/data/cache") ++cached;
        }
        EXPECT_TRUE(listed);
        EXPECT_EQ(cached, c.cached);
    }
}

}  // namespace
}  // namespace ovra::zenkard
