// System information records: what the shells log about the machine when they start. Each
// record renders itself as a header line and a few lines of text, each ending with a line
// feed.
//
//   informers::InfoDataStorage storage =
//   informers::CollectAll(informers::CreateDefaultCollectors()); for (const auto& record : storage)
//   text += record->ToString() + L"\n";
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "installer/app/application_version.h"
#include "installer/platform/system_facts.h"

namespace ovra::zenkard::informers {

class InfoData {
public:
    virtual ~InfoData() = default;
    // The record's text: "[<Name>]\n" and its lines.
    virtual std::wstring ToString() const = 0;
};

// The collected records in collector order; an entry may be empty.
using InfoDataStorage = std::vector<std::unique_ptr<InfoData>>;

// Names of the codes; an empty text for a code outside its table.
std::wstring ArchitectureName(int code);
std::wstring EndiannessName(int code);
std::wstring InstructionSetName(uint32_t code);
// 0 "Intel", 1 "AMD", 2 "NVidia", 3 "Microsoft", 4 "Qualcomm", 5 "Apple", 6 "Unknown".
std::wstring GpuVendorName(int code);
// 0 "Undefined", 1 "Desktop Window Manager", 2 "Quartz Compositor", 3 "XOrg server",
// 4 "Wayland Compositor", 5 "Android Window Manager"; "Unsupported window system type!"
// for any other code.
std::wstring WindowSystemName(int code);

// A byte count in B, KiB, ..., EiB: "512 B", "1.5 KiB", "2 GiB" (one decimal only when the
// value is not whole).
std::wstring ByteCountText(uint64_t bytes);

// The vendor code of an lshw vendor text, by the upper-cased text: "NVIDIA " 2; "ADVANCED
// MICRO DEVICES", "AMD" or "RADEON" 1; "APPLE" 5; "INTEL" 0; "QUALCOMM" 4; otherwise 6.
int GpuVendorCode(const std::wstring& vendor);

// Window-system codes the collector answers.
enum WindowSystem : int { kWindowSystemUndefined = 0, kXOrg = 3, kWayland = 4 };

struct CPUInfoData final : InfoData {
    std::wstring vendor;
    std::wstring modelName;
    uint32_t cores = 0;
    uint32_t threads = 0;
    uint64_t frequencyHz = 0;
    int architecture = sysinfo::kArchUnknown;
    int endianness = sysinfo::kLittleEndian;
    std::vector<uint32_t> instructionSets;

    std::wstring ToString() const override;
};

struct GPUProperties {
    int vendor = 0;
    std::wstring deviceName;
    uint64_t memorySize = 0;
    uint64_t cacheSize = 0;
    uint64_t frequency = 0;
};

struct GPUInfoData final : InfoData {
    std::vector<GPUProperties> gpus;  // empty when no graphics adapter was found

    std::wstring ToString() const override;
};

struct DisplayInfoData final : InfoData {
    std::vector<sysinfo::Display> displays;

    std::wstring ToString() const override;
};

struct OSInfoData final : InfoData {
    std::wstring name;
    std::wstring fullName;
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t patch = 0;
    uint32_t build = 0;

    std::wstring ToString() const override;
};

struct SystemInfoData final : InfoData {
    std::wstring identification1;
    std::wstring identification2;
    std::wstring firmwareVersion;
    uint64_t availableMemory = 0;  // bytes
    uint64_t totalMemory = 0;      // bytes

    std::wstring ToString() const override;
};

struct WindowSystemInfo final : InfoData {
    int windowSystem = kWindowSystemUndefined;

    std::wstring ToString() const override;
};

struct StorageInfoData final : InfoData {
    struct Storage {
        std::wstring name;
        uint64_t available = 0;  // bytes
        uint64_t total = 0;      // bytes
    };
    std::vector<Storage> storages;

    std::wstring ToString() const override;
};

class AppVersionInfoData final : public InfoData {
public:
    explicit AppVersionInfoData(const ApplicationVersion& version) : version_(version) {}
    std::wstring ToString() const override;

private:
    ApplicationVersion version_;
};

class RevisionInfoData final : public InfoData {
public:
    explicit RevisionInfoData(std::wstring revision) : revision_(std::move(revision)) {}
    std::wstring ToString() const override;

private:
    std::wstring revision_;
};

}  // namespace ovra::zenkard::informers
