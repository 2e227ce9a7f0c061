/*
 * Checks the wide and byte expressions through their public interface, from matching and searching
 * to replacement, copying and error cases. A successful Match or Search fills a result object,
 * which the tests then query by group number or name for text, offset and length. Since those
 * views point into the searched text, tests that compare sub-matches or raw pointers keep the text
 * in a named string. Replacement tests compare the whole output string, and failures are told
 * apart by exception type.
 */
#include "base/text/regexp.h"

#include <gtest/gtest.h>

#include <boost/regex/pattern_except.hpp>
#include <stdexcept>

namespace ovra {
namespace {

TEST(RegExpTest, WholeTextMatchAndSearch) {
    const RegExp anchored(L"^a+$");
    EXPECT_TRUE(anchored.Matches(L"aaa"));
    EXPECT_FALSE(anchored.Matches(L"aab"));
    const RegExp plus(L"a+");
    EXPECT_FALSE(plus.Matches(L"baab"));  // whole text only
    EXPECT_TRUE(plus.Search(L"baab"));
    EXPECT_TRUE(plus.Matches(std::wstring(L"aa")));
    EXPECT_TRUE(plus.Matches(StringView(L"aaxx", 2)));  // the view's length, not the NUL
}

TEST(RegExpTest, CaseFlagAndAssign) {
    RegExp re(L"abc", RegExp::ICASE);
    EXPECT_TRUE(re.Matches(L"ABC"));
    re.Assign(L"abc");  // default flags: case-sensitive
    EXPECT_FALSE(re.Matches(L"ABC"));
    EXPECT_TRUE(re.Matches(L"abc"));
    EXPECT_THROW(re.Assign(L"(x"), boost::regex_error);
    EXPECT_EQ(re.Str(), L"abc");  // a failing Assign keeps the pattern
}

TEST(RegExpTest, ContinuousSearchStartsAtTheBeginning) {
    const RegExp re(L"b");
    RegExpMatchResult m;
    // The only b sits at offset 1, so a search tied to offset 0 fails while the same search
    // without the flag finds it.
    EXPECT_FALSE(re.Search(L"abc", m, RegExp::MATCH_CONTINUOUS));
    EXPECT_TRUE(re.Search(L"abc", m, 0));
    EXPECT_EQ(m.PositionOf(0), 1);
    EXPECT_EQ(m.LengthOf(0), 1u);
}

TEST(RegExpTest, NumberedGroupsThatDidNotTakePart) {
    const std::wstring text = L"b";
    RegExpMatchResult m;
    // The text takes the second branch, so group 1 stays out of the match but still counts: the
    // whole match plus two groups gives 3.
    ASSERT_TRUE(RegExp(L"(a)|(b)").Match(text, m));
    EXPECT_EQ(m.Size(), 3u);
    EXPECT_FALSE(m.Matched(1));
    EXPECT_EQ(m[1].data(), nullptr);
    EXPECT_EQ(m[1].size(), 0u);
    EXPECT_EQ(m.PositionOf(1), -1);
    EXPECT_EQ(m.LengthOf(1), 0u);
    EXPECT_EQ(m.StartOf(1), nullptr);
    EXPECT_TRUE(m.Matched(2));
    EXPECT_EQ(m.PositionOf(2), 0);
    EXPECT_EQ(m.StartOf(2), text.data());
    EXPECT_EQ(m.EndOf(2), text.data() + 1);
    // Past the last group.
    EXPECT_FALSE(m.Matched(3));
    EXPECT_EQ(m.PositionOf(99), -1);
    // Cut to 32 bits this index would be all ones, which is -1 as an int, so the bounds check has
    // to happen before any narrowing for it to count as past the last group.
    EXPECT_EQ(m[0xFFFFFFFFFFul].size(), 0u);
}

TEST(RegExpTest, NamedGroups) {
    const std::wstring text = L"on 2024-03";
    RegExpMatchResult m;
    // Covers both spellings of a named group. The expression is a temporary that is gone when this
    // statement ends, so the lookups below also require the result to resolve names without it.
    ASSERT_TRUE(RegExp(L"(?'year'\\d{4})-(?<month>\\d\\d)").Search(text, m));
    EXPECT_EQ(m[L"year"], L"2024");
    EXPECT_EQ(m.PositionOf(L"year"), 3);
    EXPECT_EQ(m[L"month"], L"03");
    EXPECT_EQ(m.LengthOf(L"month"), 2u);
    EXPECT_TRUE(m.Matched(L"month"));
    EXPECT_EQ(m[L"day"].data(), nullptr);
    EXPECT_EQ(m.PositionOf(L"day"), -1);
    EXPECT_FALSE(m.Matched(L"day"));
    EXPECT_EQ(m.LengthOf(L"day"), 0u);
    EXPECT_FALSE(m.Matched(L""));
}

TEST(RegExpTest, UnfilledResultRaisesTheEnginesLogicError) {
    RegExpMatchResult m;
    EXPECT_EQ(m.Size(), 0u);
    // An unfilled result throws even for a plain query, whereas a filled one answers false or -1
    // for a group it does not know.
    EXPECT_THROW(m.Matched(0), std::logic_error);
    EXPECT_THROW(m[L"x"], std::logic_error);
    EXPECT_THROW(m.PositionOf(0), std::logic_error);
    EXPECT_THROW(RegExp().Matches(L"x"), std::invalid_argument);
    EXPECT_THROW(RegExp().Replace(L"x", L"y"), std::invalid_argument);
}

TEST(RegExpTest, ReplaceByFormat) {
    const RegExp re(L"(\\w+)=(\\w+)");
    // The matches a=b and c=d are each swapped, and the semicolon between them is copied through
    // because it belongs to neither.
    EXPECT_EQ(re.Replace(L"a=b;c=d", L"$2=$1"), L"b=a;d=c");
    EXPECT_EQ(re.Replace(std::wstring(L"x=y"), StringView(L"[$&]$$")), L"[x=y]$");
    EXPECT_EQ(re.Replace(StringView(L"none"), std::wstring(L"$1")), L"none");
}

TEST(RegExpTest, ReplaceByCallback) {
    const RegExp dash(L"-");
    const RegExp::Replacer bracket = [](const RegExpMatchResult& m) {
        return L"[" + m[0].to_string() + L"]";
    };
    EXPECT_EQ(dash.Replace(std::wstring(L"a-b-c"), bracket), L"a[-]b[-]c");
    EXPECT_EQ(dash.Replace(std::wstring(L"abc"), bracket), L"abc");
    const RegExp groups(L"(\\d)(x)?");
    // The first match is 1x at offset 0 with group 2 present, giving 0+; the second is 2 at offset
    // 2 without it, giving 2-. Offsets therefore count from the start of the whole text, not from
    // the end of the previous match.
    EXPECT_EQ(groups.Replace(std::wstring(L"1x2"),
                             [](const RegExpMatchResult& m) {
                                 return std::to_wstring(m.PositionOf(1)) +
                                        (m.Matched(2) ? L"+" : L"-");
                             }),
              L"0+2-");
    // The text must contain a dash: the empty replacer is called, and so throws, only once a match
    // is found.
    EXPECT_THROW(dash.Replace(std::wstring(L"a-b"), RegExp::Replacer()), std::bad_function_call);
}

TEST(RegExpTest, CopiesShareAndMovesEmpty) {
    EXPECT_EQ(RegExp().Str(), L"");
    RegExp source(L"x+");
    EXPECT_EQ(source.Str(), L"x+");
    // Taken before the move below, so it must stay usable after source has given up its
    // expression.
    const RegExp copy = source;
    EXPECT_TRUE(copy.Matches(L"xx"));
    EXPECT_FALSE(copy.Matches(L"xy"));
    RegExp moved = std::move(source);
    EXPECT_TRUE(moved.Matches(L"xxx"));
    source = copy;  // a moved-from expression may be assigned to
    EXPECT_TRUE(source.Matches(L"x"));
    EXPECT_THROW(RegExp(L"(a"), boost::regex_error);
    EXPECT_EQ(ToWString(RegExp(L"x+")), L"x+");
    EXPECT_EQ(ToBinaryString(BinaryRegExp("y?")), "y?");
}

TEST(BinaryRegExpTest, MatchesBytes) {
    // ICASE is what lets [a-z]+ take the capital K of the text below.
    const BinaryRegExp re("(?'k'[a-z]+)=(\\d+)", BinaryRegExp::ICASE);
    BinaryRegExpMatchResult m;
    const std::string text = "Key=42";
    ASSERT_TRUE(re.Match(text, m));
    EXPECT_EQ(m["k"], "Key");
    EXPECT_EQ(m[2], "42");
    EXPECT_EQ(m.PositionOf(2), 4);
    EXPECT_EQ(re.Replace("a=1,b=2", "$2"), "1,2");
    // Bytes are matched one by one: a two-byte UTF-8 letter is two characters.
    EXPECT_TRUE(BinaryRegExp("^..$").Matches("я"));
}

}  // namespace
}  // namespace ovra
