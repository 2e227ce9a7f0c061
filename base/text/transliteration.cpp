#include "base/text/transliteration.h"

#include <cstdint>

namespace ovra {

namespace {

// The 33 letters in alphabet order, Ё after Е; the small-letter replacement is the
// lower-case form of the capital one.
using LetterTable = const wchar_t* const[33];

constexpr LetterTable kShort = {L"A", L"B", L"V", L"G", L"D",  L"E",  L"E",  L"J",  L"Z",
                                L"I", L"Y", L"K", L"L", L"M",  L"N",  L"O",  L"P",  L"R",
                                L"S", L"T", L"U", L"F", L"H",  L"CZ", L"CH", L"SH", L"SH",
                                L"",  L"I", L"",  L"E", L"YU", L"YA"};
constexpr LetterTable kLong = {L"A", L"B", L"V", L"G", L"D",  L"E",  L"E",  L"ZH", L"Z",
                               L"I", L"Y", L"K", L"L", L"M",  L"N",  L"O",  L"P",  L"R",
                               L"S", L"T", L"U", L"F", L"KH", L"TS", L"CH", L"SH", L"SHCH",
                               L"",  L"Y", L"",  L"E", L"YU", L"YA"};
constexpr LetterTable kWSCompatible = {L"A", L"B", L"V", L"G", L"D",  L"E",  L"E",  L"J",  L"Z",
                                       L"I", L"J", L"K", L"L", L"M",  L"N",  L"O",  L"P",  L"R",
                                       L"S", L"T", L"U", L"F", L"H",  L"TS", L"CH", L"SH", L"SCH",
                                       L"",  L"Y", L"",  L"E", L"YU", L"YA"};

// The table position of a Russian letter and whether it is small; -1 for other characters.
int LetterIndex(wchar_t c, bool& small) {
    small = false;
    if (c >= 0x0410 && c <= 0x042F) return c <= 0x0415 ? c - 0x0410 : c - 0x0410 + 1;
    if (c == 0x0401) return 6;
    small = true;
    if (c >= 0x0430 && c <= 0x044F) return c <= 0x0435 ? c - 0x0430 : c - 0x0430 + 1;
    if (c == 0x0451) return 6;
    return -1;
}

// Transliterates into `dst` of `room` characters; false when the room runs out.
bool Transliterate(StringView text, const LetterTable& table, bool blank_too, wchar_t* dst,
                   uint64_t room, uint64_t& written) {
    uint64_t n = 0;
    for (wchar_t c : text) {
        bool small = false;
        const int index = LetterIndex(c, small);
        if (index >= 0) {
            for (const wchar_t* r = table[index]; *r; ++r) {
                if (n == room) return false;
                dst[n++] = small ? static_cast<wchar_t>(*r | 0x20) : *r;
            }
            continue;
        }
        if (n == room) return false;
        dst[n++] = (c == L'\'' || c == L'"' || (blank_too && c == L' ')) ? L'_' : c;
    }
    written = n;
    return true;
}

}  // namespace

void Transliteration(StringView text, const Allocator<wchar_t>& out,
                     TransliterationAlgorithm algorithm) {
    const LetterTable& table = algorithm == TransliterationAlgorithm::Short          ? kShort
                               : algorithm == TransliterationAlgorithm::WSCompatible ? kWSCompatible
                                                                                     : kLong;
    const bool blank_too = algorithm == TransliterationAlgorithm::WSCompatible;
    // Without another hold the target drops the unused part of the reservation at the end.
    detail::AllocatorRef hold(out);
    uint64_t written = 0;
    // Two characters per letter cover every replacement but Щ; its texts need a retry.
    for (uint64_t k = 2;; k *= 2) {
        const uint64_t room = k * text.size();
        wchar_t* dst = detail::WriteUninitialized(out, room);
        if (Transliterate(text, table, blank_too, dst, room, written)) break;
    }
    out.end = out.start + written;
}

std::wstring Transliteration(StringView text, TransliterationAlgorithm algorithm) {
    std::wstring result;
    Transliteration(text, StlContainerAllocator<std::wstring>(result), algorithm);
    return result;
}

std::wstring Transliteration(const std::wstring& text, TransliterationAlgorithm algorithm) {
    return Transliteration(StringView(text), algorithm);
}

std::wstring TransliterationWSCompatible(StringView text) {
    return Transliteration(text, TransliterationAlgorithm::WSCompatible);
}

std::wstring TransliterationWSCompatible(const std::wstring& text) {
    return Transliteration(StringView(text), TransliterationAlgorithm::WSCompatible);
}

}  // namespace ovra
