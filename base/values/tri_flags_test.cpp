/*
 * Checks the packed flag value in its text, array and stream conversions, together with the text
 * of a single tribool and the ordered two-way map behind the dictionary text. A typical case
 * builds a value with Set, converts it, and compares the text, the packed word or single flags,
 * the last through SameTribool. Failures are compared by exact message, obtained by passing the
 * failing call to ErrorOf. Tests build their own values and share no state, so their order is
 * free; the dictionary tests get a fixture filled anew before each one.
 */
#include "base/values/tri_flags.h"

#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>
#include <sstream>

#include "base/text/encoding.h"
#include "base/text/error_log.h"
#include "base/text/exception.h"
#include "base/values/values_test_support.h"

namespace ovra {
namespace {

using values_test::ErrorOf;

using boost::logic::indeterminate;
using boost::logic::tribool;

// Needed because tribool's own == yields indeterminate when either side is indeterminate, and that
// converts to false, so two unset flags would never count as equal. Here two indeterminates match,
// and an indeterminate never matches true or false.
bool SameTribool(tribool a, tribool b) {
    if (indeterminate(a) || indeterminate(b)) return indeterminate(a) && indeterminate(b);
    return bool(a) == bool(b);
}

TEST(TriFlags, ValueTextOfDefaultAndEnds) {
    TriFlags flags;
    EXPECT_EQ(flags.ToString(), std::wstring(32, L'?'));
    TriFlags parsed;
    // Flag 3 is set first so that the parse has something to clear; a parser that skipped "?"
    // would leave it true and fail the comparison.
    parsed.Set(3, true);
    parsed.FromString(std::wstring(32, L'?'));
    EXPECT_EQ(parsed, TriFlags());

    flags.Set(0, true);
    flags.Set(31, false);
    EXPECT_EQ(flags.ToString(), L"+" + std::wstring(30, L'?') + L"-");
    std::ostringstream narrow;
    narrow << flags;
    EXPECT_EQ(narrow.str(), "+" + std::string(30, '?') + "-");
}

TEST(TriFlags, ValueTextReadsFirst32Characters) {
    // Three characters plus 29 make exactly 32, so "garbage!" starts at the 33rd and must not be
    // looked at, although none of its characters is valid.
    const std::wstring text = L"+-?" + std::wstring(29, L'?') + L"garbage!";
    TriFlags flags;
    flags.FromString(text);
    EXPECT_TRUE(SameTribool(flags[0], true));
    EXPECT_TRUE(SameTribool(flags[1], false));
    EXPECT_TRUE(SameTribool(flags[2], indeterminate));
    EXPECT_EQ(DeStringify<TriFlags>::FromString(BinaryStringView("+-" + std::string(30, '?'))),
              flags);
}

// The same short text fails in two ways: the member turns the failure into DeStringifyError, while
// the DeStringify entry lets the internal error through with its generic user message. The
// DeStringifyError handler stands first so that a wrapped error cannot be taken by the broader
// one.
TEST(TriFlags, MemberParseReportsConversionErrorButExportedParseDoesNot) {
    TriFlags flags;
    EXPECT_THROW(flags.FromString(L"short"), DeStringifyError);
    try {
        DeStringify<TriFlags>::FromString(StringView(L"short"));
        FAIL() << "no exception";
    } catch (const DeStringifyError&) {
        FAIL() << "wrapped";
    } catch (const Exception& e) {
        EXPECT_EQ(e.ErrorUserMessage(), INTERNAL_SERVER_ERROR_MSG);
    }
}

TEST(TriFlags, ValueTextErrorsLeaveValueUnchanged) {
    struct Case {
        std::wstring text;
        const wchar_t* message;
    };
    // The first two texts fail on length. The other two have 32 characters and fail on content:
    // one at the last position, after 31 good characters, the other at the first, which shows that
    // a leading blank is not skipped.
    const Case cases[] = {
        {std::wstring(31, L'?'), L"Строка недостаточной длины для преобразования в массив флагов!"},
        {L"", L"Строка недостаточной длины для преобразования в массив флагов!"},
        {std::wstring(31, L'?') + L"x", L"Недопустимый формат символа для преобразования во флаг!"},
        {L" " + std::wstring(31, L'?'), L"Недопустимый формат символа для преобразования во флаг!"},
    };
    for (const Case& c : cases) {
        TriFlags flags;
        flags.Set(4, true);
        EXPECT_EQ(ErrorOf([&] { flags.FromString(c.text); }), c.message) << c.text.size();
        // With "x" in last place, a parser writing straight into the value would already have
        // cleared flag 4 by then; finding it still true shows that the result is stored only after
        // the whole text has passed.
        EXPECT_TRUE(SameTribool(flags[4], true));
    }
}

TEST(TriFlags, SettersTouchOnlyTheirFlag) {
    TriFlags flags;
    EXPECT_TRUE(SameTribool(flags[7], indeterminate));
    flags.Set(6, true);
    flags.Set(7, true);
    flags.Set(8, false);
    flags.Set(7, nullptr);
    EXPECT_TRUE(SameTribool(flags[6], true));
    EXPECT_TRUE(SameTribool(flags[7], indeterminate));
    EXPECT_TRUE(SameTribool(flags[8], false));
    flags.Set(6, indeterminate);
    // Flag 8 goes from code 1 to code 2. If the setter only OR-ed the new code in, the two would
    // merge into the invalid code 3, so the old bits have to be cleared first.
    flags.Set(8, tribool(true));
    EXPECT_TRUE(SameTribool(flags[6], indeterminate));
    EXPECT_TRUE(SameTribool(flags[8], true));
    // Index 32 is flag 0 again.
    flags.Set(32, false);
    EXPECT_TRUE(SameTribool(flags[0], false));
    // Flags 6 and 7 are back to zero, flag 0 holds False (1) at bit 0 and flag 8 holds True (2)
    // shifted by 16, giving 0x20001.
    EXPECT_EQ(flags.Bits(), (uint64_t(1) << 0) | (uint64_t(2) << 16));
}

TEST(TriFlags, TrailingNulls) {
    struct Case {
        int setFlag;  // -1: none
        unsigned long trailing;
        unsigned long firstNull;
    };
    // The two results add up to 32. For flag 10, flags 11 to 31 are unset, which is 21 of them,
    // and the first of these is 11.
    const Case cases[] = {{-1, 32, 0}, {31, 0, 32}, {0, 31, 1}, {10, 21, 11}};
    for (const Case& c : cases) {
        TriFlags flags;
        // The flag is set to false to show that False counts as set. The guard matters: -1 would
        // become the largest unsigned long, which is 31 modulo 32, and would set flag 31.
        if (c.setFlag >= 0) flags.Set(c.setFlag, false);
        EXPECT_EQ(flags.TrailingNullsCount(), c.trailing) << c.setFlag;
        EXPECT_EQ(flags.FirstTrailingNullIndex(), c.firstNull) << c.setFlag;
    }
}

TEST(TriFlags, ArrayConversions) {
    const OptArray<bool> empty = TriFlags().ToArray();
    ASSERT_EQ(empty.size(), 32u);
    for (const auto& e : empty) EXPECT_FALSE(e);

    // Only three elements are given, so flags 3 to 31 have to come out not set, as back[3] samples
    // below.
    OptArray<bool> source = {true, boost::none, false};
    TriFlags flags(source);
    flags.FromArray(source);  // rebuilds from zero, never merges
    const OptArray<bool> back = flags.ToArray();
    EXPECT_EQ(back[0], boost::optional<bool>(true));
    EXPECT_FALSE(back[1]);
    EXPECT_EQ(back[2], boost::optional<bool>(false));
    EXPECT_FALSE(back[3]);

    EXPECT_EQ(ErrorOf([] { TriFlags(OptArray<bool>(33)); }),
              L"Выход флага за пределы допустимых значений!");
}

TEST(TriFlags, InvalidCodeIsRefusedWhenWritten) {
    // Code 3 at bits 4 and 5 belongs to flag 2. FromBits takes the word as it is, so the bad code
    // shows up only when the flag is read for output.
    const TriFlags broken = TriFlags::FromBits(uint64_t(3) << 4);
    EXPECT_EQ(ErrorOf([&] { broken.ToString(); }), L"Недопустимое значение флага!");
    EXPECT_EQ(ErrorOf([&] { broken.ToArray(); }), L"Недопустимое значение флага!");
    BiMap<int, std::wstring> dictionary;
    // Key 2 makes the dictionary text reach the broken flag; this path reports a different message
    // from the two above.
    dictionary.Insert({2, L"b"});
    EXPECT_EQ(ErrorOf([&] { broken.ToString(dictionary); }),
              L"Выход флага за пределы допустимых значений!");
    EXPECT_EQ(ErrorOf([] { TriFlags().SetFlag(0, TriFlags::FlagValue(3)); }),
              L"Недопустимое значение флага!");
}

class TriFlagsDictionary : public ::testing::Test {
protected:
    void SetUp() override {
        // The larger key goes in first, so a writer or reader following insertion order instead of
        // key order would swap the two flags.
        dictionary.Insert({7, L"семь"});
        dictionary.Insert({3, L"три"});
    }
    BiMap<int, std::wstring> dictionary;
};

TEST_F(TriFlagsDictionary, WritesFlagsOfKeysInKeyOrder) {
    TriFlags flags;
    flags.Set(3, false);
    flags.Set(7, true);
    flags.Set(5, true);  // not in the dictionary: not written
    EXPECT_EQ(flags.ToString(dictionary), L"[false,true]");
    EXPECT_EQ(TriFlags().ToString(dictionary), L"[null,null]");
    // The plain value text ignores the dictionary, so flag 5 appears here: three "?", then flags 3
    // to 7 as "-?+?+", then 24 "?" to make 32.
    EXPECT_EQ(ToWString(flags), std::wstring(3, L'?') + L"-?+?+" + std::wstring(24, L'?'));
    EXPECT_EQ(flags.ToString(BiMap<int, std::wstring>()), L"[]");
}

TEST_F(TriFlagsDictionary, ReadsItemsByPosition) {
    TriFlags flags;
    flags.Set(10, true);
    // One item for two keys is accepted: it goes to the lowest key, 3, and key 7 stays not set.
    flags.FromString(L"[t]", dictionary);
    EXPECT_TRUE(SameTribool(flags[3], true));
    EXPECT_TRUE(SameTribool(flags[7], indeterminate));
    EXPECT_TRUE(SameTribool(flags[10], indeterminate));  // starts from all not set

    flags.FromString(L"[False,1]", dictionary);
    EXPECT_TRUE(SameTribool(flags[3], false));
    EXPECT_TRUE(SameTribool(flags[7], true));

    flags.FromString(L"[]", BiMap<int, std::wstring>());
    EXPECT_EQ(flags, TriFlags());
}

TEST_F(TriFlagsDictionary, ReadErrors) {
    struct Case {
        const wchar_t* text;
        std::wstring message;
    };
    // The dictionary has two keys, so a third item has nowhere to go. A comma right before the
    // closing bracket makes an empty last item, which the tribool reader refuses. The last two
    // texts lack one or both brackets.
    const Case cases[] = {
        {L"[t,f,n]",
         L"В строке [[t,f,n]] обнаружен выход строкового представления флагов за пределы заданного "
         L"формата"},
        {L"[x]", L"Строка \"x\" не может быть преобразована в Tribool"},
        {L"[t,]", L"Строка \"\" не может быть преобразована в Tribool"},
        {L"t,f", L"Строка [t,f] не может быть преобразована к набору флагов."},
        {L"[", L"Строка [[] не может быть преобразована к набору флагов."},
    };
    for (const Case& c : cases) {
        TriFlags flags;
        EXPECT_EQ(ErrorOf([&] { flags.FromString(c.text, dictionary); }), c.message) << c.text;
    }
}

TEST(Tribool, TextAndReading) {
    EXPECT_EQ(ToWString(tribool(true)), L"true");
    EXPECT_EQ(ToWString(tribool(false)), L"false");
    EXPECT_EQ(ToWString(tribool(indeterminate)), L"null");
    EXPECT_EQ(ToBinaryString(tribool(indeterminate)), "null");

    struct Case {
        const wchar_t* text;
        tribool expected;
    };
    // "1x" and "nil" pass because the characters after the first are not examined.
    const Case cases[] = {
        {L"FALSE", false},        {L"0", false},          {L"t", true}, {L"1x", true},
        {L"Null", indeterminate}, {L"nil", indeterminate}};
    for (const Case& c : cases) {
        EXPECT_TRUE(SameTribool(DeStringify<tribool>::FromString(StringView(c.text)), c.expected))
            << c.text;
    }
    for (const wchar_t* bad : {L"", L"yes", L" true"}) {
        EXPECT_EQ(ErrorOf([&] { DeStringify<tribool>::FromString(StringView(bad)); }),
                  L"Строка \"" + std::wstring(bad) + L"\" не может быть преобразована в Tribool");
    }
    EXPECT_TRUE(SameTribool(DeStringify<tribool>::FromString(BinaryStringView("F")), false));
}

TEST(TriFlags, NarrowStreamReadsOneAsciiWord) {
    std::istringstream in("-" + std::string(31, '?') + " rest");
    TriFlags flags;
    in >> flags;
    EXPECT_TRUE(SameTribool(flags[0], false));

    // The first 32 characters alone would be a valid value, but the whole word is decoded before
    // parsing, so the two non-ASCII bytes after them still fail. The decoder's exception leaves
    // the operator as it is.
    std::istringstream bad(std::string(32, '?') + "\xD0\x96");
    EXPECT_THROW(bad >> flags, EncodeException);
}

TEST(TriFlags, WideStreamReadsOneWord) {
    std::wistringstream in(L"  +" + std::wstring(31, L'?') + L" next");
    TriFlags flags;
    in >> flags;
    EXPECT_TRUE(SameTribool(flags[0], true));
    // Reading "next" afterwards shows that the operator took one word and left the rest of the
    // stream usable.
    std::wstring rest;
    in >> rest;
    EXPECT_EQ(rest, L"next");
}

TEST(BiMap, KeepsKeyOrderAndUniqueness) {
    BiMap<int, std::wstring> map;
    EXPECT_TRUE(map.Insert({5, L"e"}));
    EXPECT_TRUE(map.Insert({1, L"a"}));
    EXPECT_FALSE(map.Insert({5, L"x"}));
    // Key 9 is new but the value "a" already belongs to key 1; values must be unique as well, or
    // FindByValue would be ambiguous.
    EXPECT_FALSE(map.Insert({9, L"a"}));
    EXPECT_TRUE(map.Insert({3, L"c"}));
    std::vector<int> keys;
    for (const auto& e : map) keys.push_back(e.first);
    // Neither refused pair left a trace: 9 is absent here, and key 5 still maps to "e" below.
    EXPECT_EQ(keys, (std::vector<int>{1, 3, 5}));
    ASSERT_NE(map.FindByValue(L"c"), map.end());
    EXPECT_EQ(map.FindByValue(L"c")->first, 3);
    EXPECT_EQ(map.FindByKey(4), map.end());
    EXPECT_EQ(map.FindByKey(5)->second, L"e");
}

}  // namespace
}  // namespace ovra
