// What the machine says about itself: processor, operating system, memory and displays,
// read from /proc, /sys, /etc/os-release, uname, sysconf, sysinfo and, when a display is
// there, Xlib with XRandR. Nothing here throws: a source that is missing or unreadable
// leaves its values at zero or empty.
//
//   sysinfo::CpuFacts cpu = sysinfo::ReadCpuFacts();
//   std::vector<sysinfo::Display> displays = sysinfo::ReadDisplays();
//
// The readers take a root folder (default "/") under which they look for their files, so
// that tests can hand them a fake tree.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ovra::zenkard::sysinfo {

// Architecture codes; their names are "x64", "ARM", "ARM64", "Itanium", "x86".
enum Architecture : int {
    kArchUnknown = -1,
    kArchX64 = 0,
    kArchArm = 1,
    kArchArm64 = 2,
    kArchItanium = 3,
    kArchX86 = 4,
};

// Endianness codes: 0 little-endian, 1 big-endian.
enum Endianness : int { kLittleEndian = 0, kBigEndian = 1 };

// Instruction-set codes, in the order of their name table.
enum InstructionSet : uint32_t {
    k3DNow = 0,
    k3DNowExtended,
    kMMX,
    kMMXExtended,
    kSSE,
    kSSE2,
    kSSE3,
    kSSSE3,
    kSSE4A,
    kSSE41,
    kSSE42,
    kAES,
    kAVX,
    kAVX2,
    kAVX512,
    kAVX512F,
    kAVX512CD,
    kAVX512PF,
    kAVX512ER,
    kAVX512VL,
    kAVX512BW,
    kAVX512BQ,
    kAVX512DQ,
    kAVX512IFMA,
    kAVX512VBMI,
    kHLE,
    kBMI1,
    kBMI2,
    kADX,
    kMPX,
    kSHA,
    kPrefetchWT1,
    kFMA3,
    kFMA4,
    kXOP,
    kRdRand,
    kX64,
    kX87FPU,
};

struct CpuFacts {
    std::string vendor;     // "vendor_id", UTF-8 as read
    std::string modelName;  // "model name"
    uint32_t cores = 0;     // physical cores
    uint32_t threads = 0;   // logical processors
    uint64_t frequencyHz = 0;
    int endianness = kLittleEndian;
    int architecture = kArchUnknown;
    std::vector<uint32_t> instructionSets;  // ascending codes
};

struct OsFacts {
    std::string name;      // os-release NAME
    std::string fullName;  // os-release PRETTY_NAME
    uint32_t major = 0;    // kernel release "major.minor.patch-build"
    uint32_t minor = 0;
    uint32_t patch = 0;
    uint32_t build = 0;
};

struct MemoryFacts {
    uint64_t available = 0;  // bytes
    uint64_t total = 0;      // bytes
};

struct Display {
    uint32_t width = 0;   // pixels
    uint32_t height = 0;  // pixels
    uint32_t dpi = 0;
    uint32_t bpp = 0;        // bits per pixel
    double refreshRate = 0;  // hertz
};

// The architecture code of a uname machine name: "x86_64"/"amd64" x64, "aarch64"/"arm64"
// ARM64, other "arm..." ARM, "ia64" Itanium, "i386" to "i686" x86, anything else unknown.
int ArchitectureCode(std::string_view machine);

// Fills vendor, model name, physical cores, logical processors (counted entries), the
// frequency from "cpu MHz" and the instruction sets from the "flags" line of a
// /proc/cpuinfo text. Values the text lacks are left as they are.
void ParseCpuInfo(std::string_view text, CpuFacts& facts);

// NAME and PRETTY_NAME of an os-release text, unquoted.
void ParseOsRelease(std::string_view text, OsFacts& facts);

// The four version numbers of a kernel release such as "6.1.0-13-amd64" (6, 1, 0, 13).
void ParseKernelRelease(std::string_view release, OsFacts& facts);

// MemTotal and MemAvailable (else MemFree) of a /proc/meminfo text, in bytes; false when
// MemTotal is missing.
bool ParseMemInfo(std::string_view text, MemoryFacts& facts);

CpuFacts ReadCpuFacts(const std::string& root = "/") noexcept;
OsFacts ReadOsFacts(const std::string& root = "/") noexcept;
MemoryFacts ReadMemoryFacts(const std::string& root = "/") noexcept;

// Whether a Wayland compositor accepts a connection on the named display, and whether the
// named X display can be opened; each connection is closed again at once.
bool CanConnectToWayland(const char* name) noexcept;
bool CanOpenXDisplay(const char* name) noexcept;

// One entry per active output of the X display named by "DISPLAY"; empty without a display
// or when it cannot be opened.
std::vector<Display> ReadDisplays() noexcept;

}  // namespace ovra::zenkard::sysinfo
