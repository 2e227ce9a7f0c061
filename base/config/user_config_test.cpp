/*
 * The tests build UserConfig over files in temporary folders, change settings through Parser(),
 * and then check both the values read back and what stands on disk. A UserConfig keeps the lock
 * for its whole life, so a first holder sits in a block of its own and is destroyed before the
 * same path is opened again. What another user may do is tried in testing::OtherUserProcess, whose
 * callback reports by its return value, with 0 as the expected outcome. Those tests skip without
 * root, since only root can give files away and act as a second user.
 */
#include "base/config/user_config.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "base/config/os_user_name.h"
#include "base/process/named_mutex.h"
#include "base/process/process_test_support.h"
#include "base/text/exception.h"

namespace ovra {
namespace {

namespace fs = std::filesystem;

// Returns the raw bytes. A file that cannot be opened gives an empty string, so a comparison with
// non-empty content also fails when the file has vanished.
std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces whatever the file held. The temporary stream is destroyed at the end of the statement,
// so the bytes are flushed and the file closed before the caller goes on.
void WriteBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// Files and folders in the folder other than the given ones.
std::vector<std::string> Others(const fs::path& folder, const std::vector<std::string>& known) {
    std::vector<std::string> others;
    // Looks at this folder only, not below it, and in no defined order, so a result with several
    // names would have to be sorted before it is compared.
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end()) others.push_back(name);
    }
    return others;
}

TEST(UserConfigTest, ReadsAndWritesTheSettingsFile) {
    testing::TempDir dir;
    const fs::path file = dir / "user-config.ini";
    WriteBytes(file, "[Окно]\nШирина=640\n");
    {
        UserConfig settings(file.wstring());
        // The part of the key before the dot is the section and the rest the name in it, so this
        // finds the 640 under [Окно].
        EXPECT_EQ(settings.Parser().ValueInt(L"Окно.Ширина"), 640);
        ASSERT_TRUE(settings.Parser().SetValue(L"Окно.Высота", 480));
        settings.Parser().WriteChanges();
    }
    // The first holder has released the lock at the end of its block. Inside the block this
    // constructor would wait for a lock its own thread holds and fail at the time limit. A fresh
    // object also shows that the value came from the disk and not from memory.
    UserConfig again(file.wstring());
    EXPECT_EQ(again.Parser().ValueInt(L"Окно.Высота"), 480);
}

TEST(UserConfigTest, ABrokenFileIsKeptAsideBeforeStartingEmpty) {
    testing::TempDir dir;
    const fs::path file = dir / "user-config.ini";
    // The section header has no closing bracket, so the text does not parse and the constructor
    // has to move the file away.
    const std::string broken = "[Окно\nпароль=секрет\n";
    WriteBytes(file, broken);
    // Occupies the first kept-aside name, which forces the broken file to
    // "user-config.ini.broken.1" and shows that an older copy is not overwritten.
    WriteBytes(dir / "user-config.ini.broken", "older copy");
    {
        UserConfig settings(file.wstring());
        EXPECT_FALSE(settings.Parser().CheckKey(L"пароль"));
        ASSERT_TRUE(settings.Parser().SetValue(L"a.b", L"c"));
        settings.Parser().WriteChanges();
    }
    EXPECT_EQ(ReadBytes(dir / "user-config.ini.broken"), "older copy");
    EXPECT_EQ(ReadBytes(dir / "user-config.ini.broken.1"), broken);
    // The temporary lives until the end of the statement, long enough for the comparison, and then
    // frees the lock.
    EXPECT_EQ(UserConfig(file.wstring()).Parser().ValueString(L"a.b"), L"c");
}

TEST(UserConfigTest, ABrokenFileThatCannotBeMovedIsNotDestroyed) {
    testing::TempDir dir;
    // A relative name of 249 bytes: the lock's file name still fits, while every kept-aside
    // name is longer than the file system allows, so the broken file cannot be moved.
    const fs::path previous = fs::current_path();
    fs::current_path(dir.Path());
    // The name has 245 + 4 = 249 bytes. With ".lock" it has 254, within the usual limit of 255 for
    // one name, while with ".broken" it has 256 and the rename fails. A change to either suffix or
    // to the count has to keep the limit between the two.
    const fs::path file = std::string(245, 'u') + ".ini";
    WriteBytes(file, "no equals sign\n");
    try {
        UserConfig settings(file.wstring());
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test, and the rest of the message may change freely.
        EXPECT_EQ(e.ErrorMessage().rfind(L"Символ '=' не найден в строке 1", 0), 0u)
            << "the reader's error stands";
    }
    EXPECT_EQ(ReadBytes(file), "no equals sign\n");
    // The working folder belongs to the whole process, so it is put back before the temporary
    // folder goes away and before other tests resolve relative names.
    fs::current_path(previous);
}

TEST(UserConfigTest, ASecondHolderWaitsForTheFirst) {
    testing::TempDir dir;
    const std::wstring file = (dir / "user-config.ini").wstring();
    // Held by pointer so that the test can release the lock in the middle of its scope with
    // reset().
    auto first = std::make_unique<UserConfig>(file);
    std::atomic<bool> secondHasIt{false};
    std::thread second([&] {
        UserConfig settings(file);
        secondHasIt = true;
    });
    // The second holder cannot get past its constructor while the first lives.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // A thread that starts late leaves the flag false as well, so a slow machine cannot make this
    // check fail.
    EXPECT_FALSE(secondHasIt.load());
    // Has to come before join(): the second thread can finish only once this lock is free. If its
    // wait ran out first, the exception would leave the thread function and end the process.
    first.reset();
    second.join();
    EXPECT_TRUE(secondHasIt.load());
}

TEST(UserConfigTest, ALinkAtTheNameIsNeitherReadNorWrittenThrough) {
    for (const bool plantedLater : {false, true}) {
        SCOPED_TRACE(plantedLater);
        testing::TempDir dir;
        // A file only root may write, which another user points the settings name at.
        const fs::path victim = dir / "victim.ini";
        WriteBytes(victim, "[a]\nb=secret\n");
        fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
        const fs::path file = dir / "user-config.ini";
        // With the link there from the start, the constructor finds something that is not a
        // regular file, moves the link aside and starts empty. In the other round it finds no file
        // at all.
        if (!plantedLater) fs::create_symlink(victim, file);
        {
            UserConfig settings(file.wstring());
            EXPECT_FALSE(settings.Parser().CheckKey(L"a.b"));
            // Planted after the constructor has looked at the name, so only the write can meet it.
            // Renaming a new file over the name replaces the link itself, whereas opening the name
            // for writing would have changed the victim.
            if (plantedLater) fs::create_symlink(victim, file);
            ASSERT_TRUE(settings.Parser().SetValue(L"x.y", 1));
            settings.Parser().WriteChanges();
        }
        EXPECT_EQ(ReadBytes(victim), "[a]\nb=secret\n");
        // symlink_status does not follow links, so a link left at the name would fail here even
        // though its target is a regular file.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
        EXPECT_EQ(UserConfig(file.wstring()).Parser().ValueInt(L"x.y"), 1);
        // Kept aside as it is, the link itself.
        EXPECT_EQ(fs::is_symlink(fs::symlink_status(dir / "user-config.ini.broken")),
                  !plantedLater);
    }
}

TEST(UserConfigTest, OnlyARegularFileOfAtMostOneMebibyteIsRead) {
    const std::size_t limit = 1024 * 1024;
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
        // Whether the value "a.b" is expected to be seen. Where it is false, the thing at the name
        // must be kept aside.
        bool read;
    };
    const auto fileOf = [](std::size_t size) {
        // The size is captured by copy because the returned function outlives the call that made
        // it.
        return [size](const fs::path& file) {
            // The text around the value takes 7 bytes, 6 for "[a]\nb=" and 1 for the final line
            // break, so the file has exactly the given size. The limit gives 1048576 bytes, which
            // is still read, and one more byte is refused.
            WriteBytes(file, "[a]\nb=" + std::string(size - 7, 'v') + "\n");
        };
    };
    const Case cases[] = {
        {"a file of the limit", fileOf(limit), true},
        {"a larger file", fileOf(limit + 1), false},
        {"a FIFO", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, false},
        {"a link to a device", [](const fs::path& file) { fs::create_symlink("/dev/zero", file); },
         false},
        {"a folder", [](const fs::path& file) { fs::create_directory(file); }, false},
        {"a device",
         [](const fs::path& file) {
             if (::mknod(file.c_str(), S_IFCHR | 0600, makedev(1, 5)) != 0)
                 fs::create_directory(file);  // without root: a folder stands in for it
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir dir;
        const fs::path file = dir / "user-config.ini";
        c.make(file);
        // Noted before the constructor runs, since that may rename what stands here. The same type
        // under the kept-aside name later shows that the thing itself was moved, a link as a link
        // and a FIFO as a FIFO.
        const auto kind = fs::symlink_status(file).type();
        {
            UserConfig settings(file.wstring());
            EXPECT_EQ(settings.Parser().CheckKey(L"a.b"), c.read);
            settings.Parser().RemoveKey(L"a.b");  // what is written stays small enough to read
            ASSERT_TRUE(settings.Parser().SetValue(L"x.y", 2));
            settings.Parser().WriteChanges();
        }
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
        EXPECT_EQ(UserConfig(file.wstring()).Parser().ValueInt(L"x.y"), 2);
        if (!c.read) {
            EXPECT_EQ(fs::symlink_status(dir / "user-config.ini.broken").type(), kind);
        }
    }
}

// Root reads files whatever their mode, so the refusal can be seen only from a process of another
// user. Mode 000 shows that owning the file is not enough either.
TEST(UserConfigTest, AFileThatCannotBeReadIsReportedAndNeverReplaced) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    struct Case {
        const char* what;
        uid_t owner;
        fs::perms mode;
    };
    const Case cases[] = {
        {"another user's private file", 0, fs::perms::owner_read | fs::perms::owner_write},
        {"an own file of mode 000", testing::kOtherUser, fs::perms::none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir dir;
        // Everyone may create and rename in this folder, so the other user could replace the file.
        // That it survives is therefore due to the constructor's refusal and not to the folder's
        // permissions.
        fs::permissions(dir.Path(), fs::perms::all);
        const fs::path file = dir / "user-config.ini";
        WriteBytes(file, "[a]\nb=kept\n");
        ASSERT_EQ(::chown(file.c_str(), c.owner, c.owner), 0);
        fs::permissions(file, c.mode);
        testing::OtherUserProcess user([&file](int, int) {
            try {
                UserConfig settings(file.wstring());
                settings.Parser().SetValue(L"x.y", 3);
                settings.Parser().WriteChanges();
                return 1;  // opened and replaced
            } catch (const Exception& e) {
                // The result tells the failures apart: 0 for an error that names the file, 2 for
                // an error without its path, and 1 above when no error came at all.
                return e.ErrorMessage().find(file.wstring()) != std::wstring::npos ? 0 : 2;
            }
        });
        EXPECT_EQ(user.Finish(), 0);
        EXPECT_EQ(ReadBytes(file), "[a]\nb=kept\n");
        // Beside the file only its lock may remain, so neither a kept-aside copy nor a
        // half-written new file was left behind.
        EXPECT_EQ(Others(dir.Path(), {"user-config.ini", "user-config.ini.lock"}),
                  std::vector<std::string>{});
    }
}

TEST(UserConfigTest, ALockHeldBeyondTheTimeLimitFails) {
    testing::TempDir dir;
    const std::wstring file = (dir / "user-config.ini").wstring();
    UserConfig first(file);
    const testing::LockLimit limit(100);
    try {
        // Both objects belong to the same thread, so the first cannot be released while this
        // constructor waits. The lock holds between two objects of one process as well, and only
        // the time limit ends the wait.
        UserConfig second(file);
        ADD_FAILURE() << "the lock was taken twice";
    } catch (const Exception& e) {
        EXPECT_EQ(e.ErrorMessage().rfind(L"Файл настроек \"" + file + L"\" недоступен", 0), 0u)
            << testing::Utf8(e.ErrorMessage());
    }
}

// Another local user takes whatever lock of the file it can reach, for as long as it likes:
// the settings' owner is not kept from its own settings.
TEST(UserConfigTest, AnotherUserCannotHoldTheLock) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    testing::TempDir dir;  // this user's own folder
    const fs::path file = dir / "user-config.ini";
    NamedMutex::TryLock(std::wstring(L"ovra_user_config_test"), 0,
                        false);  // the lock folder is root's
    testing::OtherUserProcess holder([&file](int ready, int release) {
        // Declared outside the try block so that a mutex that was taken stays held until the
        // release signal.
        std::optional<NamedMutex> named;
        try {
            // It does not matter whether this succeeds: the settings must open in either case, so
            // an error is dropped.
            named.emplace(file.wstring());  // a lock named by the path, in the shared folder
        } catch (...) {
        }
        // The lock file itself is out of its reach.
        const int fd = ::open((file.string() + ".lock").c_str(), O_RDONLY | O_CREAT, 0644);
        testing::OtherUserProcess::SignalReady(ready);
        testing::OtherUserProcess::WaitForRelease(release);
        // No UserConfig has been made yet, so the lock file is still missing, and O_CREAT rules
        // that out as the reason for a failed open. Only being kept out of the folder gives the
        // expected 0.
        return fd < 0 ? 0 : 1;
    });
    // Without this wait the constructor below could run before the other user has tried for the
    // locks, and the test would prove nothing.
    ASSERT_TRUE(holder.WaitReady());
    {
        const testing::LockLimit limit(100);
        // An empty text means that nothing was thrown.
        EXPECT_EQ(testing::ErrorOf([&] { UserConfig settings(file.wstring()); }), L"");
    }
    EXPECT_EQ(holder.Finish(), 0);
}

// A home that others may enter (mode 0755): whichever of root and the owner makes the lock,
// it belongs to the folder's owner with mode 0600, both take the settings, and another user
// cannot even open it.
TEST(UserConfigTest, TheLockIsTheFolderOwnersAlone) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    struct Case {
        const char* what;
        uid_t folderOwner;
        bool ownerMakesIt;  // else root does
    };
    const Case cases[] = {
        {"root's own folder", 0, true},
        {"a user's folder, root first", testing::kOtherUser, false},
        {"a user's folder, the user first", testing::kOtherUser, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir dir;
        fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
        const fs::path home = dir / "home";
        // A folder below the temporary one, so that its owner can change from case to case while
        // the folder above stays enterable for everyone.
        fs::create_directory(home);
        ASSERT_EQ(::chown(home.c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(::chmod(home.c_str(), 0755), 0);
        const fs::path file = home / "user-config.ini";
        const fs::path lock = home / "user-config.ini.lock";

        // The folder's owner takes the settings and writes a value.
        const auto ownerUses = [&file](uid_t owner, const wchar_t* value) {
            const auto use = [&file, value] {
                UserConfig settings(file.wstring());
                settings.Parser().SetValue(L"a.b", std::wstring(value));
                settings.Parser().WriteChanges();
            };
            // Root is the test process itself and needs no child. For another owner the same steps
            // run in a child process, where an exception is turned into the result 1.
            if (owner == 0) return testing::ErrorOf(use) == L"" ? 0 : 1;
            testing::OtherUserProcess user([&use](int, int) {
                try {
                    use();
                    return 0;
                } catch (...) {
                    return 1;
                }
            });
            return user.Finish();
        };
        const auto rootUses = [&file] {
            return testing::ErrorOf([&file] { UserConfig settings(file.wstring()); });
        };
        if (c.ownerMakesIt) {
            EXPECT_EQ(ownerUses(c.folderOwner, L"first"), 0);
            EXPECT_EQ(rootUses(), L"");
        } else {
            EXPECT_EQ(rootUses(), L"");
            EXPECT_EQ(ownerUses(c.folderOwner, L"first"), 0);
        }
        // By now the lock and the file exist, so this round shows that each side also accepts what
        // the other or an earlier run left there.
        EXPECT_EQ(ownerUses(c.folderOwner, L"second"), 0);
        EXPECT_EQ(rootUses(), L"");

        struct stat info {};
        ASSERT_EQ(::lstat(lock.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, c.folderOwner);
        // The mask drops the file type bits and keeps the permissions with the set-id and sticky
        // bits, so a stray special bit would fail too.
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        // Checked for root's folder only: in the other cases the second user is the folder's owner
        // and is meant to open the lock.
        if (c.folderOwner == 0) {
            testing::OtherUserProcess other([&lock](int, int) {
                const int fd = ::open(lock.c_str(), O_RDONLY | O_NONBLOCK);
                return fd < 0 ? 0 : 1;
            });
            EXPECT_EQ(other.Finish(), 0) << "another user opened the lock";
        }
    }
}

// A user's folder (mode 0755, in a folder anyone may enter) for the tests of what root
// does there.
fs::path MakeUsersHome(const testing::TempDir& dir) {
    fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    const fs::path home = dir / "home";
    fs::create_directory(home);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
    // compile in a function that returns a path.
    EXPECT_EQ(::chown(home.c_str(), testing::kOtherUser, testing::kOtherUser), 0);
    EXPECT_EQ(::chmod(home.c_str(), 0755), 0);
    return home;
}

// What stands at the lock's name in a user's folder was not made by this run: root takes
// only a file with one link, of the folder's owner or its own, and changes none of it.
TEST(UserConfigTest, RootChangesNoLockItFinds) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    const auto fileOf = [](uid_t owner, mode_t mode) {
        return [owner, mode](const fs::path& lock) {
            WriteBytes(lock, "");
            ASSERT_EQ(::chown(lock.c_str(), owner, owner), 0);
            ASSERT_EQ(::chmod(lock.c_str(), mode), 0);
        };
    };
    struct Case {
        const char* what;
        std::function<void(const fs::path& lock)> make;
        bool taken;
    };
    const Case cases[] = {
        {"a second link to a file of root",
         [](const fs::path& lock) {
             // Two levels up from the lock is the temporary folder, outside the user's home. The
             // linked file belongs to root, an owner that is accepted, so its link count of 2 is
             // the sole ground for refusing it.
             const fs::path secret = lock.parent_path().parent_path() / "secret";
             WriteBytes(secret, "root's");
             ASSERT_EQ(::chmod(secret.c_str(), 0640), 0);
             fs::create_hard_link(secret, lock);
         },
         false},
        {"a lock of a third user", fileOf(testing::kOtherUser + 1, 0600), false},
        {"the user's lock open to others", fileOf(testing::kOtherUser, 0644), true},
        {"root's lock open to others", fileOf(0, 0644), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir dir;
        const fs::path home = MakeUsersHome(dir);
        const fs::path lock = home / "user-config.ini.lock";
        c.make(lock);
        // Taken before the constructor runs and compared afterwards, for accepted locks too:
        // tightening a found 0644 lock to 0600 would show as a changed mode.
        struct stat before {};
        ASSERT_EQ(::lstat(lock.c_str(), &before), 0);
        const std::wstring error = testing::ErrorOf(
            [&home] { UserConfig settings((home / "user-config.ini").wstring()); });
        EXPECT_EQ(error.empty(), c.taken) << testing::Utf8(error);
        struct stat after {};
        ASSERT_EQ(::lstat(lock.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_nlink, before.st_nlink);
    }
}

// Root makes the settings in a user's folder, the folders on the way too where they are
// missing: all of it is the user's, below folders of root's as well (a tool run with sudo
// leaves "~/.local" root's), and the user reads the settings afterwards and saves them where
// the settings folder lets it.
TEST(UserConfigTest, WhatRootMakesInAUsersFolderIsTheUsers) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    struct Case {
        const char* what;
        std::vector<std::string> rootsFolders;  // below the user's folder
        std::vector<std::string> missingFolders;
        // False where the settings folder itself is root's with mode 0755: saving creates a new
        // file beside the old one, which needs write permission on the folder and not just on the
        // file.
        bool userSaves;
    };
    const Case cases[] = {
        {"the settings folder exists", {}, {}, true},
        {"the settings folder is missing", {}, {"app", "settings"}, true},
        {"root's folder right above", {".local"}, {"share", "app"}, true},
        {"root's folders two deep", {".local", "share"}, {"app"}, true},
        {"the settings folder is root's", {".local", "share", "app"}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir dir;
        const fs::path home = MakeUsersHome(dir);
        fs::path folder = home;
        for (const std::string& name : c.rootsFolders) {
            // Appends to the path in place, so each folder lies in the one before. The mode is
            // then set outright, as the umask could otherwise keep the user from passing through.
            fs::create_directory(folder /= name);
            ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        }
        std::vector<fs::path> made;
        // Only collects the paths and creates nothing, since making these folders is the
        // constructor's task. With ".local" as root's and "share" and "app" missing, the settings
        // end up in "home/.local/share/app", and the last two are checked for their owner.
        for (const std::string& name : c.missingFolders) made.push_back(folder /= name);
        const fs::path file = folder / "user-config.ini";
        {
            UserConfig settings(file.wstring());
            ASSERT_TRUE(settings.Parser().SetValue(L"a.b", std::wstring(L"root")));
            settings.Parser().WriteChanges();
        }
        // Added even when the folder was there before: the lock and the settings file must be the
        // user's also inside a folder of root's.
        made.push_back(folder / "user-config.ini.lock");
        made.push_back(file);
        for (const fs::path& path : made) {
            struct stat info {};
            ASSERT_EQ(::lstat(path.c_str(), &info), 0) << path;
            EXPECT_EQ(info.st_uid, testing::kOtherUser) << path;
            EXPECT_EQ(info.st_gid, testing::kOtherUser) << path;
        }
        testing::OtherUserProcess user([&file, &c](int, int) {
            UserConfig settings(file.wstring());
            if (settings.Parser().ValueString(L"a.b") != L"root") return 1;
            // Where the user cannot save, reading root's value is all that is asked.
            if (!c.userSaves) return 0;
            settings.Parser().SetValue(L"a.b", std::wstring(L"user"));
            settings.Parser().WriteChanges();
            return 0;
        });
        EXPECT_EQ(user.Finish(), 0) << "101: the user could not take or save the settings";
        // Read by root once more, which shows whose value was the last to reach the disk.
        EXPECT_EQ(UserConfig(file.wstring()).Parser().ValueString(L"a.b"),
                  c.userSaves ? L"user" : L"root");
    }
}

// A second link to a user's lock (the user's own "cp -al" backup of the home, or another
// user's link where the kernel lets anyone make one) keeps root from the lock, never the
// user whose lock it is.
TEST(UserConfigTest, ASecondLinkKeepsOnlyRootFromAUsersLock) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    struct Case {
        const char* what;
        bool usersRun;  // else root's
        bool taken;
    };
    const Case cases[] = {
        {"the user's own run", true, true},
        {"root's run", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir dir;
        const fs::path home = MakeUsersHome(dir);
        const fs::path file = home / "user-config.ini";
        const fs::path lock = home / "user-config.ini.lock";
        WriteBytes(lock, "");
        ASSERT_EQ(::chown(lock.c_str(), testing::kOtherUser, testing::kOtherUser), 0);
        ASSERT_EQ(::chmod(lock.c_str(), 0600), 0);
        const fs::path backup = home / "backup";
        fs::create_directory(backup);
        ASSERT_EQ(::chown(backup.c_str(), testing::kOtherUser, testing::kOtherUser), 0);
        // Raises the link count of the lock to 2 while owner and mode stay as they should be, so
        // the count is the one thing that can make the two runs differ.
        fs::create_hard_link(lock, backup / "user-config.ini.lock");
        // Shared by both branches, so the user and root go through exactly the same steps.
        const auto take = [&file] {
            return testing::ErrorOf([&file] { UserConfig settings(file.wstring()); });
        };
        if (c.usersRun) {
            testing::OtherUserProcess user([&take](int, int) { return take().empty() ? 0 : 1; });
            EXPECT_EQ(user.Finish(), c.taken ? 0 : 1);
        } else {
            const std::wstring error = take();
            EXPECT_EQ(error.empty(), c.taken) << testing::Utf8(error);
        }
        struct stat info {};
        ASSERT_EQ(::lstat(lock.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, testing::kOtherUser);
        // Taken or refused, the lock keeps both links: it was neither deleted and made anew nor
        // replaced.
        EXPECT_EQ(info.st_nlink, 2u);
    }
}

TEST(OsUserNameTest, IsThePasswordEntryName) {
    // Looks up the effective user, so the test needs an entry for that user in the password
    // database.
    const passwd* entry = getpwuid(geteuid());
    ASSERT_NE(entry, nullptr);
    const std::optional<std::wstring> name = GetOSUserName();
    ASSERT_TRUE(name.has_value());
    // Going through fs::path turns the narrow name into a wide string for the comparison.
    EXPECT_EQ(*name, fs::path(entry->pw_name).wstring());
}

}  // namespace
}  // namespace ovra
