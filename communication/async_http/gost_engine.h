// The GOST engine of OpenSSL (Debian's libengine-gost-openssl, engine id "gost"). The
// library makes it OpenSSL's default engine for the algorithms it implements while the
// library loads, before any other code of the library runs; without it GOST cipher lists
// cannot be used and everything else works as before.
#pragma once

#include <optional>
#include <string>

#include "base/process/program_exit_step.h"

namespace ovra::communication {

// The load-time set-up: OpenSSL's ciphers and digests initialised, the built-in engines
// loaded and the "gost" engine made default for every method class it implements; then, on a
// processor with RDRAND and an OpenSSL that has the "rdrand" engine, that engine becomes the
// random source. Nothing happens without the GOST engine; nothing is logged or thrown.
void InitOpenSslEngines() noexcept;

// Empty when the engine is loaded; otherwise why it could not be.
std::optional<std::wstring> LoadGostEngine();

}  // namespace ovra::communication
