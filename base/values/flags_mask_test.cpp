/*
 * Checks the text form of FlagsMask in both directions, what a failed read leaves behind,
 * equality, and streams. Masks are mostly built from the named state sets and compared whole, map
 * and splice together. AnyCodeMessageOf turns a thrown Exception into its message so that error
 * cases compare as text.
 */
#include "base/values/flags_mask.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/text/exception.h"

namespace ovra {
namespace {

constexpr FlagsMask::States kTrue{true, false, false};
constexpr FlagsMask::States kFalse{false, true, false};
constexpr FlagsMask::States kNull{false, false, true};
// The only two-state set of the four, written as a negated index with the missing state false.
constexpr FlagsMask::States kNotFalse{true, false, true};

// The marker returned when nothing is thrown makes a missing error show up as a mismatch. Error
// codes are not compared.
std::wstring AnyCodeMessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.ErrorMessage();
    }
    return L"<no error>";
}

TEST(FlagsMaskTest, WritesItsTextForm) {
    FlagsMask m;
    EXPECT_EQ(m.ToString(), L"[[],[],true]");
    m.SetMaskOf(2, kNull);
    m.SetMaskOf(5, kNotFalse);
    EXPECT_EQ(m.ToString(), L"[[2,-5],[null,false],true]");
    // This set lacks only null, so index 7 is written as -7 with the state null.
    m.SetMaskOf(7, {true, true, false});
    m.SetSplice(FlagsMask::SpliceType(0));
    EXPECT_EQ(m.ToString(), L"[[2,-5,-7],[null,false,null],false]");
    std::string bytes;
    Stringify<FlagsMask>::ToString(StlContainerAllocator<std::string>(bytes), m);
    EXPECT_EQ(bytes, "[[2,-5,-7],[null,false,null],false]");
}

TEST(FlagsMaskTest, ReadsItsTextForm) {
    // Reading is lenient: an item without a number counts as index 0, an index without a state is
    // dropped, and a missing third part gives splice 1. A negated index takes the complement, so
    // -1 with xfalsex becomes {true, false, true} at index 1.
    struct Case {
        const wchar_t* text;
        FlagsMask::Map mask;
        int splice;
    } cases[] = {
        {L"[[],[],true]", {}, 1},
        {L"[[1],[true]]", {{1, kTrue}}, 1},
        {L"[[3,4],[false],false]", {{3, kFalse}}, 0},
        {L"[[x],[null],true]", {{0, kNull}}, 1},
        {L"[[2,-5],[null,false],true]", {{2, kNull}, {5, kNotFalse}}, 1},
        {L"[[ 4,4],[true,false],true]", {{4, kTrue}}, 1},
        {L"junk [ [ -1],[xfalsex] , x]", {{1, {true, false, true}}}, 1},
        {L"[[2147483647,-2147483646],[true,true],true]",
         {{2147483647, kTrue}, {2147483646, {false, true, true}}},
         1},
    };
    for (const auto& c : cases) {
        FlagsMask m;
        m.FromString(c.text);
        EXPECT_EQ(m, FlagsMask(FlagsMask::SpliceType(c.splice), c.mask)) << c.text;
    }
    FlagsMask m;
    // Index 2 is already present, so the state read for it is ignored, while the splice still
    // changes from 0 to 1.
    m.SetMaskOf(2, kFalse);
    m.SetSplice(FlagsMask::SpliceType(0));
    m.FromString(L"[[2],[true],true]");
    EXPECT_EQ(m.MaskOf(2), kFalse);
    EXPECT_EQ(m.Splice(), 1);
}

TEST(FlagsMaskTest, Errors) {
    FlagsMask m;
    m.SetMaskOf(1, kTrue);
    const FlagsMask before = m;
    // In "[1],[true]]" the second opening bracket is found only before true, and no comma follows
    // the part after it.
    for (const wchar_t* bad : {L"", L"[[1],[true", L"[1],[true]]", L"[[1]"})
        EXPECT_EQ(AnyCodeMessageOf([&] { m.FromString(bad); }),
                  L"Ошибка чтения маски флагов из строки!")
            << bad;
    EXPECT_EQ(m, before);
    EXPECT_EQ(AnyCodeMessageOf([&] { m.FromString(L"[[3,7],[null,maybe],false]"); }),
              L"Ошибка значения маски флага в строке!");
    EXPECT_EQ(m.MaskOf(3), kNull);  // added before the failure
    // The text asks for splice false, but the splice is set only after the last pair, which was
    // never reached.
    EXPECT_EQ(m.Splice(), 1);
    // Flag numbers the text form cannot write back are refused, not cut to 32 bits.
    for (const wchar_t* big : {L"[[4000000000],[true],true]", L"[[-4000000000],[true],true]",
                               L"[[2147483648],[true],true]", L"[[-2147483648],[true],true]",
                               L"[[99999999999999999999],[true],true]"}) {
        // A fresh mask for each text lets the empty map show that the number was refused before an
        // entry was added.
        FlagsMask fresh;
        EXPECT_EQ(AnyCodeMessageOf([&] { fresh.FromString(big); }),
                  L"Ошибка значения маски флага в строке!")
            << big;
        EXPECT_TRUE(fresh.Mask().empty()) << big;
    }
    EXPECT_EQ(AnyCodeMessageOf([] { FlagsMask().MaskOf(4); }),
              L"Для заданного индекса не задана маска флагов");
}

TEST(FlagsMaskTest, Equality) {
    FlagsMask a(FlagsMask::spDefault, {{1, kTrue}});
    FlagsMask b(FlagsMask::SpliceType(0), {{1, kTrue}});
    EXPECT_NE(a, b);
    b.SetSplice(FlagsMask::spDefault);
    EXPECT_EQ(a, b);
    // The non-const arrow gives access to the map itself, so this inserts directly into b.
    b->emplace(2, kNull);
    EXPECT_NE(a, b);
    EXPECT_EQ(b.Mask().size(), 2u);
}

TEST(FlagsMaskTest, Streams) {
    FlagsMask m(FlagsMask::spDefault, {{2, kNull}, {5, kNotFalse}});
    std::ostringstream out;
    out << m;
    EXPECT_EQ(out.str(), "[[2,-5],[null,false],true]");
    FlagsMask back;
    // The blank before rest ends the extracted word, so only the text form reaches FromString.
    std::istringstream in(out.str() + " rest");
    in >> back;
    EXPECT_EQ(back, m);
    FlagsMask wide;
    std::wistringstream win(L"[[9],[true],false]");
    win >> wide;
    EXPECT_EQ(wide, FlagsMask(FlagsMask::SpliceType(0), {{9, kTrue}}));
    // The bytes c3 bc encode one non-ASCII letter, so the error comes from the decoder and not
    // from the text form. Splitting the literal keeps the following e out of the hex escape.
    std::istringstream bad(
        "[[1],[tr\xc3\xbc"
        "e],true]");
    EXPECT_EQ(AnyCodeMessageOf([&] { bad >> back; }),
              L"Во входных данных встречена недопустимая последовательность.");
}

}  // namespace
}  // namespace ovra
