// A pointer and a 16-bit number in one 64-bit word, for hints that a reader must take in one
// load: user-space addresses leave the top 16 bits of a pointer free.
//
//   namespace detail = ovra::detail;
//   static std::atomic<std::uintptr_t> hint{0};   // written by one thread, read by others
//   void Publish(const int* values, std::uint16_t count) {
//       hint = detail::PackPointer(values, count);   // 0 when it does not fit
//   }
//   const int* At(unsigned index) {
//       std::uintptr_t word = hint;   // one load: the pointer and its count agree
//       return index < detail::PackedNumber(word) ? detail::PackedPointer<int>(word) + index
//                                                 : nullptr;
//   }
#pragma once

#include <cstdint>

#include "base/process/program_exit_step.h"

namespace ovra::detail {

static_assert(sizeof(std::uintptr_t) == 8, "packed pointers need 64-bit addresses");

inline constexpr unsigned kPackedNumberShift = 48;

// The pointer with `number` above it; 0 (no pointer, number 0) for an address that uses the
// top bits.
inline std::uintptr_t PackPointer(const void* pointer, std::uint16_t number) {
    const auto address = reinterpret_cast<std::uintptr_t>(pointer);
    if (address >> kPackedNumberShift) return 0;
    return address | (std::uintptr_t{number} << kPackedNumberShift);
}

inline std::uint16_t PackedNumber(std::uintptr_t word) {
    return static_cast<std::uint16_t>(word >> kPackedNumberShift);
}

template <class T>
const T* PackedPointer(std::uintptr_t word) {
    constexpr std::uintptr_t kAddressMask = (std::uintptr_t{1} << kPackedNumberShift) - 1;
    return reinterpret_cast<const T*>(word & kAddressMask);
}

}  // namespace ovra::detail
