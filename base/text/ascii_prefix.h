// The ASCII run at the start of a wide text, copied into bytes: the common case of UTF-8
// output, where such a run is the same characters one byte each.
//
//   void Narrow(const wchar_t* text, std::size_t size, char* bytes) {
//       const std::size_t n = ovra::detail::NarrowAsciiPrefix(text, size, bytes);
//       // bytes[0, n) hold text[0, n); text[n] (when n < size) is not ASCII
//   }
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/process/program_exit_step.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ovra::detail {

// Copies the leading characters of text[0, size) below U+0080 (negative values are not
// ASCII) into out[0, ...) and returns how many there were. `out` has room for `size` bytes
// and does not overlap the text.
inline std::size_t NarrowAsciiPrefix(const wchar_t* text, std::size_t size, char* out) {
    static_assert(sizeof(wchar_t) == 4, "wide characters are UTF-32 code units");
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen characters at a time: the OR of the units has a bit above 0x7F in some lane
    // when any of them is not ASCII; otherwise two saturating packs narrow them unchanged.
    const __m128i high = _mm_set1_epi32(~0x7F);
    const auto narrow = [&](std::size_t at) {
        const auto* p = reinterpret_cast<const __m128i*>(text + at);
        const __m128i a = _mm_loadu_si128(p), b = _mm_loadu_si128(p + 1);
        const __m128i c = _mm_loadu_si128(p + 2), d = _mm_loadu_si128(p + 3);
        const __m128i any = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(any, high), _mm_setzero_si128())) !=
            0xFFFF) {
            return false;
        }
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), bytes);
        return true;
    };
    while (size - i >= 16 && narrow(i)) i += 16;
    // The last characters as the block that ends with them, when it is ASCII: the part it
    // shares with the blocks before is written again with the same bytes.
    if (i < size && size >= 16 && size - i < 16 && narrow(size - 16)) return size;
#endif
    for (; i < size; ++i) {
        const auto c = static_cast<uint32_t>(text[i]);
        if (c >= 0x80) break;
        out[i] = static_cast<char>(c);
    }
    return i;
}

}  // namespace ovra::detail
