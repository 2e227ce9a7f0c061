// The GOST engine of OpenSSL (Debian's libengine-gost-openssl, engine id "gost"), loaded once
// on first need. Without it GOST cipher lists cannot be used; everything else works.
#pragma once

#include <optional>
#include <string>

namespace ovra::communication {

// Empty when the engine is loaded; otherwise why it could not be.
std::optional<std::wstring> LoadGostEngine();

}  // namespace ovra::communication
