/*
 * Checks PatchRPath, SetRunPath and RunPathFolder on small ELF images that are built in memory and
 * written to a temporary folder. Each image has its first dynamic entry at a fixed offset and its
 * run path text at the very end, so a test can read back the tag and the tail of the file and
 * compare them byte for byte. The error number in the captured log tells one cause of failure from
 * another.
 */
#include "libs/installer/implementation/stages/rpath_patch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/filesystem/operations.hpp>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/files/test_temp_folder.h"
#include "installer/app/log_capture.h"
#include "libs/installer/implementation/stages/foreign_files_test_support.h"

namespace ovra::zenkard::impl {
namespace {

using testing::LogCapture;

// The run path the build writes, assembled here so that this program's own bytes do not
// hold it anywhere but in its dynamic section.
std::string OldRunPath() {
    std::string text = "$ORIGIN/../";
    // The volatile reads keep the compiler from folding the whole text into one constant in the
    // program.
    volatile char tail[] = {'l', 'i', 'b'};
    for (const volatile char& c : tail) text += c;
    return text;
}

// Copies the bytes because a field may lie at an unaligned offset. Callers name T explicitly,
// since it sets how many bytes are written; the field must fit inside the string, which is not
// checked.
template <class T>
void Put(std::string& bytes, std::size_t at, T value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

template <class T>
T Get(const std::string& bytes, std::size_t at) {
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

// A minimal 64-bit ELF image: one program header, a PT_DYNAMIC segment of two entries
// (`tag`, then DT_NULL) and the run path text after it.
constexpr std::size_t kDynamicAt = 64 + 56;
// The file header takes bytes 0 to 63, the program header 64 to 119, the two dynamic entries 120
// to 151, and the run path starts at 152. `headersAt` changes only the offset stored in the file
// header; the program header itself stays at 64.
std::string MiniElf(int64_t tag, uint16_t programHeaders, const std::string& runPath,
                    uint64_t headersAt = 64) {
    std::string bytes(kDynamicAt + 32, '\0');
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7f escape.
    std::memcpy(bytes.data(),
                "\x7f"
                "ELF",
                4);
    // Offsets 32, 54 and 56 hold the program header table's position, entry size and entry count,
    // the three fields RetagRunpath starts from.
    Put<uint64_t>(bytes, 32, headersAt);
    Put<uint16_t>(bytes, 54, 56);
    Put<uint16_t>(bytes, 56, programHeaders);
    // Type 2 is PT_DYNAMIC. The segment's file offset goes 8 bytes into the program header and its
    // file size 32 bytes in; 32 bytes make two entries of 16. The second entry keeps its zero
    // fill, which is DT_NULL and ends the walk.
    Put<uint32_t>(bytes, 64, 2);
    Put<uint64_t>(bytes, 64 + 8, kDynamicAt);
    Put<int64_t>(bytes, 64 + 32, 32);
    Put<int64_t>(bytes, kDynamicAt, tag);
    return bytes + runPath + std::string(1, '\0');
}

TEST(PatchRPathTest, RewritesTheRunPathAndItsTag) {
    const std::string old = OldRunPath();
    struct Case {
        const char* name;
        int64_t tag;
        uint16_t programHeaders;
        uint64_t headersAt;
        int64_t expectedTag;
        bool retagged;
    };
    // In every case the text is cut and the call succeeds; only the tag and the success line
    // depend on the headers. An offset of 1 << 20 lies far past the end of the image, so the walk
    // stops before it reads a program header and tag 29 stays.
    const Case cases[] = {
        {"runpath entry", 29, 1, 64, 15, true},
        {"rpath entry only", 15, 1, 64, 15, false},
        {"other entry", 1, 1, 64, 1, false},
        {"no program headers", 29, 0, 64, 29, false},
        {"headers beyond the file", 29, 1, 1 << 20, 29, false},
    };
    for (const Case& c : cases) {
        ovra::test::TempFolder folder;
        const std::string image = MiniElf(c.tag, c.programHeaders, old, c.headersAt);
        const boost::filesystem::path file = folder.Write("maintenance", image);
        LogCapture log;
        EXPECT_TRUE(PatchRPath(file)) << c.name;
        const std::string patched = folder.Read("maintenance");
        ASSERT_EQ(patched.size(), image.size()) << c.name;
        EXPECT_EQ(Get<int64_t>(patched, kDynamicAt), c.expectedTag) << c.name;
        // The last 15 bytes are the 14 of the run path and the closing NUL. Only the slash at
        // offset 7 becomes NUL, so "../lib" is still there behind the shortened string.
        EXPECT_EQ(patched.substr(image.size() - old.size() - 1),
                  std::string("$ORIGIN") + '\0' + "../lib" + '\0')
            << c.name;
        EXPECT_EQ(log.Has("patched successfully!"), c.retagged) << c.name;
    }
}

TEST(PatchRPathTest, AnAlreadyPatchedCopyIsLeftAlone) {
    ovra::test::TempFolder folder;
    const boost::filesystem::path file = folder.Write("maintenance", MiniElf(29, 1, OldRunPath()));
    ASSERT_TRUE(PatchRPath(file));
    const std::string once = folder.Read("maintenance");
    LogCapture log;
    EXPECT_TRUE(PatchRPath(file));
    // The full text is gone after the first call, so the second finds just "$ORIGIN" and returns
    // before it writes anything.
    EXPECT_EQ(folder.Read("maintenance"), once);
    EXPECT_TRUE(log.Has("seems to be already patched"));
}

TEST(PatchRPathTest, FailsOnFilesItCannotPatch) {
    ovra::test::TempFolder folder;
    folder.Write("text", "neither run path is here");
    struct Case {
        const char* name;
        std::string lastLine;
    };
    // 42 is ENOMSG, which PatchRPath reports itself when neither text is found; 2 is ENOENT,
    // passed on from the failed open.
    const Case cases[] = {
        {"text", "error: 42 No message of desired type"},
        {"missing", "error: 2 No such file or directory"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_FALSE(PatchRPath(folder / c.name)) << c.name;
        EXPECT_TRUE(log.Has("Unable to patch installer")) << c.name;
        EXPECT_TRUE(log.Has(c.lastLine)) << c.name;
    }
    EXPECT_EQ(folder.Read("text"), "neither run path is here");
}

// "$ORIGIN/mlib-<slot>", assembled at run time for the same reason as OldRunPath.
std::string FolderRunPath(char slot) {
    const volatile char tail = slot;
    return std::string("$ORIGIN/mlib-") + tail;
}

// Each name must have six bytes: with the eight of "$ORIGIN/" that makes 14, and FindRunPath skips
// a text of another length.
const std::vector<std::string> kFolders{"mlib-a", "mlib-b"};

// Whatever run path text a copy holds (the build's, one cut short by PatchRPath, one naming
// a library folder) is replaced whole, with no rest of it left behind.
TEST(SetRunPathTest, ReplacesEachKnownRunPathWhole) {
    struct Case {
        const char* name;
        std::string runPath;
        std::optional<std::string> folder;
    };
    // The middle case is what PatchRPath leaves: 7 bytes of "$ORIGIN", a NUL, "../" and "lib",
    // again 14 in all. It names no folder, so RunPathFolder gives an empty result for it.
    const Case cases[] = {
        {"build's run path", OldRunPath(), std::nullopt},
        {"cut short", std::string("$ORIGIN") + '\0' + "../" + OldRunPath().substr(11),
         std::nullopt},
        {"library folder", FolderRunPath('a'), "mlib-a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ovra::test::TempFolder folder;
        const std::string image = MiniElf(29, 1, c.runPath);
        const boost::filesystem::path file = folder.Write("maintenance", image);
        EXPECT_EQ(RunPathFolder(file, kFolders), c.folder);
        ASSERT_TRUE(SetRunPath(file, FolderRunPath('b'), kFolders));
        const std::string patched = folder.Read("maintenance");
        ASSERT_EQ(patched.size(), image.size());
        EXPECT_EQ(Get<int64_t>(patched, kDynamicAt), 15);
        EXPECT_EQ(patched.substr(image.size() - kRunPathCapacity - 1),
                  FolderRunPath('b') + std::string(1, '\0'));
        EXPECT_EQ(RunPathFolder(file, kFolders), "mlib-b");
        // A shorter run path leaves no rest of the longer one.
        ASSERT_TRUE(SetRunPath(file, "$ORIGIN", kFolders));
        // Seven bytes of text are followed by 14 + 1 - 7 = 8 zeros: seven that SetRunPath cleared
        // and the image's own closing NUL.
        EXPECT_EQ(folder.Read("maintenance").substr(image.size() - kRunPathCapacity - 1),
                  "$ORIGIN" + std::string(kRunPathCapacity + 1 - 7, '\0'));
    }
}

TEST(SetRunPathTest, FailsWithoutAKnownRunPathOrRoom) {
    ovra::test::TempFolder folder;
    const std::string image = MiniElf(29, 1, OldRunPath());
    const boost::filesystem::path copy = folder.Write("maintenance", image);
    const boost::filesystem::path text = folder.Write("text", "no run path here");
    struct Case {
        const char* name;
        boost::filesystem::path file;
        std::string runPath;
        std::string lastLine;
    };
    // The second run path has 15 bytes, one over the capacity, and is refused before the file is
    // opened, so `copy` must come out unchanged.
    const Case cases[] = {
        {"no run path", text, FolderRunPath('a'), "error: 42 No message of desired type"},
        {"run path too long", copy, FolderRunPath('a') + "x", "error: 36 File name too long"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_FALSE(SetRunPath(c.file, c.runPath, kFolders)) << c.name;
        EXPECT_TRUE(log.Has(c.lastLine)) << c.name;
    }
    EXPECT_EQ(folder.Read("maintenance"), image);
    EXPECT_EQ(RunPathFolder(text, kFolders), std::nullopt);
}

// A copy of the installer that another user may exchange in a shared application folder: a
// link (to a copy elsewhere), a FIFO or another user's file at its name is neither read nor
// patched, and nothing waits on the FIFO.
TEST(SetRunPathTest, LeavesLinksFifosAndOtherUsersFilesAlone) {
    ovra::test::TempFolder folder;
    // The image holds a run path that SetRunPath would accept, so a refusal below comes from the
    // kind or owner of the file and not from its content.
    const std::string image = MiniElf(29, 1, FolderRunPath('a'));
    const boost::filesystem::path elsewhere = folder.Write("elsewhere", image);
    boost::filesystem::create_symlink(elsewhere, folder / "link");
    const boost::filesystem::path foreign = folder.Write("foreign", image);
    ASSERT_TRUE(testing::GiveToOtherUser(foreign));
    const boost::filesystem::path fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const char* name : {"link", "foreign", "fifo"}) {
        SCOPED_TRACE(name);
        // All three start with values the checks below reject, so calls that never ran cannot pass
        // for refusals.
        std::optional<std::string> used{"none"};
        bool set = true;
        bool patched = true;
        // A plain open of a FIFO for reading blocks until a writer comes, so RunPathFolder would
        // hang here if it waited for one.
        EXPECT_TRUE(testing::ReturnsWithoutAPeer(fifo, [&] {
            used = RunPathFolder(folder / name, kFolders);
            set = SetRunPath(folder / name, FolderRunPath('b'), kFolders);
            patched = PatchRPath(folder / name);
        }));
        EXPECT_EQ(used, std::nullopt);
        EXPECT_FALSE(set);
        EXPECT_FALSE(patched);
    }
    // Had the link been followed, the file it points to would now name mlib-b.
    EXPECT_EQ(folder.Read("elsewhere"), image);
    EXPECT_EQ(folder.Read("foreign"), image);
}

}  // namespace
}  // namespace ovra::zenkard::impl
