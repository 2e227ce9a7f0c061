/*
 * Checks expansion, item splitting and validation of parameter sets. Expanded puts one parameter
 * through ExpandSections and returns only what was added, which keeps the case tables short. The
 * hand-written splitter is compared with a regular expression in ItemsByPattern over thousands of
 * generated texts, and the two must agree wherever the splitter does not throw. Unclosed quotes,
 * where it does throw, have a test of their own.
 */
#include "base/config/parameter_expansion.h"

#include <gtest/gtest.h>

#include <random>

#include "base/config/config_test_support.h"
#include "base/text/exception.h"
#include "base/text/regexp.h"

namespace ovra {
namespace {

using Items = std::map<std::wstring, std::wstring>;

// The sub-parameters that expansion adds to a set holding only `name` = `value`.
Items Expanded(const std::wstring& name, const std::wstring& value,
               CloudConfigType type = CloudUntyped) {
    ParameterSet set{{name, {value, type}}};
    ExpandSections(set);
    Items added;
    for (const auto& [n, entry] : set) {
        // The set also holds the source parameter; its value must come through unchanged, and it
        // is left out of the result.
        if (n == name) {
            EXPECT_EQ(std::get<0>(entry), value) << "the composite parameter stays";
            continue;
        }
        // Sub-parameters get CloudText whatever the type of their source, which is CloudUntyped by
        // default here.
        EXPECT_EQ(std::get<1>(entry), CloudText) << n;
        added[n] = std::get<0>(entry);
    }
    return added;
}

TEST(ParameterExpansionTest, CompositeValues) {
    struct Case {
        const wchar_t* value;
        Items items;
    };
    // An escaped quote does not end a value, and its backslash is kept. For a=1 a=2 the later item
    // wins, because both write the same key. A leading blank makes the whole value non-composite,
    // since the list check wants a name at position 0, and a=1 b fails because b has no "=".
    const Case cases[] = {
        {L"host=h1 port=5432", {{L"db.host", L"h1"}, {L"db.port", L"5432"}}},
        {L"postgres: host=h1 port=5432", {{L"db.host", L"h1"}, {L"db.port", L"5432"}}},
        {L"user='app user' a=1", {{L"db.user", L"app user"}, {L"db.a", L"1"}}},
        {L"user='' port=1", {{L"db.port", L"1"}}},
        {L"user= port=1", {{L"db.port", L"1"}}},
        {L"a='x\\'y'", {{L"db.a", L"x\\'y"}}},
        {L"a=1 a=2", {{L"db.a", L"2"}}},
        {L"a =1\tb=2  ", {{L"db.a", L"1"}, {L"db.b", L"2"}}},
        // A plain value runs to the next blank, a comma included.
        {L"host=h1, port=5432", {{L"db.host", L"h1,"}, {L"db.port", L"5432"}}},
        // Not composite.
        {L" host=h1", {}},
        {L"a=1 b", {}},
        {L"a=", {}},
        {L"no items", {}},
        {L"{\"a\":\"b=c\"}", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Expanded(L"db", c.value), c.items) << c.value;
}

TEST(ParameterExpansionTest, OnlyPlainParametersAreExpanded) {
    EXPECT_EQ(Expanded(L"db", L"a=1", CloudText), (Items{{L"db.a", L"1"}}));
    EXPECT_TRUE(Expanded(L"db", L"a=1", CloudPassword).empty());
    // The exclusion looks for the prefix with its dot inside the name; the next line shows that
    // the rest of that name alone is expanded.
    EXPECT_TRUE(Expanded(L"Базовая конфигурация.Подключение", L"a=1").empty());
    EXPECT_EQ(Expanded(L"Подключение", L"a=1"), (Items{{L"Подключение.a", L"1"}}));
}

TEST(ParameterExpansionTest, ExistingParametersAreNotOverwritten) {
    ParameterSet set{{L"db", {L"host=h1 port=1", CloudUntyped}},
                     {L"db.host", {L"kept", CloudText6}}};
    ExpandSections(set);
    // Both value and type survive, because the additions are inserted into the set and insertion
    // skips a name already there.
    EXPECT_EQ(set.at(L"db.host"), std::make_tuple(std::wstring(L"kept"), CloudText6));
    EXPECT_EQ(std::get<0>(set.at(L"db.port")), L"1");
}

TEST(ParameterExpansionTest, SplitParamStrFindsItemsAnywhere) {
    std::vector<std::wstring> out;
    SplitParamStr(out, L"x a=1, b='two words' c=");
    // The x is passed over because a, not "=", follows its blank. An empty value is still
    // appended, so names and values stay in pairs; dropping it is left to ExpandSections.
    EXPECT_EQ(out, (std::vector<std::wstring>{L"a", L"1,", L"b", L"two words", L"c", L""}));
}

// What the item pattern finds when searched from left to right, as the splitting yields it.
std::vector<std::wstring> ItemsByPattern(const std::wstring& text) {
    // Group 1 is the name and group 3 a plain value. Group 2 repeats and keeps just its last
    // piece, so it cannot supply a quoted value.
    static const RegExp pattern(L"([^\\s=]+)\\s*=(?:'(\\\\.|[^'\\\\]+)*'|([^\\s']*))(?=(?:\\s|$))");
    std::vector<std::wstring> out;
    StringView rest(text);
    RegExpMatchResult match;
    while (pattern.Search(rest, match)) {
        out.push_back(match[1].to_string());
        const StringView whole = match[0];
        // Group 3 takes part even when it matches nothing, which tells a= apart from a='' where it
        // takes no part.
        if (match.Matched(3)) {
            out.push_back(match[3].to_string());
        } else {
            // A name cannot contain "=", so the first one is the separator. For b='two' open is 2,
            // the opening quote, and the cut takes 7 - 2 - 2 = 3 characters from position 3.
            const std::size_t open = whole.find(L"=") + 1;
            out.push_back(whole.substr(open + 1, whole.size() - open - 2).to_string());
        }
        // The lookahead consumes nothing, so the blank after an item stays in the rest. A match
        // holds at least a name character and "=", so the loop always advances.
        rest = rest.substr(match.PositionOf(0) + match.LengthOf(0));
    }
    return out;
}

TEST(ParameterExpansionTest, SplitParamStrFindsWhatTheItemPatternFinds) {
    // Every text of up to five characters over an alphabet of the pattern's special
    // characters, then longer random ones (short enough for the backtracking pattern);
    // texts with an unclosed quote are refused instead.
    const std::wstring alphabet = L"a=' \\\n";
    std::vector<std::wstring> texts{L""};
    // Each round extends the texts of the previous length, those in [from, to), by every alphabet
    // character: 1, 6, 36 and so on up to 7776, together 9331. Indexes are used because push_back
    // may move the elements.
    for (std::size_t from = 0, length = 1; length <= 5; ++length) {
        const std::size_t to = texts.size();
        for (std::size_t i = from; i < to; ++i)
            for (wchar_t c : alphabet) texts.push_back(texts[i] + c);
        from = to;
    }
    // The fixed seed gives the same texts on every run with the same standard library.
    std::mt19937 random(7);
    for (int i = 0; i < 20000; ++i) {
        std::wstring text(std::uniform_int_distribution<int>(6, 12)(random), L' ');
        for (wchar_t& c : text)
            c = alphabet[std::uniform_int_distribution<std::size_t>(0,
                                                                    alphabet.size() - 1)(random)];
        texts.push_back(text);
    }
    std::size_t compared = 0;
    for (const std::wstring& text : texts) {
        std::vector<std::wstring> out;
        try {
            SplitParamStr(out, text);
        } catch (const Exception&) {
            // The splitter refuses a text with an unclosed quote, while the pattern would just
            // find no item there, so the two cannot be compared.
            continue;
        }
        ++compared;
        ASSERT_EQ(out, ItemsByPattern(text)) << text;
    }
    // Guards against a splitter that throws too often, which would skip the comparisons and let
    // the test pass.
    EXPECT_GT(compared, texts.size() / 2);
}

TEST(ParameterExpansionTest, UnclosedQuoteIsAnExpansionError) {
    const std::wstring open = L"'" + std::wstring(64, L'x');
    // The second text ends in an escaped quote, which must not count as the closing one, and has a
    // complete item before the broken one.
    for (const std::wstring& text : {L"a=" + open, L"a=1 b=" + open + L"\\'"}) {
        std::vector<std::wstring> out;
        try {
            SplitParamStr(out, text);
            ADD_FAILURE() << "no error for " << text;
        } catch (const Exception& e) {
            EXPECT_EQ(e.ErrorMessage().find(L"Не найдена закрывающая кавычка"), 0u);
            // The message may name the item but not quote its value.
            EXPECT_EQ(e.ErrorMessage().find(L"xxx"), std::wstring::npos) << "no value shown";
        }
    }

    testing::LogCapture log;
    // Not even host is added: the list check reads the whole value and throws before any item is
    // split off.
    EXPECT_TRUE(Expanded(L"db", L"host=h1 user=" + open).empty());
    EXPECT_TRUE(
        log.Contains(L"Exception occured while determining the need of \"db\" "
                     L"parameter expansion"));
}

TEST(ParameterExpansionTest, ValidationListsEveryBrokenParameter) {
    // The last value is broken JSON but passes, because validation looks only at password maps and
    // cluster descriptions.
    ParameterSet good{{L"users", {L"{\"u\":\"p\"}", CloudPasswordMap}},
                      {L"clusters.db", {L"[{\"master\":\"m\"}]", CloudCluster}},
                      {L"other", {L"[1", CloudUntyped}}};
    EXPECT_NO_THROW(ValidateParams(good));

    ParameterSet bad{{L"users", {L"{\"u\":1}", CloudPasswordMap}},
                     {L"clusters.db", {L"{}", CloudCluster}},
                     {L"clusters.dc", {L"[\"\\u12\"]", CloudCluster}},
                     {L"keys", {L"{\"u\":\"\\uD800x\"}", CloudPasswordMap}}};
    try {
        ValidateParams(bad);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        // All four errors arrive in one exception, in order of parameter name and not in the order
        // written above, so clusters.db comes first and users last.
        EXPECT_EQ(e.ErrorMessage(),
                  L"В параметрах конфигурации обнаружены ошибки:\n"
                  L"Ошибки разбора описания кластера в параметре \"clusters.db\":\n"
                  L"JSON-array expected;\n"
                  L"Ошибки разбора описания кластера в параметре \"clusters.dc\":\n"
                  L"Incorrect Unicode code point, invalid len;\n"
                  L"Ошибки разбора значения таблицы паролей в параметре \"keys\":\n"
                  L"Синтаксическая ошибка разбора: Invalid Surrogate pair, fail with \\u code "
                  L"point;\n"
                  L"Ошибки разбора значения таблицы паролей в параметре \"users\":\n"
                  L"Тип значения пароля [2] записи с логином \"u\" отличен от типа \"Текст\"");
    }
}

}  // namespace
}  // namespace ovra
