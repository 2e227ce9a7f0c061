#include "installer/platform/information_collectors.h"

#include <boost/iostreams/device/file_descriptor.hpp>
#include <boost/iostreams/stream.hpp>
#include <cstdlib>
#include <exception>
#include <istream>
#include <iterator>

#include "base/process/process.h"
#include "installer/app/log_lines.h"

namespace ovra::zenkard::informers {

namespace {

std::wstring Utf8(const std::string& text) {
    return DecodeToWString(BinaryStringView(text.data(), text.size()), Encoding::UTF8);
}

bool Contains(const std::string& line, const char* part) {
    return line.find(part) != std::string::npos;
}

}  // namespace

CollectorList DefaultArrayInitializer::Initialize() {
    CollectorList list;
    list.push_back(std::make_unique<OSInformationCollector>());
    list.push_back(std::make_unique<SystemInformationCollector>());
    list.push_back(std::make_unique<CPUInformationCollector>());
    list.push_back(std::make_unique<GPUInformationCollector>());
    list.push_back(std::make_unique<DisplayInformationCollector>());
    list.push_back(std::make_unique<WindowSystemCollector>());
    list.push_back(std::make_unique<StorageInformationCollector>());
    return list;
}

CollectorList CreateDefaultCollectors() { return DefaultArrayInitializer().Initialize(); }

InfoDataStorage CollectAll(const CollectorList& collectors) {
    InfoDataStorage storage;
    storage.reserve(collectors.size());
    for (const auto& collector : collectors) storage.push_back(collector->Collect());
    return storage;
}

const std::wstring& GpuInfoCommand() {
    static const std::wstring command =
        L"lshw -C display 2>/dev/null | awk '{gsub(\"\\*-display\",\"GPU device № info\");\n"
        L"                      gsub(\"product: |продукт: \",\"device name=\");\n"
        L"                      gsub(\"vendor: |производитель: \",\"vendor name=\");\n"
        L"                      gsub(\"resources: irq:[0-9]+|ресурсы: IRQ:[0-9]+\","
        L"\"memory info=\"); print}' |\n"
        L"                      awk '/GPU|device|vendor|memory/'";
    return command;
}

std::vector<GPUProperties> ParseGpuInfo(const std::string& output) {
    std::vector<GPUProperties> gpus;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = output.find('\n', start);
        const std::string line = output.substr(start, end - start);
        try {
            if (Contains(line, "GPU device")) {
                gpus.emplace_back();
            } else if (Contains(line, "device name=") || Contains(line, "vendor name=") ||
                       Contains(line, "memory info=")) {
                const std::string value = line.substr(line.find('=') + 1);
                if (!gpus.empty()) {
                    if (Contains(line, "device name=")) {
                        gpus.back().deviceName = Utf8(value);
                    } else if (Contains(line, "vendor name=")) {
                        gpus.back().vendor = GpuVendorCode(Utf8(value));
                    }
                }
            }
        } catch (const std::exception& e) {
            ZK_LOG_ERROR(L"Возникло исключение при парсинге информации о GPU: %1%", Utf8(e.what()));
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return gpus;
}

std::vector<GPUProperties> UnixPlatformGPUInfo(std::wstring_view command) {
    std::string output;
    {
        ovra::Process process =
            ovra::Process::RunInConsole(std::wstring(command), {}, ovra::IPC_PIPES, L"", false);
        std::istream& out = process.StdOut();
        // The stream throws when a read finds the end of the output; what was read stays.
        try {
            output.assign(std::istreambuf_iterator<char>(out), std::istreambuf_iterator<char>());
        } catch (const std::ios_base::failure&) {
        }
    }
    return ParseGpuInfo(output);
}

std::unique_ptr<InfoData> OSInformationCollector::Collect() const {
    const sysinfo::OsFacts facts = sysinfo::ReadOsFacts();
    auto data = std::make_unique<OSInfoData>();
    data->name = Utf8(facts.name);
    data->fullName = Utf8(facts.fullName);
    data->major = facts.major;
    data->minor = facts.minor;
    data->patch = facts.patch;
    data->build = facts.build;
    return data;
}

std::unique_ptr<InfoData> SystemInformationCollector::Collect() const {
    const sysinfo::MemoryFacts facts = sysinfo::ReadMemoryFacts();
    auto data = std::make_unique<SystemInfoData>();
    data->availableMemory = facts.available;
    data->totalMemory = facts.total;
    return data;
}

std::unique_ptr<InfoData> CPUInformationCollector::Collect() const {
    const sysinfo::CpuFacts facts = sysinfo::ReadCpuFacts();
    auto data = std::make_unique<CPUInfoData>();
    data->vendor = Utf8(facts.vendor);
    data->modelName = Utf8(facts.modelName);
    data->cores = facts.cores;
    data->threads = facts.threads;
    data->frequencyHz = facts.frequencyHz;
    data->architecture = facts.architecture;
    data->endianness = facts.endianness;
    data->instructionSets = facts.instructionSets;
    return data;
}

std::unique_ptr<InfoData> GPUInformationCollector::Collect() const {
    auto data = std::make_unique<GPUInfoData>();
    // A shell that cannot be started must not stop the installer: no GPU is the answer.
    try {
        data->gpus = UnixPlatformGPUInfo(GpuInfoCommand());
    } catch (const std::exception& e) {
        ZK_LOG_ERROR(L"Возникло исключение при парсинге информации о GPU: %1%", Utf8(e.what()));
    }
    return data;
}

std::unique_ptr<InfoData> DisplayInformationCollector::Collect() const {
    auto data = std::make_unique<DisplayInfoData>();
    data->displays = sysinfo::ReadDisplays();
    return data;
}

std::unique_ptr<InfoData> WindowSystemCollector::Collect() const {
    auto data = std::make_unique<WindowSystemInfo>();
    if (const char* wayland = std::getenv("WAYLAND_DISPLAY")) {
        ZK_LOG_TRACE(L"WAYLAND_DISPLAY env is set");
        if (sysinfo::CanConnectToWayland(wayland)) {
            ZK_LOG_TRACE(L"Connection to wayland is success");
            data->windowSystem = kWayland;
            return data;
        }
    }
    if (const char* x = std::getenv("DISPLAY")) {
        ZK_LOG_TRACE(L"DISPLAY env is set");
        if (sysinfo::CanOpenXDisplay(x)) {
            ZK_LOG_TRACE(L"Connection to XOrg is success");
            data->windowSystem = kXOrg;
            return data;
        }
    }
    return data;
}

std::unique_ptr<InfoData> StorageInformationCollector::Collect() const {
    return std::make_unique<StorageInfoData>();
}

}  // namespace ovra::zenkard::informers
