#include "base/config/parameter_expansion.h"

#include <gtest/gtest.h>

#include "base/text/exception.h"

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
        if (n == name) {
            EXPECT_EQ(std::get<0>(entry), value) << "the composite parameter stays";
            continue;
        }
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
    EXPECT_TRUE(Expanded(L"Базовая конфигурация.Подключение", L"a=1").empty());
    EXPECT_EQ(Expanded(L"Подключение", L"a=1"), (Items{{L"Подключение.a", L"1"}}));
}

TEST(ParameterExpansionTest, ExistingParametersAreNotOverwritten) {
    ParameterSet set{{L"db", {L"host=h1 port=1", CloudUntyped}},
                     {L"db.host", {L"kept", CloudText6}}};
    ExpandSections(set);
    EXPECT_EQ(set.at(L"db.host"), std::make_tuple(std::wstring(L"kept"), CloudText6));
    EXPECT_EQ(std::get<0>(set.at(L"db.port")), L"1");
}

TEST(ParameterExpansionTest, SplitParamStrFindsItemsAnywhere) {
    std::vector<std::wstring> out;
    SplitParamStr(out, L"x a=1, b='two words' c=");
    EXPECT_EQ(out, (std::vector<std::wstring>{L"a", L"1,", L"b", L"two words", L"c", L""}));
}

TEST(ParameterExpansionTest, ValidationListsEveryBrokenParameter) {
    ParameterSet good{{L"users", {L"{\"u\":\"p\"}", CloudPasswordMap}},
                      {L"clusters.db", {L"[{\"master\":\"m\"}]", CloudCluster}},
                      {L"other", {L"[1", CloudUntyped}}};
    EXPECT_NO_THROW(ValidateParams(good));

    ParameterSet bad{{L"users", {L"{\"u\":1}", CloudPasswordMap}},
                     {L"clusters.db", {L"{}", CloudCluster}}};
    try {
        ValidateParams(bad);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.ErrorMessage(),
                  L"В параметрах конфигурации обнаружены ошибки:\n"
                  L"Ошибки разбора описания кластера в параметре \"clusters.db\":\n"
                  L"JSON-array expected;\n"
                  L"Ошибки разбора значения таблицы паролей в параметре \"users\":\n"
                  L"Тип значения пароля [2] записи с логином \"u\" отличен от типа \"Текст\"");
    }
}

}  // namespace
}  // namespace ovra
