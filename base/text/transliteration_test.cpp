/*
 * Checks the three letter tables, the fallback for unknown algorithm values, the retry when the
 * output outgrows its reservation, and appending to a string that already has content.
 */
#include "base/text/transliteration.h"

#include <gtest/gtest.h>

namespace ovra {
namespace {

using A = TransliterationAlgorithm;

// The case of a replacement follows its own letter, not the word, so "Цирк" gives "CZirk"; ъ and ь
// have empty replacements and vanish.
TEST(TransliterationTest, Tables) {
    const struct {
        std::wstring text;
        A algorithm;
        std::wstring expected;
    } cases[] = {
        {L"Объявление", A::Short, L"Obyavlenie"},
        {L"Ёж", A::Short, L"Ej"},
        {L"Ёж", A::Long, L"Ezh"},
        {L"Ёж", A::WSCompatible, L"Ej"},
        {L"Цирк", A::Short, L"CZirk"},
        {L"Цирк", A::Long, L"TSirk"},
        {L"Цирк", A::WSCompatible, L"TSirk"},
        {L"Щука", A::Short, L"SHuka"},
        {L"Щука", A::Long, L"SHCHuka"},
        {L"Щука", A::WSCompatible, L"SCHuka"},
        {L"мой файл", A::WSCompatible, L"moj_fajl"},
        {L"мой файл", A::Short, L"moy fayl"},
        {L"мой файл", A::Long, L"moy fayl"},
        {L"Хлеб и Сыр", A::Long, L"KHleb i Syr"},
        {L"Хлеб и Сыр", A::Short, L"Hleb i Sir"},
        {L"it's \"ok\"", A::Short, L"it_s _ok_"},
        {L"ЇЄ 12", A::Long, L"ЇЄ 12"},
        {L"", A::Long, L""},
        // The whole alphabet in both cases.
        {L"АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ", A::Long,
         L"ABVGDEEZHZIYKLMNOPRSTUFKHTSCHSHSHCHYEYUYA"},
        {L"абвгдеёжзийклмнопрстуфхцчшщъыьэюя", A::WSCompatible,
         L"abvgdeejzijklmnoprstufhtschshschyeyuya"},
        // Any other value behaves as Long.
        {L"Жук", static_cast<A>(7), L"ZHuk"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Transliteration(c.text, c.algorithm), c.expected)
            << c.text << " " << static_cast<int>(c.algorithm);
    // Й is entry 10, which is "J" in this table and "Y" in the other two.
    EXPECT_EQ(TransliterationWSCompatible(std::wstring(L"Йод")), L"Jod");
}

TEST(TransliterationTest, TextsRichInLongReplacementsNeedTheRetry) {
    // Four characters per letter under Long: twice the doubled reservation.
    EXPECT_EQ(Transliteration(std::wstring(50, L'Щ'), A::Long), [] {
        // The first round has room for 2 * 50 = 100 characters and fails after 25 letters; the
        // second has 200, which the result fills exactly.
        std::wstring s;
        for (int i = 0; i < 50; ++i) s += L"SHCH";
        return s;
    }());
}

TEST(TransliterationTest, WritesAtTheTargetStartAndTrims) {
    std::wstring target = L"file: ";
    Transliteration(StringView(L"отчёт"), StlContainerAllocator<std::wstring>(target), A::Short);
    // Five letters reserve ten characters and six are written, so the four left over must be cut
    // off while the prefix stays.
    EXPECT_EQ(target, L"file: otchet");
}

}  // namespace
}  // namespace ovra
