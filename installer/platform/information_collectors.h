// The system information collectors: each one asks one part of the machine (operating
// system, memory, processor, graphics, displays, window system, storage) and answers one
// record of info_data.h.
//
//   InfoDataStorage storage = CollectAll(CreateDefaultCollectors());
//
// Collecting never fails: a source that cannot be asked gives zero or empty values.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "installer/platform/info_data.h"

namespace ovra::zenkard::informers {

class IInformationCollector {
public:
    virtual ~IInformationCollector() = default;
    virtual std::unique_ptr<InfoData> Collect() const = 0;
    virtual std::wstring Name() const = 0;
};

using CollectorList = std::vector<std::unique_ptr<IInformationCollector>>;

class IArrayInitializer {
public:
    virtual ~IArrayInitializer() = default;
    virtual CollectorList Initialize() = 0;
};

// The seven default collectors: OS, system, CPU, GPU, display, window system, storage.
class DefaultArrayInitializer final : public IArrayInitializer {
public:
    CollectorList Initialize() override;
};

CollectorList CreateDefaultCollectors();
// One entry per collector, in list order (an empty record also counts).
InfoDataStorage CollectAll(const CollectorList& collectors);

// The shell command that lists the graphics adapters: lshw's display class, its English or
// Russian labels turned into "GPU device", "device name=", "vendor name=" and
// "memory info=" markers by awk, and only the marker lines kept.
const std::wstring& GpuInfoCommand();

// Runs the command through "sh -c" and reads one GPUProperties per "GPU device" line, with
// the device name and vendor code of the marker lines after it. A missing program or no
// adapter gives an empty list.
std::vector<GPUProperties> UnixPlatformGPUInfo(std::wstring_view command);

// The GPU list of an output of the command above.
std::vector<GPUProperties> ParseGpuInfo(const std::string& output);

class OSInformationCollector final : public IInformationCollector {
public:
    std::unique_ptr<InfoData> Collect() const override;
    std::wstring Name() const override { return L"OSInformationCollector"; }
};

// Memory only; the identification and firmware texts stay empty on this platform.
class SystemInformationCollector final : public IInformationCollector {
public:
    std::unique_ptr<InfoData> Collect() const override;
    std::wstring Name() const override { return L"SystemInformationCollector"; }
};

class CPUInformationCollector final : public IInformationCollector {
public:
    std::unique_ptr<InfoData> Collect() const override;
    std::wstring Name() const override { return L"CPUInformationCollector"; }
};

class GPUInformationCollector final : public IInformationCollector {
public:
    std::unique_ptr<InfoData> Collect() const override;
    std::wstring Name() const override { return L"GPUInformationCollector"; }
};

class DisplayInformationCollector final : public IInformationCollector {
public:
    std::unique_ptr<InfoData> Collect() const override;
    std::wstring Name() const override { return L"DisplayInformationCollector"; }
};

// Wayland when a connection to "WAYLAND_DISPLAY" succeeds, else XOrg when "DISPLAY" can be
// opened, else undefined.
class WindowSystemCollector final : public IInformationCollector {
public:
    std::unique_ptr<InfoData> Collect() const override;
    std::wstring Name() const override { return L"WindowSystemInformationCollector"; }
};

// Always an empty list on this platform.
class StorageInformationCollector final : public IInformationCollector {
public:
    std::unique_ptr<InfoData> Collect() const override;
    std::wstring Name() const override { return L"StorageInformationCollector"; }
};

}  // namespace ovra::zenkard::informers
