// A version of four numbers, written "22.7248.45.0".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ovra::zenkard {

struct ApplicationVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t build = 0;
    std::uint64_t revision = 0;

    // The four numbers in decimal joined by ".".
    std::wstring ToString() const;

    // Reads "a.b.c.d"; parts missing at the end stay 0 ("22.7248" is 22.7248.0.0). Empty
    // when the text does not start with a number, so that text holding no version is never
    // taken for 0.0.0.0.
    static std::optional<ApplicationVersion> Parse(const std::string& text);

    friend bool operator==(const ApplicationVersion&, const ApplicationVersion&) = default;
};

}  // namespace ovra::zenkard
