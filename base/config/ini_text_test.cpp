/*
 * Runs short INI texts through the parser and checks the masked excerpt, dotted lookup, writing
 * and typed conversion. Parse leaves the encoding to detection, so the Cyrillic literals are read
 * as UTF-8, and the tests then query the resulting table by path. Each test builds its own table
 * or stream, so they can run in any order.
 */
#include "base/config/ini_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "base/text/destringify.h"
#include "base/values/base64.h"

namespace ovra::detail {
namespace {

IniSectionTable Parse(const std::string& text) {
    std::istringstream stream(text);
    return ParseIniStream(stream, boost::none).sections;
}

TEST(IniTextTest, TheExcerptStartsAtTheBeginningAndRewinds) {
    std::istringstream stream("\xEF\xBB\xBF[a]\nkey=secret\n");
    // Byte 5 is the "]" of the header (three mark bytes, then "[a"), so an excerpt read from the
    // current position would lack "[a".
    stream.seekg(5);
    const std::wstring excerpt = EncodeIniExcerpt(stream);
    // The header after the mark is shown; the masked text is encoded anew, without the mark.
    EXPECT_EQ(Base64ToStr(excerpt), "[a]\nkey=***\n");
    EXPECT_EQ(stream.tellg(), 0);

    std::istringstream big(std::string(20000, 'a') + "=1\n");
    const std::string bytes = Base64ToStr(EncodeIniExcerpt(big));
    EXPECT_EQ(bytes.size(), 3u);  // the 16384 bytes of one long line without "=" become "***"
}

TEST(IniTextTest, WritingCreatesSectionsAndKeysThatReadBack) {
    IniSectionTable table = Parse("[a]\nb.c=1\n");
    // The writer takes the section name whole, so the dot in x.y separates nothing here; the
    // lookup finds it again by splitting x.y.z at the last dot.
    IniValueForWrite(IniSectionForWrite(table, L"x.y"), L"z") = L"2";
    EXPECT_EQ(FindIniValue(table, L"x.y.z"), std::optional<std::wstring>(L"2"));
    std::wstring& existing = IniValueForWrite(IniSectionForWrite(table, L"a"), L"b.c");
    EXPECT_EQ(existing, L"1");
    EXPECT_EQ(table.size(), 2u);
}

TEST(IniTextTest, PathsPreferTheLongestSectionName) {
    const IniSectionTable both = Parse("[a]\nb.c=in a\n[a.b]\nx=1\n");
    // Section a.b exists, so the search stops there although it has no key c; the value under [a]
    // is not used as a fallback.
    EXPECT_EQ(FindIniValue(both, L"a.b.c"), std::nullopt);
    const IniSectionTable one = Parse("[a]\nb.c=in a\n");
    EXPECT_EQ(FindIniValue(one, L"  a.b.c  "), std::optional<std::wstring>(L"in a"));
    const IniSectionTable top = Parse("k=v\n");
    EXPECT_EQ(FindIniValue(top, L"k"), std::optional<std::wstring>(L"v"));
    // Only the outer ends are trimmed; blanks next to the dot stay in the names.
    EXPECT_EQ(SplitIniPath(L" a . b ", true),
              std::make_pair(std::wstring(L"a "), std::wstring(L" b")));
}

TEST(IniTextTest, TypedValues) {
    const IniSectionTable table = Parse(
        "[s]\nyes=ДА\nno=False\none=1\ntword=tomorrow\nplus=+42\nbig=2147483648\n"
        "exp=1.5e3\nnan=nan\ncut=1e\nword=yes\n");
    EXPECT_EQ(TryIniValueBool(table, L"s.yes"), true);
    EXPECT_EQ(TryIniValueBool(table, L"s.no"), false);
    EXPECT_EQ(TryIniValueBool(table, L"s.one"), true);
    EXPECT_EQ(TryIniValueBool(table, L"s.tword"), true);
    EXPECT_EQ(TryIniValueBool(table, L"s.missing"), std::nullopt);
    EXPECT_THROW(TryIniValueBool(table, L"s.word"), DeStringifyError);
    EXPECT_EQ(TryIniValueInt(table, L"s.plus"), 42);
    // 2147483648 is one more than the largest 32-bit int.
    EXPECT_THROW(TryIniValueInt(table, L"s.big"), DeStringifyError);
    EXPECT_EQ(TryIniValueSizeT(table, L"s.plus"), 42ul);
    EXPECT_EQ(TryIniValueDouble(table, L"s.exp"), 1500.0);
    // NaN is unequal even to itself, so an equality check could not pass.
    EXPECT_TRUE(std::isnan(*TryIniValueDouble(table, L"s.nan")));
    EXPECT_THROW(TryIniValueDouble(table, L"s.cut"), DeStringifyError);
}

TEST(IniTextTest, ReadersUnderTheirOwnNames) {
    const IniSectionTable table = Parse("[s]\nyes=Нет\nplus=+42\nbig=2147483648\nexp=2.5\n");
    EXPECT_EQ(SplitIniKey(L"a.b.c", false),
              std::make_pair(std::wstring(L"a"), std::wstring(L"b.c")));
    EXPECT_EQ(ReadIniBool(table, L"s.yes"), false);
    EXPECT_EQ(ReadIniInt(table, L"s.plus"), 42);
    EXPECT_THROW(ReadIniInt(table, L"s.big"), DeStringifyError);
    EXPECT_EQ(ReadIniSizeT(table, L"s.big"), 2147483648ul);
    EXPECT_EQ(ReadIniDouble(table, L"s.exp"), 2.5);
    EXPECT_EQ(ReadIniDouble(table, L"s.none"), std::nullopt);
}

}  // namespace
}  // namespace ovra::detail
