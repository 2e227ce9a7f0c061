/*
 * Turns collected hardware and system data into wide text for people to read. Each ToString starts
 * with a bracketed title line and ends every line with a line break, so the blocks can be joined
 * as they are. Numeric codes become names through constant tables indexed by the code, and memory
 * and storage sizes go through ByteCountText. GpuVendorCode works the other way, from a vendor's
 * text to a position in the vendor table.
 */
#include "installer/platform/info_data.h"

#include <cmath>
#include <cwctype>
#include <map>

#include "base/text/format.h"

namespace ovra::zenkard::informers {

namespace {

// N comes from the array itself, so the bounds follow the table when it grows. The long long
// parameter holds both int and uint32_t codes unchanged: 4294967295 stays a large number and fails
// the range check instead of turning into -1. A code outside the table gives an empty string.
template <std::size_t N>
std::wstring NameAt(const wchar_t* const (&table)[N], long long code) {
    if (code < 0 || code >= static_cast<long long>(N)) return std::wstring();
    return table[code];
}

// The position in each of these tables is the code, so a new name belongs at the end; inserting
// one earlier would rename all the codes after it.
const wchar_t* const kArchitectureNames[] = {L"x64", L"ARM", L"ARM64", L"Itanium", L"x86"};
const wchar_t* const kEndiannessNames[] = {L"Little-Endian", L"Big-Endian"};
// Codes run from 0 (S3D_NOW) to 37 (X87_FPU).
const wchar_t* const kInstructionSetNames[] = {L"S3D_NOW",      L"S3D_NOW_EXTENDED",
                                               L"MMX",          L"MMX_EXTENDED",
                                               L"SSE",          L"SSE2",
                                               L"SSE3",         L"SSSE3",
                                               L"SSE4A",        L"SSE41",
                                               L"SSE42",        L"AES",
                                               L"AVX",          L"AVX2",
                                               L"AVX_512",      L"AVX_512_F",
                                               L"AVX_512_CD",   L"AVX_512_PF",
                                               L"AVX_512_ER",   L"AVX_512_VL",
                                               L"AVX_512_BW",   L"AVX_512_BQ",
                                               L"AVX_512_DQ",   L"AVX_512_IFMA",
                                               L"AVX_512_VBMI", L"HLE",
                                               L"BMI1",         L"BMI2",
                                               L"ADX",          L"MPX",
                                               L"SHA",          L"PREFETCH_WT1",
                                               L"FMA3",         L"FMA4",
                                               L"XOP",          L"RD_RAND",
                                               L"X64",          L"X87_FPU"};
// GpuVendorCode returns positions in this table as plain numbers, so the two must change together.
const wchar_t* const kGpuVendorNames[] = {L"Intel",    L"AMD",   L"NVidia", L"Microsoft",
                                          L"Qualcomm", L"Apple", L"Unknown"};

// An unknown code keeps its place as an empty name: codes 4, 99, 5 give "SSE, , SSE2".
std::wstring Joined(const std::vector<uint32_t>& codes) {
    std::wstring text;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (i) text += L", ";
        text += InstructionSetName(codes[i]);
    }
    return text;
}

}  // namespace

std::wstring ArchitectureName(int code) { return NameAt(kArchitectureNames, code); }

std::wstring EndiannessName(int code) { return NameAt(kEndiannessNames, code); }

std::wstring InstructionSetName(uint32_t code) { return NameAt(kInstructionSetNames, code); }

std::wstring GpuVendorName(int code) { return NameAt(kGpuVendorNames, code); }

// Unlike the table lookups above, an unknown code gives a message here, not an empty string.
std::wstring WindowSystemName(int code) {
    static const std::map<int, std::wstring> names = {
        {0, L"Undefined"},   {1, L"Desktop Window Manager"}, {2, L"Quartz Compositor"},
        {3, L"XOrg server"}, {4, L"Wayland Compositor"},     {5, L"Android Window Manager"}};
    const auto found = names.find(code);
    return found == names.end() ? L"Unsupported window system type!" : found->second;
}

// Whole values are written without a decimal, others with one rounded digit: 2048 gives "2 KiB",
// and 1536 becomes 1.5, then 15 tenths, then "1.5 KiB".
std::wstring ByteCountText(uint64_t bytes) {
    static const wchar_t* const kUnits[] = {L"B", L"KiB", L"MiB", L"GiB", L"TiB", L"PiB", L"EiB"};
    if (bytes < 1024) return ovra::Format(L"%1% B", bytes);
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    // The second condition keeps the index inside kUnits. The largest 64-bit count comes to 16
    // EiB, so the last unit is enough.
    while (value >= 1024 && unit + 1 < std::size(kUnits)) {
        value /= 1024;
        ++unit;
    }
    // Written by hand rather than with printf, whose decimal mark follows the locale.
    if (value == std::floor(value)) {
        return ovra::Format(L"%1% %2%", static_cast<uint64_t>(value), kUnits[unit]);
    }
    // Rounding to whole tenths first lets the division and remainder below give the digits on each
    // side of the point.
    const uint64_t tenths = static_cast<uint64_t>(std::llround(value * 10));
    return ovra::Format(L"%1%.%2% %3%", tenths / 10, tenths % 10, kUnits[unit]);
}

// Compares in upper case, so the patterns must be upper case too: "Intel(R) Corporation" gives 0.
// The first match wins, so a text naming both AMD and Intel gives 1. Text that matches nothing,
// including an empty one, gives 6, "Unknown".
int GpuVendorCode(const std::wstring& vendor) {
    std::wstring upper = vendor;
    for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
    const auto has = [&upper](const wchar_t* part) {
        return upper.find(part) != std::wstring::npos;
    };
    if (has(L"NVIDIA ")) return 2;
    if (has(L"ADVANCED MICRO DEVICES") || has(L"AMD") || has(L"RADEON")) return 1;
    if (has(L"APPLE")) return 5;
    if (has(L"INTEL")) return 0;
    if (has(L"QUALCOMM")) return 4;
    return 6;
}

// The frequency is kept in hertz and divided as a double, so 3600000000 shows as 3.6 GHz and not
// as 3.
std::wstring CPUInfoData::ToString() const {
    std::wstring text = L"[CPUInfoData]\n";
    text += ovra::Format(
        L" - %1% (%2%) | cores: %3%, threads: %4%, freq: %5% GHz, arch: %6%, endian: %7%\n",
        modelName, vendor, cores, threads, static_cast<double>(frequencyHz) / 1000000000.0,
        ArchitectureName(architecture), EndiannessName(endianness));
    text += ovra::Format(L"   instructions: %1%\n", Joined(instructionSets));
    return text;
}

std::wstring GPUInfoData::ToString() const {
    std::wstring text = L"[GPUInfoData]\n";
    for (std::size_t i = 0; i < gpus.size(); ++i) {
        const GPUProperties& gpu = gpus[i];
        // Memory, cache and frequency are printed as the stored numbers, without units or
        // ByteCountText. With no GPU in the list only the title remains.
        text += ovra::Format(L" - [%1%] %2% %3% | mem: %4% cache: %5% freq: %6%\n",
                             static_cast<uint64_t>(i), GpuVendorName(gpu.vendor), gpu.deviceName,
                             gpu.memorySize, gpu.cacheSize, gpu.frequency);
    }
    return text;
}

std::wstring DisplayInfoData::ToString() const {
    std::wstring text = L"[DisplayInfoData]\n";
    for (std::size_t i = 0; i < displays.size(); ++i) {
        const sysinfo::Display& d = displays[i];
        text +=
            ovra::Format(L" - [%1%] %2%x%3% | dpi: %4% bps: %5% refresh rate: %6%\n",
                         static_cast<uint64_t>(i), d.width, d.height, d.dpi, d.bpp, d.refreshRate);
    }
    return text;
}

std::wstring OSInfoData::ToString() const {
    return L"[OSInfoData]\n" + ovra::Format(L"   %1% (%2%) v%3%.%4%.%5%-%6%\n", name, fullName,
                                            major, minor, patch, build);
}

std::wstring SystemInfoData::ToString() const {
    std::wstring text = L"[SystemInfoData]\n";
    // One of the two identifications is enough for this line; the memory line below is written in
    // any case.
    if (!identification1.empty() || !identification2.empty()) {
        text += ovra::Format(L"%1% %2%\n", identification1, identification2);
    }
    if (!firmwareVersion.empty()) text += ovra::Format(L"FW Version: %1%\n", firmwareVersion);
    text += ovra::Format(L"Memory: avail %1% from %2%\n", ByteCountText(availableMemory),
                         ByteCountText(totalMemory));
    return text;
}

// The title printed differs from the class name, which matters when searching the output for it.
std::wstring WindowSystemInfo::ToString() const {
    return L"[WindowSystemInfoData]\n" +
           ovra::Format(L"   Window system type: %1%\n", WindowSystemName(windowSystem));
}

std::wstring StorageInfoData::ToString() const {
    std::wstring text = L"[StorageInfoData]\n";
    for (const Storage& storage : storages) {
        // A storage without a name still gets its memory line, so that line can follow directly on
        // another storage's.
        if (!storage.name.empty()) text += ovra::Format(L"Storage: %1%\n", storage.name);
        text += ovra::Format(L"Memory: avail %1% from %2%\n", ByteCountText(storage.available),
                             ByteCountText(storage.total));
    }
    return text;
}

std::wstring AppVersionInfoData::ToString() const {
    return L"[AppVersionInfoData]\n" + ovra::Format(L"  App version: %1%\n", version_.ToString());
}

std::wstring RevisionInfoData::ToString() const {
    return L"[RevisionInfoData]\n" + ovra::Format(L"  Build with revision: %1%\n", revision_);
}

}  // namespace ovra::zenkard::informers
