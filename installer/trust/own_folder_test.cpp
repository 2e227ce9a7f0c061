/*
 * Checks MakeOwnFolder on real folders inside temporary ones: the mode that results under several
 * umasks, and the error code when the name is taken or the parent is missing.
 */
#include "installer/trust/own_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/filesystem.hpp>

#include "installer/app/test_files.h"

namespace ovra::zenkard {
namespace {

namespace fs = boost::filesystem;
using testing::ScopedUmask;
using testing::TempFolder;

// lstat reads a link itself, so a link left at the path would not pass for the folder it leads to.
unsigned OwnFolderMode(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// Under umask 000 a folder made with the umask lets every user replace what lies in it.
TEST(OwnFolderTest, TheModeIsTheOneAskedForWhateverTheUmask) {
    TempFolder folder;
    int made = 0;
    for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}, mode_t{0777}}) {
        for (const mode_t mode : {mode_t{0700}, mode_t{0755}}) {
            SCOPED_TRACE(::testing::Message() << std::oct << mask << " " << mode);
            const fs::path dir = folder.Path() / std::to_string(++made);
            boost::system::error_code error;
            {
                // The block ends the umask object's life before the mode is read back.
                ScopedUmask umask(mask);
                EXPECT_TRUE(MakeOwnFolder(dir, mode, error)) << error.message();
            }
            EXPECT_EQ(OwnFolderMode(dir), mode);
        }
    }
}

// Whatever stands at the name stays as it was: nothing is taken over, no link followed.
TEST(OwnFolderTest, ANameInUseIsAnError) {
    TempFolder folder;
    const fs::path target = folder.Path() / "target";
    fs::create_directory(target);
    // 0700 differs from the 0755 asked for below, so a mode changed through the name or the link
    // would show at the end.
    fs::permissions(target, fs::owner_all);
    const fs::path existing = folder.Path() / "existing";
    fs::create_directory(existing);
    fs::permissions(existing, fs::owner_all);
    fs::create_directory_symlink(target, folder.Path() / "link");
    folder.Write("file", "x");
    for (const char* name : {"existing", "link", "file"}) {
        boost::system::error_code error;
        EXPECT_FALSE(MakeOwnFolder(folder.Path() / name, 0755, error)) << name;
        EXPECT_EQ(error.value(), EEXIST) << name;
    }
    EXPECT_EQ(OwnFolderMode(target), 0700u);
    EXPECT_EQ(OwnFolderMode(existing), 0700u);
    boost::system::error_code error;
    // mkdir makes the last element alone, so a missing parent gives ENOENT.
    EXPECT_FALSE(MakeOwnFolder(folder.Path() / "missing" / "below", 0755, error));
    EXPECT_EQ(error.value(), ENOENT);
}

}  // namespace
}  // namespace ovra::zenkard
