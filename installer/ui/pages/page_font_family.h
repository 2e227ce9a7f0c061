// The type family of the installer's page texts.
#pragma once

#include <string_view>

namespace ovra::zenkard {

inline constexpr std::string_view kPageFontFamily = "Maison Neue";

}  // namespace ovra::zenkard
