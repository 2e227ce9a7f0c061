// A version of four numbers, written "22.7248.45.0".
#pragma once

#include <cstdint>
#include <string>

namespace ovra::zenkard {

struct ApplicationVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t build = 0;
    std::uint64_t revision = 0;

    // The four numbers in decimal joined by ".".
    std::wstring ToString() const;

    friend bool operator==(const ApplicationVersion&, const ApplicationVersion&) = default;
};

}  // namespace ovra::zenkard
