// Transliteration of Russian text into Latin letters by one of three tables.
//
//   ovra::Transliteration(ovra::StringView(L"Щука"), ovra::TransliterationAlgorithm::Long);
//   // L"SHCHuka"
//   ovra::TransliterationWSCompatible(ovra::StringView(L"мой файл"));      // L"moj_fajl"
//
// Only the 33 letters of the Russian alphabet (both cases) are replaced; a capital letter
// gives a capital replacement ("Ж" -> "ZH"), a small one a small replacement. The apostrophe
// and the double quote become "_" in every table, the blank too under WSCompatible. Every
// other character, other Cyrillic letters (Ї, Є) included, is copied unchanged.
#pragma once

#include <string>

#include "base/text/allocator.h"
#include "base/text/string_view.h"

namespace ovra {

// Any value other than Short and WSCompatible behaves as Long.
enum class TransliterationAlgorithm : int { Short = 0, Long = 1, WSCompatible = 2 };

// Writes the transliterated text at out.start and sets out.end behind it.
void Transliteration(StringView text, const Allocator<wchar_t>& out,
                     TransliterationAlgorithm algorithm);
std::wstring Transliteration(StringView text, TransliterationAlgorithm algorithm);
std::wstring Transliteration(const std::wstring& text, TransliterationAlgorithm algorithm);

std::wstring TransliterationWSCompatible(StringView text);
std::wstring TransliterationWSCompatible(const std::wstring& text);

}  // namespace ovra
