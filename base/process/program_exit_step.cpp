#include "base/process/program_exit_step.h"

#include <link.h>

#include <atomic>
#include <cstdint>

#include "base/process/fork_handler.h"

namespace ovra::detail {
namespace {

// Whether `address` lies in one of the program's own loaded segments: the loader lists the
// program first.
bool InTheProgram(const void* address) {
    struct Query {
        uintptr_t address;
        bool inside = false;
    } query{reinterpret_cast<uintptr_t>(address)};
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) -> int {
            auto& query = *static_cast<Query*>(data);
            for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[i];
                if (segment.p_type != PT_LOAD) continue;
                const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
                if (query.address >= start && query.address - start < segment.p_memsz)
                    query.inside = true;
            }
            return 1;
        },
        &query);
    return query.inside;
}

}  // namespace

void RegisterExitStepOfProgram(const void* caller) noexcept {
    // Every source file of the program calls; only the first looks where it is called from.
    static std::atomic<bool> registered{false};
    if (registered.load(std::memory_order_relaxed) || !InTheProgram(caller)) return;
    registered.store(true, std::memory_order_relaxed);
    RegisterForkHooksEndAtExit();
}

}  // namespace ovra::detail
