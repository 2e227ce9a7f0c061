// ovra::EnumFlags, a set of flags of an enumeration stored as one 32-bit integer whose bits
// are the enumerators' values.
//
//   enum class Option : uint32_t { A = 1, B = 2, C = 4 };
//   bool Example() {
//       ovra::EnumFlags<Option> flags(Option::A);
//       flags |= Option::B;
//       return flags.Has(Option::B);   // true
//   }
#pragma once

#include <cstdint>

#include "base/process/program_exit_step.h"

namespace ovra {

template <class E>
class EnumFlags {
public:
    constexpr EnumFlags() = default;
    constexpr EnumFlags(E flag) : value_(static_cast<uint32_t>(flag)) {}
    constexpr explicit EnumFlags(uint32_t value) : value_(value) {}

    constexpr bool Has(E flag) const {
        return (value_ & static_cast<uint32_t>(flag)) == static_cast<uint32_t>(flag);
    }
    constexpr EnumFlags& operator|=(E flag) {
        value_ |= static_cast<uint32_t>(flag);
        return *this;
    }
    constexpr EnumFlags operator|(E flag) const { return EnumFlags(*this) |= flag; }
    constexpr uint32_t Value() const { return value_; }
    constexpr bool operator==(const EnumFlags&) const = default;

private:
    uint32_t value_ = 0;
};

}  // namespace ovra
