/*
 * Checks the parsers on literal text and the readers on a fake folder tree, an empty tree and X
 * displays. The parser tests give exact results for known input, while values that come from the
 * running machine are mostly checked only for being present. The display test needs Xvfb and is
 * skipped without it.
 */
#include "installer/platform/system_facts.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include "installer/app/test_files.h"
#include "installer/platform/test_support.h"

namespace ovra::zenkard::sysinfo {
namespace {

using testing::ScopedEnv;
using testing::TempFolder;
using testing::XvfbServer;

// Two processors of one package with two cores, hyper-threaded: four entries.
const char kCpuInfo[] =
    "processor\t: 0\n"
    "vendor_id\t: GenuineIntel\n"
    "model name\t: Intel(R) Core(TM) i5-7200U CPU @ 2.50GHz\n"
    "cpu MHz\t\t: 2712.345\n"
    "physical id\t: 0\n"
    "core id\t\t: 0\n"
    "cpu cores\t: 2\n"
    "flags\t\t: fpu vme de mmx sse sse2 pni ssse3 sse4_1 sse4_2 lm aes avx avx2 fma bmi1 "
    "bmi2 adx rdrand sha_ni avx512f avx512dq hle\n"
    "\n"
    "processor\t: 1\n"
    "vendor_id\t: GenuineIntel\n"
    "physical id\t: 0\n"
    "core id\t\t: 1\n"
    "\n"
    "processor\t: 2\n"
    "physical id\t: 0\n"
    "core id\t\t: 0\n"
    "\n"
    "processor\t: 3\n"
    "physical id\t: 0\n"
    "core id\t\t: 1\n";

// The near misses matter here: "aarch64" and "armv7l" must land on different codes, and "i786"
// lies just beyond the accepted '3' to '6'.
TEST(SystemFactsTest, ArchitectureCodes) {
    const struct {
        const char* machine;
        int code;
    } cases[] = {{"x86_64", kArchX64},  {"amd64", kArchX64},       {"aarch64", kArchArm64},
                 {"armv7l", kArchArm},  {"ia64", kArchItanium},    {"i686", kArchX86},
                 {"i386", kArchX86},    {"riscv64", kArchUnknown}, {"", kArchUnknown},
                 {"i786", kArchUnknown}};
    for (const auto& c : cases) EXPECT_EQ(ArchitectureCode(c.machine), c.code) << c.machine;
}

TEST(SystemFactsTest, CpuInfoOfAHyperThreadedPackage) {
    CpuFacts facts;
    ParseCpuInfo(kCpuInfo, facts);
    EXPECT_EQ(facts.vendor, "GenuineIntel");
    EXPECT_EQ(facts.modelName, "Intel(R) Core(TM) i5-7200U CPU @ 2.50GHz");
    EXPECT_EQ(facts.threads, 4u);
    // Four entries hold only two distinct pairs of package and core id, (0,0) and (0,1), so the
    // hyper-threads are not counted as cores.
    EXPECT_EQ(facts.cores, 2u);
    EXPECT_EQ(facts.frequencyHz, 2712345000ull);
    // The expected list follows the enum, not the flags line: "lm" stands before "aes" in the
    // text, yet kX64 comes near the end. "avx512f" accounts for two codes, and flags without a
    // table row, such as "vme", add none.
    EXPECT_EQ(
        facts.instructionSets,
        (std::vector<uint32_t>{kMMX, kSSE,  kSSE2,   kSSE3,    kSSSE3,    kSSE41, kSSE42, kAES,
                               kAVX, kAVX2, kAVX512, kAVX512F, kAVX512DQ, kHLE,   kBMI1,  kBMI2,
                               kADX, kSHA,  kFMA3,   kRdRand,  kX64,      kX87FPU}));
}

TEST(SystemFactsTest, CpuInfoWithoutCoreIdsCountsEveryProcessorAsACore) {
    CpuFacts facts;
    // Neither "core id" nor "cpu cores" is present, which leads to the last fallback of the core
    // count. The unknown BogoMIPS key is ignored.
    ParseCpuInfo("processor : 0\nBogoMIPS : 48.00\n\nprocessor : 1\nBogoMIPS : 48.00\n", facts);
    EXPECT_EQ(facts.threads, 2u);
    EXPECT_EQ(facts.cores, 2u);
    EXPECT_TRUE(facts.vendor.empty());
    EXPECT_EQ(facts.frequencyHz, 0u);
    EXPECT_TRUE(facts.instructionSets.empty());
}

// After the C++ escapes the NAME value holds backslashes before its inner quotes, inside single
// quotes; the parser removes them there too.
TEST(SystemFactsTest, OsRelease) {
    OsFacts facts;
    ParseOsRelease(
        "# comment\n"
        "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"
        "NAME='Debian \\\"GNU\\\"/Linux'\n"
        "VERSION_ID=\"12\"\n",
        facts);
    EXPECT_EQ(facts.name, "Debian \"GNU\"/Linux");
    EXPECT_EQ(facts.fullName, "Debian GNU/Linux 12 (bookworm)");
}

// A build number counts only when digits directly follow the dash, so "-13-amd64" gives 13 while
// "-rc1" and "-arch1" give 0. Text without leading digits parses as all zeros.
TEST(SystemFactsTest, KernelReleases) {
    const struct {
        const char* release;
        uint32_t major, minor, patch, build;
    } cases[] = {
        {"6.1.0-13-amd64", 6, 1, 0, 13}, {"5.15.0", 5, 15, 0, 0}, {"4.19.0-rc1", 4, 19, 0, 0},
        {"6.8-arch1", 6, 8, 0, 0},       {"", 0, 0, 0, 0},        {"unknown", 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        OsFacts facts;
        ParseKernelRelease(c.release, facts);
        EXPECT_EQ(facts.major, c.major) << c.release;
        EXPECT_EQ(facts.minor, c.minor) << c.release;
        EXPECT_EQ(facts.patch, c.patch) << c.release;
        EXPECT_EQ(facts.build, c.build) << c.release;
    }
}

TEST(SystemFactsTest, MemInfo) {
    MemoryFacts facts;
    EXPECT_TRUE(
        ParseMemInfo("MemTotal:       16306252 kB\nMemFree:  1000 kB\n"
                     "MemAvailable:   12065740 kB\n",
                     facts));
    EXPECT_EQ(facts.total, 16306252ull * 1024);
    EXPECT_EQ(facts.available, 12065740ull * 1024);

    // Without MemAvailable the free memory stands in for it: 1024 kB become 1048576 bytes.
    MemoryFacts old;
    EXPECT_TRUE(ParseMemInfo("MemTotal: 2048 kB\nMemFree: 1024 kB\n", old));
    EXPECT_EQ(old.available, 1024ull * 1024);

    MemoryFacts none;
    EXPECT_FALSE(ParseMemInfo("nothing here\n", none));
}

// The readers find their files under the root they are given.
TEST(SystemFactsTest, ReadersUseTheFilesUnderTheirRoot) {
    TempFolder root;
    // The tree repeats the absolute paths the readers ask for, since they simply append those to
    // the root.
    boost::filesystem::create_directories(root.Path() / "proc");
    boost::filesystem::create_directories(root.Path() / "etc");
    boost::filesystem::create_directories(root.Path() / "sys/devices/system/cpu/cpu0/cpufreq");
    root.Write("proc/cpuinfo", kCpuInfo);
    root.Write("proc/meminfo", "MemTotal: 4096 kB\nMemAvailable: 1024 kB\n");
    root.Write("etc/os-release", "NAME=Fake\nPRETTY_NAME=\"Fake OS 1\"\n");
    root.Write("sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "3100000\n");

    const CpuFacts cpu = ReadCpuFacts(root.Path().string());
    EXPECT_EQ(cpu.modelName, "Intel(R) Core(TM) i5-7200U CPU @ 2.50GHz");
    EXPECT_EQ(cpu.threads, 4u);
    // 3100000 kHz from the frequency file replaces the 2712.345 MHz that the same call has already
    // parsed from cpuinfo.
    EXPECT_EQ(cpu.frequencyHz, 3100000000ull) << "the driver's top speed wins over cpu MHz";
    EXPECT_EQ(cpu.endianness, kLittleEndian);
    // Architecture and endianness come from the machine running the test, not from the tree. The
    // exact architecture is therefore left open, while the check above expects a little-endian
    // host.
    EXPECT_NE(cpu.architecture, kArchUnknown);

    const OsFacts os = ReadOsFacts(root.Path().string());
    EXPECT_EQ(os.name, "Fake");
    EXPECT_EQ(os.fullName, "Fake OS 1");

    const MemoryFacts memory = ReadMemoryFacts(root.Path().string());
    EXPECT_EQ(memory.total, 4096u * 1024);
    EXPECT_EQ(memory.available, 1024u * 1024);
}

// With no files under the root, each reader has to reach its system call. The core count has no
// source of its own left and copies the thread count.
TEST(SystemFactsTest, ReadersOfAnEmptyTreeStillAnswer) {
    TempFolder root;
    const CpuFacts cpu = ReadCpuFacts(root.Path().string());
    EXPECT_GT(cpu.threads, 0u) << "sysconf counts the processors";
    EXPECT_EQ(cpu.cores, cpu.threads);
    const MemoryFacts memory = ReadMemoryFacts(root.Path().string());
    EXPECT_GT(memory.total, 0u) << "sysinfo answers without /proc/meminfo";
    const OsFacts os = ReadOsFacts(root.Path().string());
    EXPECT_EQ(os.name, "Linux") << "uname names the system without os-release";
}

TEST(SystemFactsTest, NoDisplayNoDisplays) {
    ScopedEnv noDisplay("DISPLAY", std::nullopt);
    EXPECT_TRUE(ReadDisplays().empty());
    // Both guards act on the same variable and are destroyed in reverse order, the later one
    // first. The first case ends before Xlib is called; the second expects that no server answers
    // on that display number.
    ScopedEnv deadDisplay("DISPLAY", std::string(":4321"));
    EXPECT_TRUE(ReadDisplays().empty());
}

TEST(SystemFactsTest, DisplaysOfAnXServer) {
    XvfbServer server("1280x1024x24");
    if (server.Display().empty()) GTEST_SKIP() << "Xvfb is not available";
    ScopedEnv display("DISPLAY", server.Display());
    const std::vector<Display> displays = ReadDisplays();
    // One screen must give one entry, whether it comes from RandR or from the plain-screen
    // fallback. The density depends on the physical size the server reports, so it is only
    // required to be non-zero.
    ASSERT_EQ(displays.size(), 1u);
    EXPECT_EQ(displays[0].width, 1280u);
    EXPECT_EQ(displays[0].height, 1024u);
    EXPECT_EQ(displays[0].bpp, 24u);
    EXPECT_GT(displays[0].dpi, 0u);
}

}  // namespace
}  // namespace ovra::zenkard::sysinfo
