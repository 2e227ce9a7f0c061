// What the installer reads about the machine, from any text: /proc/cpuinfo, os-release,
// /proc/meminfo, a kernel release and a machine name, parsed directly and read through the
// readers from a fake root. Nothing throws; the instruction sets come ascending without
// repeats and are known codes; the architecture is one of the codes; the readers agree with
// the parsers.
//
// Input: "CPUINFO\0OS-RELEASE\0MEMINFO\0KERNEL RELEASE\0MACHINE".
#include <boost/filesystem.hpp>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz/fuzz_support.h"
#include "installer/platform/system_facts.h"

namespace {

namespace fs = boost::filesystem;
using namespace ovra::zenkard::sysinfo;

void CheckCpu(const CpuFacts& facts) {
    for (std::size_t i = 0; i < facts.instructionSets.size(); ++i) {
        OVRA_FUZZ_CHECK(facts.instructionSets[i] <= kX87FPU);
        if (i > 0) OVRA_FUZZ_CHECK(facts.instructionSets[i - 1] < facts.instructionSets[i]);
    }
}

void Put(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file.string(), std::ios::binary | std::ios::trunc) << text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const auto parts = ovra::fuzz::Split(data, size, 5);

    CpuFacts cpu;
    ParseCpuInfo(parts[0], cpu);
    CheckCpu(cpu);
    OsFacts os;
    ParseOsRelease(parts[1], os);
    ParseKernelRelease(parts[3], os);
    MemoryFacts memory;
    const bool total = ParseMemInfo(parts[2], memory);
    if (!total) OVRA_FUZZ_CHECK(memory.total == 0);
    const int architecture = ArchitectureCode(parts[4]);
    OVRA_FUZZ_CHECK(architecture >= kArchUnknown && architecture <= kArchX86);

    const fs::path root = ovra::fuzz::TemporaryFolder() + "/root";
    Put(root / "proc/cpuinfo", parts[0]);
    Put(root / "etc/os-release", parts[1]);
    Put(root / "proc/meminfo", parts[2]);
    const CpuFacts readCpu = ReadCpuFacts(root.string());
    CheckCpu(readCpu);
    OVRA_FUZZ_CHECK(readCpu.vendor == cpu.vendor && readCpu.modelName == cpu.modelName);
    OVRA_FUZZ_CHECK(readCpu.instructionSets == cpu.instructionSets);
    const OsFacts readOs = ReadOsFacts(root.string());
    // Without a NAME the reader takes the system's name.
    if (!parts[1].empty()) {
        OVRA_FUZZ_CHECK(readOs.fullName == os.fullName);
        OVRA_FUZZ_CHECK(os.name.empty() || readOs.name == os.name);
    }
    const MemoryFacts readMemory = ReadMemoryFacts(root.string());
    if (total) OVRA_FUZZ_CHECK(readMemory.total == memory.total);
    return 0;
}
