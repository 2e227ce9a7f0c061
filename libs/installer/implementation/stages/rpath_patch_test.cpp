#include "libs/installer/implementation/stages/rpath_patch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "base/files/test_temp_folder.h"
#include "installer/app/log_capture.h"

namespace ovra::zenkard::impl {
namespace {

using testing::LogCapture;

// The run path the build writes, assembled here so that this program's own bytes do not
// hold it anywhere but in its dynamic section.
std::string OldRunPath() {
    std::string text = "$ORIGIN/../";
    volatile char tail[] = {'l', 'i', 'b'};
    for (const volatile char& c : tail) text += c;
    return text;
}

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
std::string MiniElf(int64_t tag, uint16_t programHeaders, const std::string& runPath,
                    uint64_t headersAt = 64) {
    std::string bytes(kDynamicAt + 32, '\0');
    std::memcpy(bytes.data(),
                "\x7f"
                "ELF",
                4);
    Put<uint64_t>(bytes, 32, headersAt);
    Put<uint16_t>(bytes, 54, 56);
    Put<uint16_t>(bytes, 56, programHeaders);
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

}  // namespace
}  // namespace ovra::zenkard::impl
