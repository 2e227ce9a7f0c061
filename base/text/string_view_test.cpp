/*
 * Exercises both views and the split enumerator on literal inputs, mostly as tables of cases run
 * by a loop that puts the input text in the failure message. Exceptions are compared by their full
 * message, so the wording of a message is part of what is tested. The integer and floating-point
 * tables run wide text and then narrow the same row to bytes, which holds both instantiations of
 * the shared template to one result. Splitting goes through a helper that copies the parts into
 * strings, while separate tests look at the enumerator's state before the first part and after the
 * last.
 */
#include "base/text/string_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/text/exception.h"
#include "base/text/trace.h"

namespace ovra {
namespace {

// Both views have the same npos, 2^64 - 1, so the byte tables below use this constant too.
constexpr uint64_t npos = StringView::npos;

// Runs `fn` and returns the ovra::Exception message it throws (empty when it throws none).
template <class F>
std::wstring ThrownMessage(F&& fn) {
    try {
        // A test that expects a message also fails when nothing is thrown, because the empty
        // result differs from the expected text. An exception of another type is not caught here
        // and reaches gtest as a failure of the test.
        fn();
    } catch (const Exception& e) {
        return e.ErrorMessage();
    }
    return {};
}

TEST(StringViewTest, ConstructionFromNullPointerIsEmpty) {
    const StringView w(static_cast<const wchar_t*>(nullptr));
    EXPECT_EQ(w.size(), 0u);
    EXPECT_EQ(w.data(), nullptr);
    // Equality compares the sizes and then zero characters, so a null pointer and the address of
    // an empty literal count as equal text. The length helper returns 0 for null before it would
    // call wcslen, which must not be given null.
    EXPECT_TRUE(w == L"");
    EXPECT_TRUE(w == static_cast<const wchar_t*>(nullptr));

    const BinaryStringView b(static_cast<const char*>(nullptr));
    EXPECT_EQ(b.size(), 0u);
    EXPECT_TRUE(b == "");
}

TEST(StringViewTest, ConstructionFromStringsAndIterators) {
    const std::wstring s = L"hello";
    const StringView whole(s);
    EXPECT_EQ(whole.data(), s.data());
    EXPECT_EQ(whole.size(), 5u);

    // The range covers indexes 1 to 3, "ell". The view points into `s` and copies nothing, so `s`
    // has to outlive it.
    const StringView part(s.begin() + 1, s.end() - 1);
    EXPECT_EQ(part.data(), s.data() + 1);
    EXPECT_TRUE(part == L"ell");
    EXPECT_TRUE(part != L"el");
    EXPECT_FALSE(part != L"ell");

    // For an empty range the constructor passes a null pointer instead of dereferencing the first
    // iterator, which could be the end iterator.
    const StringView none(s.begin(), s.begin());
    EXPECT_EQ(none.size(), 0u);

    const StringView counted(L"a\0b", 3);
    EXPECT_EQ(counted.size(), 3u);
    EXPECT_FALSE(counted == L"a");  // the C string stops at its NUL, the view does not
}

TEST(StringViewTest, IndexingIsChecked) {
    const StringView v(L"ab");
    EXPECT_EQ(v[1], L'b');
    // Index 2 equals the size. The literal has its NUL there, but the terminator is not part of
    // the view, so reading it throws.
    EXPECT_EQ(ThrownMessage([&] { (void)v[2]; }), L"ArrayView::operator[]: Index out of range");
    EXPECT_EQ(ThrownMessage([] { (void)StringView()[0]; }),
              L"ArrayView::operator[]: Index out of range");
    const BinaryStringView b("x");
    EXPECT_EQ(ThrownMessage([&] { (void)b[1]; }), L"ArrayView::operator[]: Index out of range");
    EXPECT_EQ(v.front(), L'a');
    EXPECT_EQ(ThrownMessage([] { (void)StringView(L"").front(); }), L"ArrayView::front: data is empty");
    EXPECT_EQ(v.back(), L'b');
    const unsigned long indexes[] = {4, 9, 2};
    EXPECT_EQ(ArrayView<unsigned long>(indexes, 3).back(), 2UL);
    // The same array seen with size 1 has 4 as its last element: back() goes by the size of the
    // view, not by the end of the array behind it.
    EXPECT_EQ(ArrayView<unsigned long>(indexes, 1).back(), 4UL);
    EXPECT_EQ(ThrownMessage([] { (void)ArrayView<unsigned long>().back(); }),
              L"ArrayView::back: data is empty");
}

TEST(StringViewTest, CompareToOrdersSignedCharacters) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // Bytes from 0x80 up are negative: "\x80" is -128 and "\xFF" is -1, so both sort before 'a'
    // (97). In the last row the first bytes are equal, and the longer text is greater.
    const Case cases[] = {
        {"abc", "abc", 0}, {"abc", "abd", -1},   {"abd", "abc", 1}, {"ab", "abc", -1},
        {"abc", "ab", 1},  {"", "", 0},          {"", "a", -1},     {"\x80", "a", -1},
        {"a", "\xFF", 1},  {"\xE9z", "\xE9", 1},
    };
    for (const auto& c : cases) {
        const BinaryStringView a(c.a);
        EXPECT_EQ(a.compare_to(BinaryStringView(c.b)), c.expected) << c.a << " vs " << c.b;
        // The operators against a C string build a view and use the sign of compare_to, so the
        // three results have to agree for each row.
        EXPECT_EQ(a < c.b, c.expected < 0) << c.a << " vs " << c.b;
        EXPECT_EQ(a > c.b, c.expected > 0) << c.a << " vs " << c.b;
    }
    // Wide characters are signed 32-bit: U+0080 is positive, unlike the byte 0x80.
    EXPECT_EQ(StringView(L"\u0080").compare_to(L"a"), 1);
    // The zero element ends the text, giving a view of one character. Its value is cast to int32_t
    // for the comparison, so it is -1 and less than 97.
    const wchar_t negative[] = {static_cast<wchar_t>(-1), 0};
    EXPECT_EQ(StringView(negative).compare_to(L"a"), -1);
}

TEST(StringViewTest, StartsAndEndsWith) {
    const BinaryStringView v("abc");
    // Null has length 0, and comparing zero characters reads nothing, so a null prefix or suffix
    // matches just as "" does.
    EXPECT_TRUE(v.starts_with(nullptr));
    EXPECT_TRUE(v.starts_with(""));
    EXPECT_TRUE(v.starts_with("ab"));
    EXPECT_TRUE(v.starts_with("abc"));
    EXPECT_FALSE(v.starts_with("abcd"));
    EXPECT_FALSE(v.starts_with("b"));
    EXPECT_TRUE(v.ends_with(nullptr));
    EXPECT_TRUE(v.ends_with("bc"));
    // The length is tested before size - n is computed. With 3 - 4 the unsigned subtraction would
    // wrap and the comparison would start far outside the text.
    EXPECT_FALSE(v.ends_with("abcd"));
    EXPECT_FALSE(v.ends_with("ab"));
    EXPECT_TRUE(BinaryStringView().starts_with(""));
    EXPECT_FALSE(BinaryStringView().ends_with("a"));
}

TEST(StringViewTest, FindBounds) {
    struct Case {
        const wchar_t* text;
        const wchar_t* needle;
        uint64_t from;
        uint64_t expected;
    };
    // In the row starting at 5, one character is left and the needle has two, so the search ends
    // before its loop. A start of 100 is compared with the size first, because 3 - 100 would wrap
    // to a huge remainder. In "aab" the first 'a' matches but the next character does not, so the
    // scan moves on and finds the needle at 1.
    const Case cases[] = {
        {L"abcabc", L"bc", 0, 1},
        {L"abcabc", L"bc", 1, 1},
        {L"abcabc", L"bc", 2, 4},
        {L"abcabc", L"bc", 5, npos},  // from + needle length exceeds the size
        {L"abcabc", L"abc", 3, 3},
        {L"abcabc", L"abc", 4, npos},
        {L"abcabc", L"x", 0, npos},
        {L"abc", L"abcd", 0, npos},
        {L"abc", L"c", 100, npos},
        {L"abc", L"", 0, 0},  // an empty needle is found at `from` below the size
        {L"abc", L"", 2, 2},
        {L"abc", L"", 3, npos},  // ... and nowhere at a non-zero size
        {L"", L"", 0, 0},        // ... and at 0 in an empty view
        {L"", L"a", 0, npos},
        {L"aab", L"ab", 0, 1},
    };
    for (const auto& c : cases) {
        const StringView v(c.text);
        EXPECT_EQ(v.find(c.needle, c.from), c.expected) << c.text << " / " << c.needle;
        // The string overload passes the string's own size instead of measuring up to a NUL; for
        // these needles both lengths are the same.
        EXPECT_EQ(v.find(std::wstring(c.needle), c.from), c.expected)
            << c.text << " / " << c.needle;
    }
}

TEST(StringViewTest, FindFirstOfBounds) {
    struct Case {
        const char* text;
        const char* set;
        uint64_t from;
        uint64_t expected;
    };
    // The earliest position in the text wins, not the order of the set: ',' comes first in ",;",
    // yet the ';' at 1 is reported. An empty set finds nothing even in non-empty text, unlike an
    // empty needle in find(). A start past the end just never enters the loop.
    const Case cases[] = {
        {"a;b,c", ",;", 0, 1},  {"a;b,c", ",;", 2, 3},   {"a;b,c", ",;", 4, npos},
        {"a;b,c", "", 0, npos}, {"a;b,c", ";", 5, npos}, {"a;b,c", ";", 99, npos},
        {"", ";", 0, npos},     {"abc", "c", 2, 2},
    };
    for (const auto& c : cases) {
        const BinaryStringView v(c.text);
        EXPECT_EQ(v.find_first_of(c.set, c.from), c.expected) << c.text << " / " << c.set;
        EXPECT_EQ(v.find_first_of(std::string(c.set), c.from), c.expected)
            << c.text << " / " << c.set;
    }
}

TEST(StringViewTest, ContainsAndCommonPrefix) {
    const StringView v(L"hello");
    EXPECT_TRUE(v.contains(L"ell"));
    EXPECT_TRUE(v.contains(StringView(L"lo")));
    EXPECT_FALSE(v.contains(L"low"));
    EXPECT_TRUE(v.contains(L""));  // an empty needle occurs in any non-empty view
    // contains() returns false for an empty view before it searches. find() with an empty needle
    // gives 0 on the same view, so the two must not be swapped for each other here.
    EXPECT_FALSE(StringView().contains(L""));
    EXPECT_FALSE(StringView(L"").contains(StringView()));
    EXPECT_TRUE(v.contains(L'h'));
    EXPECT_FALSE(v.contains(L'x'));

    const StringView prefix = v.common_prefix(L"help");
    EXPECT_TRUE(prefix == L"hel");
    EXPECT_EQ(prefix.data(), v.data());  // a view into this view
    EXPECT_EQ(v.common_prefix(L"x").size(), 0u);
    EXPECT_TRUE(v.common_prefix(L"hello world") == L"hello");
}

TEST(StringViewTest, Slicing) {
    const StringView v(L"abc");
    EXPECT_TRUE(v.substr() == L"abc");
    EXPECT_TRUE(v.substr(1) == L"bc");
    // A position equal to the size is valid and gives an empty view that points just past the last
    // character; only a greater position throws.
    EXPECT_TRUE(v.substr(3) == L"");
    EXPECT_EQ(v.substr(3).data(), v.data() + 3);
    EXPECT_TRUE(v.substr(1, 1) == L"b");
    // The count is compared with the characters left after the position, so a large count is cut
    // to the end and position + count is never computed.
    EXPECT_TRUE(v.substr(1, 100) == L"bc");
    EXPECT_TRUE(v.substr(3, 5) == L"");
    EXPECT_EQ(ThrownMessage([&] { v.substr(4); }), L"StringView::substr: Index out of range");
    // The position is checked before the count is looked at, so asking for zero characters does
    // not excuse a position past the end.
    EXPECT_EQ(ThrownMessage([&] { v.substr(4, 0); }), L"StringView::substr: Index out of range");
    EXPECT_EQ(ThrownMessage([] { BinaryStringView("abc").substr(4); }),
              L"StringView::substr: Index out of range");

    EXPECT_TRUE(v.left(2) == L"ab");
    EXPECT_TRUE(v.left(10) == L"abc");
    EXPECT_TRUE(v.truncated(0) == L"");
    EXPECT_TRUE(v.right(2) == L"bc");
    EXPECT_TRUE(v.right(3) == L"abc");
    // right() with too large a count returns the whole text, whereas chopped() with too large a
    // count returns nothing.
    EXPECT_TRUE(v.right(10) == L"abc");
    EXPECT_TRUE(v.right(0) == L"");

    EXPECT_TRUE(v.chopped(1) == L"ab");
    EXPECT_TRUE(v.chopped(3) == L"");
    // Removing exactly all characters keeps the pointer into the text; removing more than there
    // are returns a default view with a null pointer. Both are empty, so only data() tells them
    // apart.
    EXPECT_NE(v.chopped(3).data(), nullptr);
    EXPECT_EQ(v.chopped(4).size(), 0u);
    EXPECT_EQ(v.chopped(4).data(), nullptr);
}

TEST(StringViewTest, Trimmed) {
    struct Case {
        const wchar_t* text;
        const wchar_t* expected;
    };
    const Case cases[] = {
        {L" a b ", L"a b"}, {L"   ", L""},  {L"\t\n x\r\n", L"x"},
        {L"x", L"x"},       {L"x  ", L"x"}, {L"  x", L"x"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(StringView(c.text).trimmed() == c.expected) << c.text;
    }
    // An all-space view gives an empty view over static empty text, not a null pointer.
    const StringView spaces = StringView(L"   ").trimmed();
    // This has to be an ASSERT, since the next line dereferences the pointer. Reading element 0 of
    // an empty view works here only because the static empty text holds one zero element.
    ASSERT_NE(spaces.data(), nullptr);
    EXPECT_EQ(spaces.data()[0], L'\0');
    // An empty view comes back unchanged.
    EXPECT_EQ(StringView().trimmed().data(), nullptr);
    // The size is tested before any trimming, so an empty view keeps its own pointer and is not
    // redirected to the static empty text.
    const StringView inner(L"ab", 0);
    EXPECT_EQ(inner.trimmed().data(), inner.data());
    EXPECT_TRUE(BinaryStringView("  a ").trimmed() == "a");
}

TEST(StringViewTest, ConversionToStrings) {
    const StringView v(L"abc");
    EXPECT_EQ(v.to_string(), L"abc");
    std::wstring target = L"something long";
    // Comparing addresses shows that assign_to returns the very string it was given. The old
    // content is longer than the new, so leftovers would show in the next check.
    EXPECT_EQ(&v.substr(1).assign_to(target), &target);
    EXPECT_EQ(target, L"bc");
    EXPECT_EQ(StringView().to_string(), L"");

    EXPECT_EQ(v + L"de", L"abcde");
    EXPECT_EQ(L"<" + v, L"<abc");
    // A null operand has length 0, so the concatenation appends nothing for it, on either side.
    EXPECT_EQ(v + static_cast<const wchar_t*>(nullptr), L"abc");
    EXPECT_EQ(BinaryStringView("ab") + "c", "abc");
    EXPECT_EQ(static_cast<const char*>(nullptr) + BinaryStringView("ab"), "ab");

    std::wostringstream wide;
    // The operator writes size() characters, so the NUL in the middle goes out as well. The
    // expected string needs its explicit length for the same reason.
    wide << StringView(L"x\0y", 3);
    EXPECT_EQ(wide.str(), std::wstring(L"x\0y", 3));
    std::ostringstream narrow;
    narrow << BinaryStringView("abc").left(2);
    EXPECT_EQ(narrow.str(), "ab");
}

TEST(StringViewTest, Hash) {
    struct Case {
        const char* text;
        uint64_t expected;
    };
    // For "ab", 97 * 65599 + 98 = 6363201; shifted right by 16 that is 97, and 6363201 ^ 97 =
    // 6363168. For "\xE9", -23 widens to 0xFFFFFFFFFFFFFFE9, and xor with its upper 48 bits gives
    // 0xFFFF000000000016.
    const Case cases[] = {
        {"", 0},
        {"a", 97},
        {"ab", 6363168},
        {"hello world", 3262780455486791018ull},
        {"\xE9", 18446462598732840982ull},  // the byte counts as -23
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BinaryStringView(c.text).hash(), c.expected) << c.text;
    }
    // Characters are widened to the same 64-bit numbers in both views, so ASCII text hashes alike
    // as wide and as byte text.
    EXPECT_EQ(StringView(L"hello world").hash(), BinaryStringView("hello world").hash());
    const wchar_t minus23[] = {static_cast<wchar_t>(-23), 0};
    EXPECT_EQ(StringView(minus23).hash(), BinaryStringView("\xE9").hash());
    // The wide character U+00E9 is +233 while the byte 0xE9 is -23, so the same code gives
    // different hashes.
    EXPECT_NE(StringView(L"\u00e9").hash(), BinaryStringView("\xE9").hash());
    EXPECT_EQ(StringView(L"Привет").hash(), 13856579521662692964ull);
}

TEST(StringViewTest, IntegerParsing) {
    struct Case {
        const wchar_t* text;
        int64_t value;
        size_t consumed;
    };
    // In "  -12x" the count covers two spaces, the sign and two digits, so it is 5. "\t-0" and "+"
    // both give the value 0, and only the count (3 against 0) tells a read zero from a failure.
    // Digits accumulate in uint64_t: 9223372036854775808 is 2^63, which becomes INT64_MIN as a
    // signed number, and 18446744073709551617 is 2^64 + 1, which leaves 1.
    const Case cases[] = {
        {L"  -12x", -12, 5},
        {L"+", 0, 0},
        {L"-", 0, 0},
        {L"  +", 0, 0},
        {L"abc", 0, 0},
        {L"", 0, 0},
        {L"   ", 0, 0},
        {L"42", 42, 2},
        {L"+7 ", 7, 2},
        {L"\t-0", 0, 3},
        {L"12 34", 12, 2},
        {L"--1", 0, 0},
        {L"1-", 1, 1},
        {L"9223372036854775807", INT64_MAX, 19},
        {L"-9223372036854775808", INT64_MIN, 20},
        {L"9223372036854775808", INT64_MIN, 19},  // modulo 2^64, no overflow check
        {L"18446744073709551617", 1, 20},
        {L"\u0663", 0, 0},  // only ASCII digits count
        {L"\uFF11", 0, 0},
    };
    for (const auto& c : cases) {
        // Starting from 99 proves that the parser writes the count on failure too, rather than
        // leaving the caller's old value.
        size_t consumed = 99;
        EXPECT_EQ(StringView(c.text).to_int64(&consumed), c.value) << c.text;
        EXPECT_EQ(consumed, c.consumed) << c.text;
        EXPECT_EQ(StringView(c.text).to_int64(), c.value) << c.text;
        // The byte view reads ASCII text the same way.
        std::string narrow;
        // The cast keeps the low byte: U+0663 turns into 0x63 ('c') and U+FF11 into 0x11. Neither
        // is a digit, so the expected result holds for the byte view as well.
        for (const wchar_t* p = c.text; *p; ++p) narrow += static_cast<char>(*p);
        consumed = 99;
        EXPECT_EQ(BinaryStringView(narrow).to_int64(&consumed), c.value) << narrow;
        EXPECT_EQ(consumed, c.consumed) << narrow;
    }
}

TEST(StringViewTest, UnsignedParsingStopsAtASign) {
    struct Case {
        const char* text;
        uint64_t value;
        size_t consumed;
    };
    // Without sign support the scan stops at '-' or '+' before any digit, so the count is 0. In "
    // 5z" it is 3: two spaces and one digit.
    const Case cases[] = {
        {"18446744073709551615", UINT64_MAX, 20},
        {"  5z", 5, 3},
        {"-1", 0, 0},
        {"+1", 0, 0},
        {"", 0, 0},
    };
    for (const auto& c : cases) {
        size_t consumed = 99;
        EXPECT_EQ(BinaryStringView(c.text).to_uint64(&consumed), c.value) << c.text;
        EXPECT_EQ(consumed, c.consumed) << c.text;
    }
}

TEST(StringViewTest, TryParseIntegerNeedsDigitsToTheEnd) {
    struct Case {
        const wchar_t* text;
        bool ok;
        int64_t value;
        bool uok;
    };
    // Leading spaces are accepted but trailing ones are not: "42 " uses 2 of 3 characters and
    // fails, though the value read so far, 42, is still returned. For "" the used count equals the
    // size (both 0), so the separate test for a non-zero count is what rejects it.
    const Case cases[] = {
        {L" 42", true, 42, true}, {L"42 ", false, 42, false}, {L"-1", true, -1, false},
        {L"+3", true, 3, false},  {L"", false, 0, false},     {L"+", false, 0, false},
        {L"  ", false, 0, false}, {L"4x2", false, 4, false},  {L"007", true, 7, true},
    };
    for (const auto& c : cases) {
        const auto [value, ok] = StringView(c.text).try_parse_as_int64();
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(StringView(c.text).try_parse_as_uint64().second, c.uok) << c.text;
    }
}

TEST(StringViewTest, DoubleParsing) {
    struct Case {
        const wchar_t* text;
        double value;
        size_t consumed;
    };
    // A foreign character, such as the x in "2.5E2x" or a space, ends the number and keeps what
    // was read. A sign, point or exponent letter in the wrong place instead fails the whole text
    // with 0 used: "12abc" gives 12, but "1-2" and "1.5e3." give nothing. "5." passes because one
    // integer digit is enough, while "." has no digit at all.
    const Case cases[] = {
        {L"-.5", -0.5, 3},     {L"2.5E2x", 250.0, 5},  {L"1e5", 0.0, 0},  // an exponent needs a
                                                                          // fraction before it
        {L"1.5e", 0.0, 0},     {L"1.5e+", 0.0, 0},     {L"5.", 5.0, 2},      {L"1-2", 0.0, 0},
        {L"1.5e3", 1500.0, 5}, {L"1.5e+3", 1500.0, 6}, {L"2.5e-1", 0.25, 6}, {L"  3.25 ", 3.25, 6},
        {L"+4", 4.0, 2},       {L".25", 0.25, 3},      {L"12", 12.0, 2},     {L"12abc", 12.0, 2},
        {L".", 0.0, 0},        {L"-", 0.0, 0},         {L"+.", 0.0, 0},      {L"", 0.0, 0},
        {L"   ", 0.0, 0},      {L"abc", 0.0, 0},       {L"1.2.3", 0.0, 0},   {L"--1", 0.0, 0},
        {L"1.e5", 0.0, 0},  // the letter must follow a fraction digit
        {L"e5", 0.0, 0},       {L"1.5e3-", 0.0, 0},    {L"1.5e3.", 0.0, 0},  {L"1.5ee3", 0.0, 0},
        {L"0.5e1 ", 5.0, 5},
    };
    for (const auto& c : cases) {
        size_t consumed = 99;
        // Fraction digits and negative exponents are scaled by repeated multiplication with 0.1,
        // which binary doubles cannot hold exactly, so the comparison has to tolerate a few units
        // in the last place.
        EXPECT_DOUBLE_EQ(StringView(c.text).to_double(&consumed), c.value) << c.text;
        EXPECT_EQ(consumed, c.consumed) << c.text;
        std::string narrow;
        for (const wchar_t* p = c.text; *p; ++p) narrow += static_cast<char>(*p);
        consumed = 99;
        EXPECT_DOUBLE_EQ(BinaryStringView(narrow).to_double(&consumed), c.value) << narrow;
        EXPECT_EQ(consumed, c.consumed) << narrow;
    }
    EXPECT_DOUBLE_EQ(StringView(L"-1.25").to_double(), -1.25);
}

TEST(StringViewTest, DoubleParsingOfAHugeExponentEndsAtOnce) {
    // Scaling one step per unit of a 14-digit exponent would not end in any useful time.
    struct Case {
        const wchar_t* text;
        double value;
    };
    // Multiplying 1.5 by 10 reaches infinity after about 309 steps, and infinity minus itself is
    // NaN, which ends the loop. The negative exponent ends when the value has shrunk to zero, and
    // "0.0" takes no step at all.
    const Case cases[] = {
        {L"1.5e99999999999999", std::numeric_limits<double>::infinity()},
        {L"-1.5e99999999999999", -std::numeric_limits<double>::infinity()},
        {L"1.5e-99999999999999", 0.0},
        {L"0.0e99999999999999", 0.0},
    };
    for (const auto& c : cases) {
        const StringView text(c.text);
        size_t consumed = 0;
        EXPECT_EQ(text.to_double(&consumed), c.value) << c.text;
        // The exponent's digits are all read before scaling starts, so the count covers the full
        // text even though the scaling ends early.
        EXPECT_EQ(consumed, text.size()) << c.text;
    }
}

TEST(StringViewTest, TryParseDouble) {
    struct Case {
        const char* text;
        bool ok;
    };
    // "1e3" fails because the parser uses nothing of it, and "3.5 " because it uses 3 of 4
    // characters.
    const Case cases[] = {
        {" 3.5", true}, {"3.5 ", false}, {"3", true}, {"", false}, {"1e3", false}, {"x", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BinaryStringView(c.text).try_parse_as_double().second, c.ok) << c.text;
    }
    EXPECT_DOUBLE_EQ(BinaryStringView("-2.5").try_parse_as_double().first, -2.5);
}

TEST(StringViewTest, BoolParsing) {
    struct Case {
        const wchar_t* text;
        std::optional<bool> expected;
    };
    // Length is judged after trimming: " false " has 7 characters but passes with 5, while
    // "falsee" has 6 and is refused before any word is compared. "truex" fits the limit of 5 and
    // is refused by the word comparison itself.
    const Case cases[] = {
        {L" ДА ", true},        {L"Нет", false},
        {L"yes", std::nullopt}, {L"falsee", std::nullopt},
        {L"1", true},           {L"0", false},
        {L"TRUE", true},        {L"False", false},
        {L" false ", false},    {L"да", true},
        {L"нЕт", false},        {L"", std::nullopt},
        {L"   ", std::nullopt}, {L"01", std::nullopt},
        {L"tru", std::nullopt}, {L"truex", std::nullopt},
        {L"10", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StringView(c.text).to_bool(), c.expected) << c.text;
    }
    // The byte view knows only the Latin words and the digits.
    EXPECT_EQ(BinaryStringView(" True").to_bool(), std::optional<bool>(true));
    EXPECT_EQ(BinaryStringView("FALSE").to_bool(), std::optional<bool>(false));
    EXPECT_EQ(BinaryStringView("0").to_bool(), std::optional<bool>(false));
    // These four bytes pass the length limit, so it is the byte version of the word comparison
    // that refuses them.
    EXPECT_EQ(BinaryStringView("\xD0\xB4\xD0\xB0").to_bool(), std::nullopt);  // "да" in UTF-8
    EXPECT_EQ(BinaryStringView("yes").to_bool(), std::nullopt);
}

TEST(StringViewTest, CaseInsensitiveOperations) {
    const StringView tree(L"Ёлка");
    EXPECT_TRUE(tree.iequals(L"ёЛКА"));
    EXPECT_FALSE(tree.iequals(L"ёЛК"));
    EXPECT_EQ(tree.icompare_to(L"ЁЛКА"), 0);
    // With equal letters up to the shorter end, length decides: the longer text is greater, as in
    // compare_to.
    EXPECT_EQ(tree.icompare_to(L"ёлк"), 1);
    EXPECT_EQ(tree.icompare_to(L"ёлкаа"), -1);
    EXPECT_EQ(StringView(L"абв").icompare_to(L"АБГ"), -1);
    EXPECT_TRUE(tree.istarts_with(L"ёЛ"));
    EXPECT_TRUE(tree.istarts_with(L""));
    // A prefix longer than the text cannot match, even though its first four letters do. In the
    // next check the letter occurs in the text, but not at its start.
    EXPECT_FALSE(tree.istarts_with(L"ёлкаа"));
    EXPECT_FALSE(tree.istarts_with(L"Л"));
    EXPECT_TRUE(tree.iends_with(L"КА"));
    EXPECT_TRUE(tree.iends_with(L""));
    EXPECT_FALSE(tree.iends_with(L"ЁЁлка"));
    EXPECT_FALSE(tree.iends_with(L"ЛК"));

    const BinaryStringView ascii("Hello");
    EXPECT_TRUE(ascii.iequals("hELLO"));
    EXPECT_TRUE(ascii.istarts_with("HE"));
    EXPECT_TRUE(ascii.iends_with("LO"));
    EXPECT_EQ(ascii.icompare_to("help"), -1);
    // Byte text maps only ASCII letters: the UTF-8 bytes of Я and я differ.
    EXPECT_FALSE(BinaryStringView("\xD0\xAF").iequals("\xD1\x8F"));
}

// Reads all parts of a split.
template <class T>
std::vector<std::basic_string<T>> Split(const T* text, const T* separator, uint64_t flags) {
    // The enumerator keeps pointers to the text and separator, not copies, so both must live as
    // long as it does. The views made for this call may vanish, but the characters they point to
    // may not.
    detail::SplitEnumerator<T> parts(text, separator, flags);
    std::vector<std::basic_string<T>> result;
    while (parts.MoveNext()) result.push_back(parts.GetCurrent().to_string());
    // As this stands in the helper, every split made through it also checks that a further
    // MoveNext() after the end still returns false.
    EXPECT_FALSE(parts.MoveNext());  // stays at the end
    return result;
}

TEST(SplitEnumeratorTest, Flags) {
    using E = detail::SplitEnumerator<wchar_t>;
    struct Case {
        const wchar_t* text;
        const wchar_t* separator;
        uint64_t flags;
        std::vector<std::wstring> expected;
    };
    // A trailing separator yields a final empty part, yet an empty text yields no part at all.
    // Trimming comes before the emptiness test: in "a, ,b" the middle part is dropped with both
    // flags, but stays as " " with SkipEmptyParts alone. Without AnyOfSeparators ";," is one
    // two-character separator, which "a;b,c" does not contain, so the text comes back whole.
    const Case cases[] = {
        {L"a,,b,", L",", 0, {L"a", L"", L"b", L""}},
        {L"a,,b,", L",", E::SkipEmptyParts, {L"a", L"b"}},
        {L" a ; b ", L";", E::TrimParts, {L"a", L"b"}},
        {L" a ; b ", L";", 0, {L" a ", L" b "}},
        {L"a, ,b", L",", E::TrimParts, {L"a", L"", L"b"}},
        {L"a, ,b", L",", E::SkipEmptyParts, {L"a", L" ", L"b"}},
        {L"a, ,b", L",", E::TrimParts | E::SkipEmptyParts, {L"a", L"b"}},
        {L" , ,", L",", E::TrimParts | E::SkipEmptyParts, {}},
        {L"", L",", 0, {}},
        {L"", L"", 0, {}},
        {L"", L",", E::TrimParts, {}},
        {L"abc", L"", 0, {L"abc"}},
        // The whole text as the only part: neither trimmed nor tested for emptiness.
        {L" abc ", L"", E::TrimParts, {L" abc "}},
        {L" ", L"", E::TrimParts | E::SkipEmptyParts, {L" "}},
        {L"a;b,c", L";,", E::AnyOfSeparators, {L"a", L"b", L"c"}},
        {L"a;b,c", L";,", 0, {L"a;b,c"}},
        {L";,", L";,", E::AnyOfSeparators, {L"", L"", L""}},
        {L"a;,b", L";,", E::AnyOfSeparators | E::SkipEmptyParts, {L"a", L"b"}},
        {L"a::b::", L"::", 0, {L"a", L"b", L""}},
        {L"a:b", L"::", 0, {L"a:b"}},
        {L"::", L"::", 0, {L"", L""}},
        {L"ab", L"abc", 0, {L"ab"}},
        {L",a", L",", 0, {L"", L"a"}},
        {L"x", L",", 0, {L"x"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Split(c.text, c.separator, c.flags), c.expected)
            << c.text << " / " << c.separator << " / " << c.flags;
    }
    using B = detail::SplitEnumerator<char>;
    // The parentheses keep the commas inside the braces from being taken as macro argument
    // separators. Trimming touches only the ends of a part, so the spaces around the inner '='
    // stay.
    EXPECT_EQ(Split("k=v; x = y", ";", B::TrimParts), (std::vector<std::string>{"k=v", "x = y"}));
    EXPECT_EQ(Split("1 2  3", " ", B::SkipEmptyParts), (std::vector<std::string>{"1", "2", "3"}));
}

TEST(SplitEnumeratorTest, PartsPointIntoTheText) {
    const std::wstring text = L"ab,cd";
    detail::SplitEnumerator<wchar_t> parts(text, L",");
    ASSERT_TRUE(parts.MoveNext());
    ASSERT_TRUE(parts.MoveNext());
    // "cd" starts after "ab,", at offset 3 of the original string, which shows that a part is a
    // view of the text and not a copy.
    EXPECT_EQ(parts.GetCurrent().data(), text.data() + 3);
}

TEST(SplitEnumeratorTest, CurrentBeforeFirstMoveThrowsAndAfterEndKeepsLastPart) {
    detail::SplitEnumerator<wchar_t> parts(L"a,b", L",");
    EXPECT_EQ(ThrownMessage([&] { parts.GetCurrent(); }), L"Current value is not splitted out");
    ASSERT_TRUE(parts.MoveNext());
    ASSERT_TRUE(parts.MoveNext());
    // The failing MoveNext() leaves the current part alone, so "b" can still be read afterwards.
    EXPECT_FALSE(parts.MoveNext());
    EXPECT_TRUE(parts.GetCurrent() == L"b");

    detail::SplitEnumerator<char> bytes("x", ",");
    EXPECT_EQ(ThrownMessage([&] { bytes.GetCurrent(); }), L"Current value is not splitted out");

    // An empty text has no part: the enumerator is still "before the first part".
    detail::SplitEnumerator<wchar_t> empty(L"", L",");
    // Since no part was ever produced, a MoveNext() that returned false does not make GetCurrent()
    // usable; it throws as if MoveNext() had not been called.
    EXPECT_FALSE(empty.MoveNext());
    EXPECT_EQ(ThrownMessage([&] { empty.GetCurrent(); }), L"Current value is not splitted out");
}

void WriteSplitting(WStringBuilder& builder, void*) { builder << L"splitting"; }

TEST(SplitEnumeratorTest, CurrentBeforeFirstMoveCarriesTheTrace) {
    // The agent must still be in scope when GetCurrent() throws. Its callback's text then appears
    // in the message ahead of the error, whereas the same throw in the test above, with no agent,
    // gives the bare message.
    detail::InfoStackAgent agent(&WriteSplitting, nullptr);
    detail::SplitEnumerator<wchar_t> parts(L"a", L",");
    EXPECT_EQ(ThrownMessage([&] { parts.GetCurrent(); }),
              L"При выполнении следующей последовательности действий:\n>>\tsplitting\n"
              L"произошла ошибка:\nCurrent value is not splitted out");
}

TEST(SplitEnumeratorTest, UsableThroughTheEnumeratorInterface) {
    detail::SplitEnumerator<char> parts("a b", " ");
    // Calls through the base reference reach the split logic by virtual dispatch, so code that
    // knows only IEnumerator can read the parts.
    IEnumerator<BinaryStringView>& e = parts;
    std::string joined;
    while (e.MoveNext()) joined += e.GetCurrent().to_string() + "|";
    EXPECT_EQ(joined, "a|b|");
}

}  // namespace
}  // namespace ovra
