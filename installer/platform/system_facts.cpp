/*
 * Turns kernel text files, system calls and X server replies into plain structs of numbers and
 * strings. The CPU, OS and memory readers each load text with ReadFile from below the given root,
 * hand it to a matching parser, and fill gaps from uname, sysconf or sysinfo, which describe the
 * running machine whatever the root is. The parsers do no I/O, so they can be fed literal text.
 * ReadDisplays stands apart: it asks RandR for the CRTCs in use and falls back to whole X screens
 * when that yields nothing.
 */
#include "installer/platform/system_facts.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <utility>

namespace ovra::zenkard::sysinfo {

namespace {

// The result is a view into the same characters, so it is valid only as long as the caller's text.
// Text made of blanks alone comes back empty.
std::string_view Trim(std::string_view text) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Calls `line` with each line of the text (without its line feed).
template <class F>
void ForEachLine(std::string_view text, F&& line) {
    while (!text.empty()) {
        // Without a further line feed `end` is npos and substr takes the whole rest, so an
        // unterminated last line is still delivered. A final line feed adds no extra empty line,
        // while empty lines in between are passed on: "a\n\nb" gives "a", "" and "b".
        const std::size_t end = text.find('\n');
        line(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

// "key : value" (cpuinfo) or "key: value" (meminfo): the trimmed key and value; false
// without a colon.
bool SplitField(std::string_view line, std::string_view& key, std::string_view& value) {
    // Only the first colon splits, so a value may contain colons itself. Without one, `key` and
    // `value` are left untouched.
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    key = Trim(line.substr(0, colon));
    value = Trim(line.substr(colon + 1));
    return true;
}

// The leading decimal digits of a text as a number; 0 without digits. Saturates.
uint64_t LeadingNumber(std::string_view text, std::size_t* used = nullptr) {
    uint64_t value = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
        // The comparison is true exactly when value * 10 + digit would exceed UINT64_MAX, and it
        // is made before multiplying because unsigned overflow would wrap silently. Once
        // saturated, the value stays there, but the loop still consumes the remaining digits so
        // that `used` covers the whole number.
        value = value > (UINT64_MAX - digit) / 10 ? UINT64_MAX : value * 10 + digit;
    }
    if (used) *used = i;
    return value;
}

uint32_t ToUint32(uint64_t value) {
    return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

// The whole file; empty when it cannot be read. /proc files report no size, so the file is
// read to its end rather than by its size.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::string();
    std::ostringstream text;
    // An empty file sets failbit on the string stream, which throws nothing by default. Callers
    // therefore see an empty file and an unreadable one alike, as an empty string.
    text << in.rdbuf();
    return text.str();
}

std::string UnderRoot(const std::string& root, const char* path) {
    // `path` has to start with a slash, since none is inserted. A root of "/tmp/t/" loses its
    // trailing slash, giving "/tmp/t/proc/cpuinfo" rather than a doubled separator.
    if (root.empty() || root == "/") return path;
    std::string result = root;
    if (result.back() == '/') result.pop_back();
    return result + path;
}

// Names of the cpuinfo flags and the instruction set each one shows.
const std::pair<std::string_view, InstructionSet> kFlagTable[] = {
    {"3dnow", k3DNow},
    {"3dnowext", k3DNowExtended},
    {"mmx", kMMX},
    {"mmxext", kMMXExtended},
    {"sse", kSSE},
    {"sse2", kSSE2},
    {"pni", kSSE3},
    {"ssse3", kSSSE3},
    {"sse4a", kSSE4A},
    {"sse4_1", kSSE41},
    {"sse4_2", kSSE42},
    {"aes", kAES},
    {"avx", kAVX},
    {"avx2", kAVX2},
    {"avx512f", kAVX512},
    {"avx512f", kAVX512F},
    {"avx512cd", kAVX512CD},
    {"avx512pf", kAVX512PF},
    {"avx512er", kAVX512ER},
    {"avx512vl", kAVX512VL},
    {"avx512bw", kAVX512BW},
    {"avx512dq", kAVX512DQ},
    {"avx512ifma", kAVX512IFMA},
    {"avx512vbmi", kAVX512VBMI},
    {"hle", kHLE},
    {"bmi1", kBMI1},
    {"bmi2", kBMI2},
    {"adx", kADX},
    {"mpx", kMPX},
    {"sha_ni", kSHA},
    {"prefetchwt1", kPrefetchWT1},
    {"fma", kFMA3},
    {"fma4", kFMA4},
    {"xop", kXOP},
    {"rdrand", kRdRand},
    {"lm", kX64},
    {"fpu", kX87FPU},
};

std::vector<uint32_t> InstructionSetsOfFlags(std::string_view flags) {
    // Whole words are collected before the lookup, so "avx2" alone does not also count as "avx".
    // The views point into `flags`, which outlives this set.
    std::set<std::string_view> present;
    std::size_t pos = 0;
    while (pos < flags.size()) {
        const std::size_t start = flags.find_first_not_of(" \t", pos);
        if (start == std::string_view::npos) break;
        // For the last word find_first_of returns npos; taking the minimum with the size turns
        // that into the end of the text.
        const std::size_t end = std::min(flags.find_first_of(" \t", start), flags.size());
        present.insert(flags.substr(start, end - start));
        pos = end;
    }
    std::set<uint32_t> codes;
    // The whole table is walked instead of stopping at a first match because one flag can have
    // several rows: "avx512f" yields both kAVX512 and kAVX512F. The ordered set then gives
    // ascending codes, whatever the order of the rows or flags.
    for (const auto& [flag, code] : kFlagTable) {
        if (present.count(flag)) codes.insert(code);
    }
    return std::vector<uint32_t>(codes.begin(), codes.end());
}

std::string Unquote(std::string_view value) {
    value = Trim(value);
    // Quotes are removed only as a matching pair. The size check keeps a lone quote character from
    // being taken as both the opening and the closing one.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    std::string result;
    result.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash is dropped and the character after it kept literally, so \" becomes a bare
        // quote. A backslash at the very end has nothing to escape and is kept.
        if (value[i] == '\\' && i + 1 < value.size()) ++i;
        result.push_back(value[i]);
    }
    return result;
}

// Xlib ends the process on a protocol error unless a handler is set; a display that
// misbehaves must only cost us its facts.
int IgnoreXError(::Display*, XErrorEvent*) { return 0; }

double RefreshRate(const XRRModeInfo& mode) {
    // The rate is the pixel clock divided by the pixels of a full frame, blanking included:
    // 148500000 / (2200 * 1125) is 60 Hz. Double scan sends each line twice, and interlacing sends
    // half the lines per field, so the same totals at 74250000 give 30 Hz progressive and 60 Hz
    // interlaced. Zero totals would divide by zero and yield 0 instead.
    if (mode.hTotal == 0 || mode.vTotal == 0) return 0;
    double lines = static_cast<double>(mode.vTotal);
    if (mode.modeFlags & RR_DoubleScan) lines *= 2;
    if (mode.modeFlags & RR_Interlace) lines /= 2;
    return static_cast<double>(mode.dotClock) / (static_cast<double>(mode.hTotal) * lines);
}

uint32_t Dpi(uint32_t pixels, unsigned long millimetres) {
    // Zero stands for an unknown physical size, and AppendScreenDisplays relies on it to choose
    // its fallback. Otherwise 25.4 mm per inch applies: 1920 pixels over 508 mm are 96 dpi.
    if (millimetres == 0) return 0;
    return ToUint32(static_cast<uint64_t>(std::lround(pixels * 25.4 / millimetres)));
}

void AppendScreenDisplays(::Display* display, int screen, std::vector<Display>& result) {
    const Window root = RootWindow(display, screen);
    const uint32_t depth =
        ToUint32(static_cast<uint64_t>(std::max(0, DefaultDepth(display, screen))));
    // The "Current" call returns what the server already knows without probing the outputs again,
    // which can be slow. It needs RandR 1.3, so ReadDisplays checks the version before coming
    // here.
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
    if (!resources) return;
    for (int c = 0; c < resources->ncrtc; ++c) {
        XRRCrtcInfo* crtc = XRRGetCrtcInfo(display, resources, resources->crtcs[c]);
        if (!crtc) continue;
        // A CRTC without a mode drives nothing and gets no entry. Because entries are made per
        // CRTC, outputs that mirror each other from one CRTC appear once.
        if (crtc->mode != None && crtc->width > 0 && crtc->height > 0) {
            Display entry;
            entry.width = crtc->width;
            entry.height = crtc->height;
            entry.bpp = depth;
            // The CRTC holds only the id of its mode; the timings are in the shared mode list. If
            // the id is not found there, the refresh rate stays 0.
            for (int m = 0; m < resources->nmode; ++m) {
                if (resources->modes[m].id == crtc->mode) {
                    entry.refreshRate = RefreshRate(resources->modes[m]);
                    break;
                }
            }
            if (crtc->noutput > 0) {
                XRROutputInfo* output = XRRGetOutputInfo(display, resources, crtc->outputs[0]);
                if (output) {
                    entry.dpi = Dpi(entry.width, output->mm_width);
                    XRRFreeOutputInfo(output);
                }
            }
            // Some outputs report no physical size. The density of the whole X screen is then
            // used, which may itself be 0.
            if (entry.dpi == 0) {
                entry.dpi =
                    Dpi(ToUint32(static_cast<uint64_t>(DisplayWidth(display, screen))),
                        static_cast<unsigned long>(std::max(0, DisplayWidthMM(display, screen))));
            }
            result.push_back(entry);
        }
        XRRFreeCrtcInfo(crtc);
    }
    XRRFreeScreenResources(resources);
}

// Without RandR: one entry per X screen.
void AppendPlainScreens(::Display* display, std::vector<Display>& result) {
    for (int screen = 0; screen < ScreenCount(display); ++screen) {
        Display entry;
        entry.width = ToUint32(static_cast<uint64_t>(std::max(0, DisplayWidth(display, screen))));
        entry.height = ToUint32(static_cast<uint64_t>(std::max(0, DisplayHeight(display, screen))));
        entry.bpp = ToUint32(static_cast<uint64_t>(std::max(0, DefaultDepth(display, screen))));
        entry.dpi = Dpi(entry.width,
                        static_cast<unsigned long>(std::max(0, DisplayWidthMM(display, screen))));
        result.push_back(entry);
    }
}

}  // namespace

int ArchitectureCode(std::string_view machine) {
    // The exact ARM64 names must be tested before the "arm" prefix, or "arm64" would be classified
    // as 32-bit ARM.
    if (machine == "x86_64" || machine == "amd64") return kArchX64;
    if (machine == "aarch64" || machine == "arm64") return kArchArm64;
    if (machine.substr(0, 3) == "arm") return kArchArm;
    if (machine == "ia64") return kArchItanium;
    if (machine.size() == 4 && machine[0] == 'i' && machine[1] >= '3' && machine[1] <= '6' &&
        machine.substr(2) == "86") {
        return kArchX86;
    }
    return kArchUnknown;
}

void ParseCpuInfo(std::string_view text, CpuFacts& facts) {
    uint32_t processors = 0;
    std::set<std::pair<std::string, std::string>> coreIds;  // (physical id, core id)
    std::set<std::string> packages;
    uint64_t coresPerPackage = 0;
    std::string physicalId;
    bool haveFlags = false;
    double megahertz = 0;

    ForEachLine(text, [&](std::string_view line) {
        std::string_view key, value;
        if (!SplitField(line, key, value)) return;
        if (key == "processor") {
            ++processors;
            // Each "processor" line begins a new entry, so the package id of the previous one must
            // not carry over to an entry that has none.
            physicalId.clear();
        } else if (key == "vendor_id" && facts.vendor.empty()) {
            facts.vendor = std::string(value);
        } else if (key == "model name" && facts.modelName.empty()) {
            facts.modelName = std::string(value);
        } else if (key == "physical id") {
            physicalId = std::string(value);
            packages.insert(physicalId);
        } else if (key == "core id") {
            // Core ids repeat across packages, hence the pair. Hyper-threads of one core give the
            // same pair and collapse in the set: four entries with pairs (0,0), (0,1), (0,0),
            // (0,1) make two cores. The package id has to precede the core id within an entry.
            coreIds.emplace(physicalId, std::string(value));
        } else if (key == "cpu cores" && coresPerPackage == 0) {
            coresPerPackage = LeadingNumber(value);
        } else if (key == "flags" && !haveFlags) {
            facts.instructionSets = InstructionSetsOfFlags(value);
            haveFlags = true;
        } else if (key == "cpu MHz" && megahertz == 0) {
            megahertz = std::strtod(std::string(value).c_str(), nullptr);
        }
    });

    if (processors > 0) facts.threads = processors;
    // The core count takes the best evidence available: distinct core ids first, then "cpu cores"
    // times the packages seen (at least one), and last one core per logical processor.
    if (!coreIds.empty()) {
        facts.cores = ToUint32(coreIds.size());
    } else if (coresPerPackage > 0) {
        facts.cores = ToUint32(coresPerPackage * std::max<std::size_t>(1, packages.size()));
    } else if (processors > 0) {
        facts.cores = processors;
    }
    if (megahertz > 0 && std::isfinite(megahertz)) {
        facts.frequencyHz = static_cast<uint64_t>(std::llround(megahertz * 1e6));
    }
}

void ParseOsRelease(std::string_view text, OsFacts& facts) {
    ForEachLine(text, [&](std::string_view line) {
        line = Trim(line);
        const std::size_t eq = line.find('=');
        if (line.empty() || line.front() == '#' || eq == std::string_view::npos) return;
        const std::string_view key = Trim(line.substr(0, eq));
        // A key that occurs twice keeps its last value, because each match overwrites the field.
        if (key == "NAME") facts.name = Unquote(line.substr(eq + 1));
        if (key == "PRETTY_NAME") facts.fullName = Unquote(line.substr(eq + 1));
    });
}

void ParseKernelRelease(std::string_view release, OsFacts& facts) {
    uint32_t* const parts[] = {&facts.major, &facts.minor, &facts.patch};
    std::size_t used = 0;
    // Each pass consumes one number and the dot after it, and stops at the first part without a
    // dot. For "6.8-arch1" that sets 6 and 8, leaves the patch as it was, and keeps "-arch1" for
    // the build search below.
    for (uint32_t* part : parts) {
        *part = ToUint32(LeadingNumber(release, &used));
        release.remove_prefix(used);
        if (release.empty() || release.front() != '.') break;
        release.remove_prefix(1);
    }
    // The build number follows the first '-' when digits come right after it.
    const std::size_t dash = release.find('-');
    if (dash != std::string_view::npos) {
        facts.build = ToUint32(LeadingNumber(release.substr(dash + 1)));
    }
}

bool ParseMemInfo(std::string_view text, MemoryFacts& facts) {
    bool haveTotal = false;
    bool haveAvailable = false;
    uint64_t free = 0;
    ForEachLine(text, [&](std::string_view line) {
        std::string_view key, value;
        if (!SplitField(line, key, value)) return;
        uint64_t kib = LeadingNumber(value);
        // The file counts in KiB. Values too large to convert to bytes saturate instead of
        // wrapping to a small number.
        const uint64_t bytes = kib > UINT64_MAX / 1024 ? UINT64_MAX : kib * 1024;
        if (key == "MemTotal") {
            facts.total = bytes;
            haveTotal = true;
        } else if (key == "MemAvailable") {
            facts.available = bytes;
            haveAvailable = true;
        } else if (key == "MemFree") {
            free = bytes;
        }
    });
    // Kernels before 3.14 have no MemAvailable.
    if (haveTotal && !haveAvailable) facts.available = free;
    // False tells ReadMemoryFacts to ask the kernel directly, even if an available amount was
    // found.
    return haveTotal;
}

CpuFacts ReadCpuFacts(const std::string& root) noexcept {
    CpuFacts facts;
    try {
        facts.endianness = std::endian::native == std::endian::big ? kBigEndian : kLittleEndian;
        struct utsname names {};
        if (uname(&names) == 0) facts.architecture = ArchitectureCode(names.machine);
        ParseCpuInfo(ReadFile(UnderRoot(root, "/proc/cpuinfo")), facts);
        // The steps from here on depend on their order: the thread count is completed first,
        // because the core count falls back to it.
        if (facts.threads == 0) {
            const long online = sysconf(_SC_NPROCESSORS_ONLN);
            if (online > 0) facts.threads = ToUint32(static_cast<uint64_t>(online));
        }
        if (facts.cores == 0) facts.cores = facts.threads;
        // The nominal top speed, when the kernel's frequency driver tells it, rather than
        // the current speed of one core.
        const std::string maxKHz =
            ReadFile(UnderRoot(root, "/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"));
        const uint64_t khz = LeadingNumber(Trim(maxKHz));
        // This replaces a frequency taken from cpuinfo. The bound keeps the conversion from kHz to
        // Hz from overflowing; 3100000 becomes 3100000000.
        if (khz > 0 && khz < UINT64_MAX / 1000) facts.frequencyHz = khz * 1000;
    } catch (...) {
        // Whatever was found so far is the answer.
    }
    return facts;
}

OsFacts ReadOsFacts(const std::string& root) noexcept {
    OsFacts facts;
    try {
        std::string osRelease = ReadFile(UnderRoot(root, "/etc/os-release"));
        if (osRelease.empty()) osRelease = ReadFile(UnderRoot(root, "/usr/lib/os-release"));
        ParseOsRelease(osRelease, facts);
        struct utsname names {};
        if (uname(&names) == 0) {
            // Only the short name has a fallback; without os-release the full name stays empty.
            if (facts.name.empty()) facts.name = names.sysname;
            ParseKernelRelease(names.release, facts);
        }
    } catch (...) {
    }
    return facts;
}

MemoryFacts ReadMemoryFacts(const std::string& root) noexcept {
    MemoryFacts facts;
    try {
        if (ParseMemInfo(ReadFile(UnderRoot(root, "/proc/meminfo")), facts)) return facts;
        struct sysinfo info {};
        // The leading :: is needed because a plain `sysinfo` would find the enclosing namespace
        // before the libc function. The counts are in units of mem_unit bytes, with zero treated
        // as one byte.
        if (::sysinfo(&info) == 0) {
            const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
            facts.total = static_cast<uint64_t>(info.totalram) * unit;
            facts.available = static_cast<uint64_t>(info.freeram + info.bufferram) * unit;
        }
    } catch (...) {
    }
    return facts;
}

bool CanConnectToWayland(const char* name) noexcept {
    // A null name lets the library choose the display from the environment, as XOpenDisplay does
    // in the function below.
    wl_display* display = wl_display_connect(name);
    if (!display) return false;
    wl_display_disconnect(display);
    return true;
}

bool CanOpenXDisplay(const char* name) noexcept {
    ::Display* display = XOpenDisplay(name);
    if (!display) return false;
    XCloseDisplay(display);
    return true;
}

std::vector<Display> ReadDisplays() noexcept {
    std::vector<Display> result;
    try {
        const char* name = std::getenv("DISPLAY");
        if (!name || !*name) return result;
        ::Display* display = XOpenDisplay(name);
        if (!display) return result;
        // The handler is global to the process, not tied to this connection, so the previous one
        // is kept and put back at the end.
        const auto previous = XSetErrorHandler(IgnoreXError);
        int eventBase = 0;
        int errorBase = 0;
        int major = 0;
        int minor = 0;
        const bool randr = XRRQueryExtension(display, &eventBase, &errorBase) &&
                           XRRQueryVersion(display, &major, &minor) &&
                           (major > 1 || (major == 1 && minor >= 3));
        if (randr) {
            for (int screen = 0; screen < ScreenCount(display); ++screen) {
                AppendScreenDisplays(display, screen, result);
            }
        }
        // This also covers a server that has RandR but no CRTC in use.
        if (result.empty()) AppendPlainScreens(display, result);
        // Xlib delivers errors asynchronously. Waiting for the server here makes those of earlier
        // requests arrive while IgnoreXError is still installed; otherwise they could reach the
        // restored handler, which may end the process.
        XSync(display, False);
        XSetErrorHandler(previous);
        XCloseDisplay(display);
    } catch (...) {
        // A partly filled list is dropped, so callers get either a finished answer or an empty
        // one.
        result.clear();
    }
    return result;
}

}  // namespace ovra::zenkard::sysinfo
