#include "base/text/opt_array.h"

#include <gtest/gtest.h>

#include <boost/uuid/uuid.hpp>
#include <ostream>
#include <string>

#include "base/text/utf8.h"

namespace ovra {

// Test failures show arrays in their own text form (UTF-8).
template <class T>
void PrintTo(const OptArray<T>& array, std::ostream* os) {
    const std::wstring text = ToWString(array);
    *os << detail::EncodeUtf8Replacing(text.data(), text.size(), '?');
}

namespace {

using Strings = OptArray<std::wstring>;

// A present element.
boost::optional<std::wstring> S(const wchar_t* text) { return std::wstring(text); }

std::wstring StringArrayError(const std::wstring& text) {
    return L"Строка \"" + text + L"\" не может быть преобразована в массив строк";
}

TEST(OptArrayTest, WritesStringsQuotedWithoutEscaping) {
    EXPECT_EQ(ToWString(Strings{S(L"a"), boost::none, S(L"b")}), L"\"a\",null,\"b\"");
    EXPECT_EQ(ToWString(Strings{S(L"")}), L"\"\"");
    EXPECT_EQ(ToWString(Strings{}), L"");
    EXPECT_EQ(ToWString(Strings{boost::none}), L"null");
    EXPECT_EQ(ToWString(Strings{S(L"a\"b\\")}), L"\"a\"b\\\"");
}

TEST(OptArrayTest, ReadsStrings) {
    struct Case {
        const wchar_t* text;
        Strings expected;
    };
    const Case cases[] = {
        {L"", {}},
        {L"   ", {}},
        {L"\"a\",null,\"b\"", {S(L"a"), boost::none, S(L"b")}},
        {L"  \"a\" , NULL ,\"b\"  ", {S(L"a"), boost::none, S(L"b")}},
        {L"Null", {boost::none}},
        {L"\"a\",", {S(L"a")}},
        {L"\"a\",   ", {S(L"a")}},
        {L"\"\"", {S(L"")}},
        {L"\"a,b\"", {S(L"a,b")}},
        {L"\"say \\\"hi\\\"\"", {S(L"say \\\"hi\\\"")}},
        {L"\"кириллица\"", {S(L"кириллица")}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeStringify<Strings>::FromString(c.text), c.expected) << "case " << (&c - cases);
    }
}

TEST(OptArrayTest, RejectsMalformedStringArrays) {
    const wchar_t* rejected[] = {
        L",",
        L"\"a\",,\"b\"",
        L"\"abc",
        L"\"a\"x",
        L"nul",
        L"nulx",
        L"abc",
        L"1",
        L"\t\"a\"",
        L"\"a\" \"b\"",
        L"null null",
        L", \"a\"",
        // The writer does not escape, so a text ending in a backslash cannot be read back:
        // its closing quote counts as escaped.
        L"\"\\\"",
    };
    for (const wchar_t* const& text : rejected) {
        try {
            DeStringify<Strings>::FromString(text);
            ADD_FAILURE() << "accepted case " << (&text - rejected);
        } catch (const DeStringifyError& e) {
            EXPECT_EQ(e.ErrorMessage(), StringArrayError(text));
        }
    }
}

TEST(OptArrayTest, StringArraysRoundTrip) {
    const Strings original{S(L""), boost::none, S(L"x, y"), S(L"a \\\"quoted\\\" b")};
    EXPECT_EQ(detail::DeStringifyChecked<Strings>(ToWString(original)), original);
}

TEST(OptArrayTest, WritesOtherElementTypes) {
    EXPECT_EQ(ToWString(OptArray<long>{1L, boost::none, -3L}), L"1,null,-3");
    EXPECT_EQ(ToWString(OptArray<int>{7}), L"7");
    EXPECT_EQ(ToWString(OptArray<short>{boost::none, short{-2}}), L"null,-2");
    EXPECT_EQ(ToWString(OptArray<bool>{true, false}), L"true,false");
    EXPECT_EQ(ToWString(OptArray<double>{0.5, boost::none, 1.0 / 3.0}),
              L"0.5,null,0.333333333333333");
    EXPECT_EQ(ToWString(OptArray<float>{0.1f}), L"0.1");
    EXPECT_EQ(ToWString(OptArray<long>{}), L"");
    boost::uuids::uuid id{{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x00, 0x11, 0x22, 0x33,
                           0x44, 0x55, 0x66, 0x77}};
    EXPECT_EQ(ToWString(OptArray<boost::uuids::uuid>{id, boost::none}),
              L"01234567-89ab-cdef-0011-223344556677,null");
}

TEST(OptArrayTest, ReadsOtherElementTypes) {
    EXPECT_EQ(detail::ReadOptArray<long>(L"1,null,3"), (OptArray<long>{1L, boost::none, 3L}));
    EXPECT_EQ(detail::ReadOptArray<long>(L""), OptArray<long>{});
    EXPECT_EQ(detail::ReadOptArray<long>(L" 1 , 2 "), (OptArray<long>{1L, 2L}));
    EXPECT_EQ(detail::ReadOptArray<long>(L"1,N/A"), (OptArray<long>{1L, boost::none}));
    EXPECT_EQ(detail::ReadOptArray<bool>(L"t,0,n"), (OptArray<bool>{true, false, boost::none}));
    EXPECT_EQ(detail::ReadOptArray<double>(L"0.5,-1e3"), (OptArray<double>{0.5, -1000.0}));
    EXPECT_EQ(detail::ReadOptArray<float>(L"0.25"), (OptArray<float>{0.25f}));
    EXPECT_EQ(detail::ReadOptArray<int>(L"-2147483648"), (OptArray<int>{-2147483648}));
    EXPECT_EQ(detail::ReadOptArray<short>(L"null,5"), (OptArray<short>{boost::none, short{5}}));
    EXPECT_EQ(DeStringify<OptArray<long>>::FromString(L"4"), (OptArray<long>{4L}));

    const auto ids =
        detail::ReadOptArray<boost::uuids::uuid>(L"01234567-89ab-cdef-0011-223344556677,null");
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ToWString(ids), L"01234567-89ab-cdef-0011-223344556677,null");

    // A part is a missing element only when it begins with "n": " null" is read as a number.
    EXPECT_THROW(detail::ReadOptArray<long>(L"1, null"), DeStringifyError);
    EXPECT_THROW(detail::ReadOptArray<long>(L"1,,2"), DeStringifyError);
    EXPECT_THROW(detail::ReadOptArray<bool>(L"t,x"), DeStringifyError);
    EXPECT_THROW(detail::ReadOptArray<boost::uuids::uuid>(L"0123-not-a-uuid"), DeStringifyError);
    try {
        detail::ReadOptArray<short>(L"1,40000");
        FAIL() << "accepted";
    } catch (const DeStringifyError& e) {
        EXPECT_EQ(e.ErrorMessage(), L"Выход за пределы допустимых значений!");
    }
}

TEST(OptArrayTest, OptionalValues) {
    EXPECT_EQ(ToWString(boost::optional<std::wstring>(L"text")), L"text");
    EXPECT_EQ(ToWString(boost::optional<std::wstring>()), L"null");
    EXPECT_EQ(ToWString(boost::optional<int>(3)), L"3");
}

}  // namespace
}  // namespace ovra
