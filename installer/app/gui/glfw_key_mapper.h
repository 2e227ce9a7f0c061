// The program's key codes and GLFW's, translated through one fixed table.
#pragma once

#include <cstdint>
#include <optional>

#include "installer/app/gui/window.h"

namespace ovra::zenkard {

class GLFWKeyMapper final : public KeyMapper {
public:
    // The lowest program code of that GLFW key (the arrows have two codes each).
    std::optional<uint8_t> FromNative(int32_t nativeKey) const override;
    std::optional<int32_t> ToNative(uint8_t key) const override;
};

}  // namespace ovra::zenkard
