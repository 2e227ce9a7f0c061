#include "installer/platform/info_data.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace ovra::zenkard::informers {
namespace {

TEST(InfoDataNamesTest, CodeTables) {
    EXPECT_EQ(ArchitectureName(0), L"x64");
    EXPECT_EQ(ArchitectureName(4), L"x86");
    EXPECT_EQ(ArchitectureName(5), L"");
    EXPECT_EQ(ArchitectureName(-1), L"");
    EXPECT_EQ(EndiannessName(0), L"Little-Endian");
    EXPECT_EQ(EndiannessName(1), L"Big-Endian");
    EXPECT_EQ(EndiannessName(2), L"");
    EXPECT_EQ(InstructionSetName(0), L"S3D_NOW");
    EXPECT_EQ(InstructionSetName(21), L"AVX_512_BQ");
    EXPECT_EQ(InstructionSetName(37), L"X87_FPU");
    EXPECT_EQ(InstructionSetName(38), L"");
    EXPECT_EQ(GpuVendorName(0), L"Intel");
    EXPECT_EQ(GpuVendorName(3), L"Microsoft");
    EXPECT_EQ(GpuVendorName(6), L"Unknown");
    EXPECT_EQ(GpuVendorName(7), L"");
    EXPECT_EQ(WindowSystemName(0), L"Undefined");
    EXPECT_EQ(WindowSystemName(3), L"XOrg server");
    EXPECT_EQ(WindowSystemName(4), L"Wayland Compositor");
    EXPECT_EQ(WindowSystemName(5), L"Android Window Manager");
    EXPECT_EQ(WindowSystemName(6), L"Unsupported window system type!");
    EXPECT_EQ(WindowSystemName(-1), L"Unsupported window system type!");
}

TEST(InfoDataNamesTest, ByteCounts) {
    const struct {
        uint64_t bytes;
        const wchar_t* text;
    } cases[] = {
        {0, L"0 B"},
        {512, L"512 B"},
        {1023, L"1023 B"},
        {1024, L"1 KiB"},
        {1536, L"1.5 KiB"},
        {1048576, L"1 MiB"},
        {2ull << 30, L"2 GiB"},
        {(3ull << 40) + (1ull << 39), L"3.5 TiB"},
        {UINT64_MAX, L"16 EiB"},
    };
    for (const auto& c : cases) EXPECT_EQ(ByteCountText(c.bytes), c.text) << c.bytes;
}

TEST(InfoDataNamesTest, GpuVendorCodes) {
    const struct {
        const wchar_t* vendor;
        int code;
    } cases[] = {
        {L"Advanced Micro Devices, Inc. [AMD/ATI]", 1},
        {L"NVIDIA Corporation", 2},
        {L"nvidia corporation", 2},
        {L"NVIDIA", 6},  // the trailing blank is part of the mark
        {L"Intel Corporation", 0},
        {L"ATI Radeon", 1},
        {L"Apple Inc.", 5},
        {L"Qualcomm Technologies", 4},
        {L"Matrox Electronics Systems Ltd.", 6},
        {L"", 6},
    };
    for (const auto& c : cases) EXPECT_EQ(GpuVendorCode(c.vendor), c.code) << c.vendor;
}

TEST(InfoDataTextTest, Cpu) {
    CPUInfoData cpu;
    cpu.vendor = L"GenuineIntel";
    cpu.modelName = L"Intel(R) Core(TM) i7-8650U CPU @ 1.90GHz";
    cpu.cores = 4;
    cpu.threads = 8;
    cpu.frequencyHz = 4200000000ull;
    cpu.architecture = 0;
    cpu.endianness = 0;
    cpu.instructionSets = {2, 4, 5, 36};
    EXPECT_EQ(cpu.ToString(),
              L"[CPUInfoData]\n"
              L" - Intel(R) Core(TM) i7-8650U CPU @ 1.90GHz (GenuineIntel) | cores: 4, threads: 8, "
              L"freq: 4.2 GHz, arch: x64, endian: Little-Endian\n"
              L"   instructions: MMX, SSE, SSE2, X64\n");

    CPUInfoData unknown;
    unknown.architecture = -1;
    EXPECT_EQ(unknown.ToString(),
              L"[CPUInfoData]\n"
              L" -  () | cores: 0, threads: 0, freq: 0 GHz, arch: , endian: Little-Endian\n"
              L"   instructions: \n");
}

TEST(InfoDataTextTest, Gpu) {
    GPUInfoData none;
    EXPECT_EQ(none.ToString(), L"[GPUInfoData]\n");

    GPUInfoData two;
    two.gpus.push_back({0, L"UHD Graphics 620", 0, 0, 0});
    two.gpus.push_back({2, L"GP108M [GeForce MX150]", 0, 0, 0});
    EXPECT_EQ(two.ToString(),
              L"[GPUInfoData]\n"
              L" - [0] Intel UHD Graphics 620 | mem: 0 cache: 0 freq: 0\n"
              L" - [1] NVidia GP108M [GeForce MX150] | mem: 0 cache: 0 freq: 0\n");
}

TEST(InfoDataTextTest, Displays) {
    DisplayInfoData data;
    EXPECT_EQ(data.ToString(), L"[DisplayInfoData]\n");
    data.displays.push_back({1920, 1080, 96, 24, 60});
    data.displays.push_back({1280, 1024, 86, 32, 59.5});
    EXPECT_EQ(data.ToString(),
              L"[DisplayInfoData]\n"
              L" - [0] 1920x1080 | dpi: 96 bps: 24 refresh rate: 60\n"
              L" - [1] 1280x1024 | dpi: 86 bps: 32 refresh rate: 59.5\n");
}

TEST(InfoDataTextTest, OperatingSystem) {
    OSInfoData os;
    os.name = L"Debian GNU/Linux";
    os.fullName = L"Debian GNU/Linux 12 (bookworm)";
    os.major = 6;
    os.minor = 1;
    os.patch = 0;
    os.build = 13;
    EXPECT_EQ(os.ToString(),
              L"[OSInfoData]\n   Debian GNU/Linux (Debian GNU/Linux 12 (bookworm)) v6.1.0-13\n");
}

TEST(InfoDataTextTest, SystemShowsTheIdentificationOnlyWhenGiven) {
    SystemInfoData system;
    system.availableMemory = 1536;
    system.totalMemory = 8ull << 30;
    EXPECT_EQ(system.ToString(), L"[SystemInfoData]\nMemory: avail 1.5 KiB from 8 GiB\n");

    system.identification2 = L"ThinkPad";
    system.firmwareVersion = L"1.2";
    EXPECT_EQ(system.ToString(),
              L"[SystemInfoData]\n ThinkPad\nFW Version: 1.2\nMemory: avail 1.5 KiB from 8 GiB\n");
}

TEST(InfoDataTextTest, WindowSystemStorageVersionRevision) {
    WindowSystemInfo window;
    window.windowSystem = 3;
    EXPECT_EQ(window.ToString(), L"[WindowSystemInfoData]\n   Window system type: XOrg server\n");

    StorageInfoData storage;
    EXPECT_EQ(storage.ToString(), L"[StorageInfoData]\n");
    storage.storages.push_back({L"", 1024, 2048});
    storage.storages.push_back({L"sda", 0, 1023});
    EXPECT_EQ(storage.ToString(),
              L"[StorageInfoData]\n"
              L"Memory: avail 1 KiB from 2 KiB\n"
              L"Storage: sda\n"
              L"Memory: avail 0 B from 1023 B\n");

    EXPECT_EQ(AppVersionInfoData(ApplicationVersion{22, 7248, 45, 0}).ToString(),
              L"[AppVersionInfoData]\n  App version: 22.7248.45.0\n");
    EXPECT_EQ(RevisionInfoData(L"r15457.fb7a0be8f").ToString(),
              L"[RevisionInfoData]\n  Build with revision: r15457.fb7a0be8f\n");
}

}  // namespace
}  // namespace ovra::zenkard::informers
