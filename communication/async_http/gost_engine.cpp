#include "communication/async_http/gost_engine.h"

// The engine interface is deprecated in OpenSSL 3 but is still how the GOST engine loads.
#define OPENSSL_SUPPRESS_DEPRECATED
#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif
#include <openssl/conf.h>
#include <openssl/crypto.h>
#include <openssl/engine.h>

namespace ovra::communication {
namespace {

// CPUID leaf 1, ECX bit 30, asked only when leaf 0 reports further leaves.
bool ProcessorHasRdrand() {
#if defined(__x86_64__) || defined(__i386__)
    unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(0, &eax, &ebx, &ecx, &edx) || eax == 0) return false;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    return (ecx & (1u << 30)) != 0;
#else
    return false;
#endif
}

// Before every other static initialiser of the library, so that all of it sees the same
// OpenSSL configuration.
__attribute__((constructor(101))) void InitOpenSslEnginesAtLoad() { InitOpenSslEngines(); }

}  // namespace

void InitOpenSslEngines() noexcept {
    OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
    ENGINE_load_builtin_engines();
    const bool rdrand = ProcessorHasRdrand();
    if (rdrand) OPENSSL_init_crypto(OPENSSL_INIT_ENGINE_RDRAND, nullptr);
    ENGINE* gost = ENGINE_by_id("gost");
    if (!gost) return;
    // OpenSSL 3 has no "rdrand" engine (RDRAND feeds its own generator's seed), so there the
    // random source stays OpenSSL's own.
    if (ENGINE_set_default(gost, ENGINE_METHOD_ALL) && rdrand) {
        if (ENGINE* engine = ENGINE_by_id("rdrand")) {
            if (ENGINE_init(engine) == 1) ENGINE_set_default(engine, ENGINE_METHOD_RAND);
            ENGINE_free(engine);
        }
    }
    ENGINE_free(gost);
}

std::optional<std::wstring> LoadGostEngine() {
    static const std::optional<std::wstring> failure = []() -> std::optional<std::wstring> {
        ENGINE_load_builtin_engines();
        ENGINE* engine = ENGINE_by_id("gost");
        if (!engine) {
            return std::wstring(
                L"GOST cryptography is unavailable: the OpenSSL engine \"gost\" "
                L"could not be loaded (install libengine-gost-openssl)");
        }
        const bool ready = ENGINE_init(engine) && ENGINE_set_default(engine, ENGINE_METHOD_ALL);
        ENGINE_free(engine);
        if (!ready) {
            return std::wstring(
                L"GOST cryptography is unavailable: the OpenSSL engine \"gost\" failed to start");
        }
        return std::nullopt;
    }();
    return failure;
}

}  // namespace ovra::communication
