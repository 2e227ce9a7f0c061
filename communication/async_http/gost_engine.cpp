#include "communication/async_http/gost_engine.h"

// The engine interface is deprecated in OpenSSL 3 but is still how the GOST engine loads.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/conf.h>
#include <openssl/engine.h>

namespace ovra::communication {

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
