/*
 * Checks the temporary-file device through its own read, write and seek calls, through a Boost
 * stream, and through the system's view of the file in /proc. The ordinary cases run in the test
 * process and use the real temporary folder. The cases that change TMPDIR run in a child process,
 * which reports its verdict through the exit code: 0 means its checks held.
 */
#include "base/files/tmp_file_stream_device.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <boost/iostreams/stream.hpp>
#include <cstdlib>
#include <set>
#include <string>

#include "base/files/special_folders.h"
#include "base/text/exception.h"

namespace ovra {
namespace {

namespace fs = boost::filesystem;

// Reads from the current position, not from the start, so callers seek first. The loop ends on the
// -1 that marks the end of the file.
std::string ReadAll(TmpFileStreamDevice& device) {
    std::string text;
    char buffer[7];
    std::streamsize n;
    while ((n = device.read(buffer, sizeof buffer)) > 0) text.append(buffer, n);
    return text;
}

// Names in the temporary folder that look like the device's 32 hexadecimal digits.
std::set<std::string> HexNames() {
    std::set<std::string> names;
    for (fs::directory_iterator it{fs::path(filesystem::TemporaryPath())}, end; it != end; ++it) {
        const std::string name = it->path().filename().string();
        // Only names of exactly 32 lowercase hexadecimal digits count, which keeps unrelated
        // temporary files out of the comparison.
        if (name.size() == 32 && name.find_first_not_of("0123456789abcdef") == std::string::npos) {
            names.insert(name);
        }
    }
    return names;
}

TEST(TmpFileStreamDeviceTest, WritesSeeksAndReadsBack) {
    TmpFileStreamDevice device;
    EXPECT_TRUE(device.is_open());
    char buffer[16];
    // A new file is empty, so the very first read is already at the end and gives -1, not 0.
    EXPECT_EQ(device.read(buffer, sizeof buffer), -1);
    EXPECT_EQ(device.write("0123456789", 10), 10);
    EXPECT_EQ(device.seek(0, std::ios_base::beg), std::streampos(0));
    EXPECT_EQ(device.read(buffer, 16), 10);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    EXPECT_EQ(device.read(buffer, 16), -1);
    // With 10 bytes, 4 before the end is position 6; one step further is 7, which leaves "789" to
    // read.
    EXPECT_EQ(device.seek(-4, std::ios_base::end), std::streampos(6));
    EXPECT_EQ(device.seek(1, std::ios_base::cur), std::streampos(7));
    EXPECT_EQ(ReadAll(device), "789");
}

TEST(TmpFileStreamDeviceTest, CopiesShareTheFileAndOutliveTheOriginal) {
    auto original = std::make_unique<TmpFileStreamDevice>();
    TmpFileStreamDevice copy = *original;
    original->write("shared", 6);
    // Drops one of the two owners of the shared state; the descriptor stays open for the copy.
    original.reset();
    // The position moved with the write made through the other copy.
    EXPECT_EQ(copy.seek(0, std::ios_base::cur), std::streampos(6));
    copy.seek(0, std::ios_base::beg);
    EXPECT_EQ(ReadAll(copy), "shared");
}

TEST(TmpFileStreamDeviceTest, TheFileHasNoNameAndOnlyThisProcessReachesIt) {
    // Taken before the device exists, so that matching names already in the folder do not count
    // against it.
    const std::set<std::string> before = HexNames();
    TmpFileStreamDevice device;
    device.write("secret", 6);
    EXPECT_EQ(HexNames(), before);

    const fs::path path = device.get_file_path();
    EXPECT_EQ(path.parent_path().parent_path(), fs::path("/proc") / std::to_string(::getpid()));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // No folder entry refers to the inode; this holds for O_TMPFILE and for the fallback that
    // unlinks its name at once.
    EXPECT_EQ(info.st_nlink, 0u);

    // Reopening through /proc gives the data; linking it into a folder is refused.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Opening through /proc gives a new position at 0, so the read below gets all 6 bytes although
    // the device itself stands at 6.
    ASSERT_GE(fd, 0);
    char buffer[16];
    EXPECT_EQ(::read(fd, buffer, sizeof buffer), 6);
    ::close(fd);
    const fs::path linkName = fs::path(filesystem::TemporaryPath()) / "ovra-link-attempt";
    // AT_SYMLINK_FOLLOW aims the link at the file behind the /proc entry; without it the call
    // would try to link the symbolic link itself.
    const int linked =
        ::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, linkName.c_str(), AT_SYMLINK_FOLLOW);
    EXPECT_NE(linked, 0);
    // Leaves no stray name behind if the expectation above fails.
    if (linked == 0) ::unlink(linkName.c_str());
}

TEST(TmpFileStreamDeviceTest, WorksAsABoostStream) {
    // The stream stores a copy of the temporary device, which works because copies share the file.
    // Its output is buffered, and seekg writes that out before moving, so the lines can be read
    // back.
    boost::iostreams::stream<TmpFileStreamDevice> stream{TmpFileStreamDevice()};
    stream << "line one\nline two\n";
    stream.seekg(0);
    std::string line;
    std::getline(stream, line);
    EXPECT_EQ(line, "line one");
    std::getline(stream, line);
    EXPECT_EQ(line, "line two");
}

class TmpFileStreamDeviceDeathTest : public ::testing::Test {
protected:
    // The temporary folder is worked out once per process: each case runs in a fresh one.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(TmpFileStreamDeviceDeathTest, AMissingTmpdirFallsBackToTmp) {
    // The variable must be set before the child first asks for the temporary folder, because later
    // changes would not be seen.
    EXPECT_EXIT(
        {
            ::setenv("TMPDIR", "/ovra-missing-temporary-folder", 1);
            TmpFileStreamDevice device;
            std::exit(filesystem::TemporaryPath() == L"/tmp/" && device.write("x", 1) == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(TmpFileStreamDeviceDeathTest, AnUnusableFolderNamesThePathTried) {
    EXPECT_EXIT(
        {
            ::setenv("TMPDIR", "/dev/null", 1);
            try {
                TmpFileStreamDevice device;
            } catch (const Exception& e) {
                const std::wstring& m = e.ErrorMessage();
                const std::wstring head = L"Не удалось создать временный файл \"/dev/null/";
                // The message must start with the folder, followed by 32 characters of file name.
                // The size check comes before substr, which throws when its start lies beyond the
                // end of the text.
                const bool named = m.rfind(head, 0) == 0 && m.size() > head.size() + 32 &&
                                   m.substr(head.size() + 32) == L"\". Not a directory";
                // Exit code 2 means a wrong message or error code, while 1 below means that
                // nothing was thrown.
                std::exit(named && e.ErrorCode() == -1 ? 0 : 2);
            }
            std::exit(1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace ovra
