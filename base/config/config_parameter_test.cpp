#include "base/config/config_parameter.h"

#include <gtest/gtest.h>

#include "base/config/config_test_support.h"
#include "base/text/exception.h"

namespace ovra {
namespace {

using detail::ParameterValueAs;

// The alternatives of ConfigValue, by index.
enum Kind {
    Text,
    Bool,
    Long,
    Double,
    TimeKind,
    DateKind,
    DateTimeKind,
    Table,
    Any,
    Texts,
    Longs,
    Cluster
};

TEST(ConfigParameterTest, TheKindDecidesTheTypedValue) {
    struct Case {
        const wchar_t* text;
        CloudConfigType type;
        Kind kind;
    };
    const Case cases[] = {
        {L"", CloudBool, Text},
        {L"", CloudRefused, Text},
        {L"x", CloudText, Text},
        {L"42", CloudPassword, Text},
        {L"42", CloudText6, Text},
        {L"42", CloudNumber, Long},
        {L"4.5", CloudNumber, Double},
        {L"3.x", CloudNumber, Double},
        {L"1e5", CloudNumber, Long},
        {L"1,5", CloudNumber, Long},
        {L"Да", CloudBool, Bool},
        {L"FALSE", CloudBool, Bool},
        {L"2024-01-02 03:04:05", CloudDateTime, DateTimeKind},
        {L"2024-01-02", CloudDate, DateKind},
        {L"10:20:30", CloudTime, TimeKind},
        {L"{\"a\":1}", CloudHashTable, Any},
        {L"[1]", CloudHashTable, Any},
        {L"-2.5", CloudHashTable, Any},
        {L"\"text\"", CloudHashTable, Any},
        {L"[\"a\",null]", CloudTextArray, Texts},
        {L"[1,null]", CloudIntArray, Longs},
        {L"{\"u\":\"p\"}", CloudPasswordMap, Table},
        {L"[{\"master\":\"m\"}]", CloudCluster, Cluster},
        // Run-time values: text array, integer array, bool, date-time, date, time, double,
        // long, cluster description, password map, else text.
        {L"[\"a\"]", CloudUntyped, Texts},
        {L"[1,2]", CloudUntyped, Longs},
        {L"true", CloudUntyped, Bool},
        {L"2024-01-02 03:04:05", CloudUntyped, DateTimeKind},
        {L"2024-01-02 03:04", CloudUntyped, Long},  // too short for a date and time
        {L"2024-01-02", CloudUntyped, DateKind},
        {L"10:20:30", CloudUntyped, TimeKind},
        {L"2.5", CloudUntyped, Double},
        {L"12abc", CloudUntyped, Long},
        {L"[]", CloudUntyped, Texts},
        {L"   ", CloudUntyped, Cluster},
        {L"{\"u\":\"p\"}", CloudUntyped, Table},
        {L"{\"u\":1}", CloudUntyped, Text},
        {L"hello", CloudUntyped, Text},
    };
    for (const Case& c : cases) {
        const ConfigParameter p(c.text, c.type);
        EXPECT_EQ(p.value.index(), static_cast<std::size_t>(c.kind)) << c.text << " " << c.type;
        EXPECT_EQ(p.text, c.text);
        EXPECT_EQ(p.type, c.type);
    }
}

TEST(ConfigParameterTest, TextsThatDoNotFitTheirKind) {
    testing::LogCapture capture;
    struct Case {
        const wchar_t* text;
        CloudConfigType type;
        const wchar_t* error;
        const wchar_t* warning;  // null: none
    };
    const Case cases[] = {
        {L"x", CloudNumber, L"Не удалось распознать значение", nullptr},
        {L"1", CloudBool, L"Не удалось распознать значение", nullptr},
        {L"yes", CloudBool, L"Не удалось распознать значение", nullptr},
        {L"x3", CloudNumber, L"Не удалось распознать значение", nullptr},
        {L"2024-01-02T03:04:05", CloudDateTime, L"Не удалось распознать значение", nullptr},
        {L"1020", CloudTime, L"Не удалось распознать значение", nullptr},
        {L"2024-1-1", CloudDate, L"Не удалось распознать значение", nullptr},
        {L"x", CloudRefused, L"Не удалось распознать значение", nullptr},
        {L"x", static_cast<CloudConfigType>(10), L"Не удалось распознать значение", nullptr},
        {L"{\"a\":", CloudHashTable, L"Не удалось распознать значение",
         L"Задано значение \"{\"a\":\" не соответствующее ожидаемой хэш-таблице."},
        {L"x", CloudTextArray, L"Задано значение \"x\" не соответствующее массиву.", nullptr},
        {L"[1,,2]", CloudIntArray, L"Задано значение \"[1,,2]\" не соответствующее массиву.",
         nullptr},
        // Secrets stay hidden in the messages about texts that did not fit.
        {L"{\"admin\":1}", CloudPasswordMap, L"Не удалось распознать значение",
         L"Задано значение \"***\" не соответствующее ожидаемой таблице паролей."},
        {L"[{\"password\":\"s3cret\"}]", CloudCluster, L"Не удалось распознать значение",
         L"Задано значение \"[{\"password\":\"***\"}]\" не соответствующее описанию кластера."},
    };
    for (const Case& c : cases) {
        capture.Clear();
        try {
            ConfigParameter p(c.text, c.type);
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const Exception& e) {
            EXPECT_EQ(e.ErrorMessage(), c.error) << c.text;
            EXPECT_EQ(e.ErrorCode(), -1);
        }
        const auto warnings = capture.Messages(log::Warning);
        if (c.warning) {
            EXPECT_EQ(warnings, std::vector<std::wstring>{c.warning}) << c.text;
        } else {
            EXPECT_TRUE(warnings.empty()) << c.text;
        }
        EXPECT_EQ(capture.Messages(log::Error), std::vector<std::wstring>{c.error}) << c.text;
    }
}

template <class T>
std::optional<T> Convert(const wchar_t* text, CloudConfigType type = CloudText) {
    return ParameterValueAs<T>(ConfigParameter(text, type));
}

TEST(ConfigParameterTest, ConversionsFromTheRawText) {
    EXPECT_EQ(Convert<bool>(L"Да"), true);
    EXPECT_EQ(Convert<bool>(L"нет"), false);
    EXPECT_EQ(Convert<bool>(L"1"), std::nullopt);
    EXPECT_EQ(Convert<bool>(L" true"), std::nullopt);
    EXPECT_EQ(Convert<long>(L"12abc"), 12);
    EXPECT_EQ(Convert<long>(L"  -3.9"), -3);
    EXPECT_EQ(Convert<long>(L""), std::nullopt);
    EXPECT_EQ(Convert<long>(L"  "), std::nullopt);
    EXPECT_EQ(Convert<long>(L"word"), std::nullopt);
    EXPECT_EQ(Convert<double>(L"2.5x"), 2.5);
    EXPECT_EQ(Convert<double>(L"5"), std::nullopt);
    EXPECT_EQ(Convert<double>(L"1e5"), std::nullopt);
    EXPECT_EQ(Convert<double>(L"7", CloudNumber), 7.0);  // a stored long
    EXPECT_EQ(Convert<std::wstring>(L"7", CloudNumber), L"7");
    EXPECT_TRUE(Convert<Time>(L"10:20:30").has_value());
    EXPECT_EQ(Convert<Time>(L"10:20:30")->Second(), 30);
    EXPECT_FALSE(Convert<Time>(L"10-20-30").has_value());
    EXPECT_FALSE(Convert<Time>(L"25:00:00").has_value());
    EXPECT_EQ(Convert<Date>(L"2020-02-29")->Day(), 29);
    EXPECT_FALSE(Convert<Date>(L"2020-1-1").has_value());
    EXPECT_FALSE(Convert<Date>(L"2021-02-29").has_value());
    EXPECT_EQ(Convert<DateTime>(L"2020-01-02 03:04:05")->Minute(), 4);
    EXPECT_FALSE(Convert<DateTime>(L"2020-01-02T03:04:05").has_value());
    EXPECT_EQ(Convert<HashTable>(L"{\"a\":1}")->Size(), 1u);
    EXPECT_FALSE(Convert<HashTable>(L"[1]").has_value());
    EXPECT_EQ(Convert<AnyValue>(L"5")->AsInt(), 5);
    EXPECT_FALSE(Convert<AnyValue>(L"word").has_value());
}

TEST(ConfigParameterTest, ArrayForms) {
    using Texts = OptArray<std::wstring>;
    using Longs = OptArray<long>;
    EXPECT_TRUE(Convert<Texts>(L"[\"a\", null,\"b\"]") ==
                (Texts{std::wstring(L"a"), boost::none, std::wstring(L"b")}));
    EXPECT_TRUE(Convert<Texts>(L"[\"\\\"\"]") == (Texts{std::wstring(L"\"")}));
    EXPECT_TRUE(Convert<Texts>(L"[\"a\\\\\"]") == (Texts{std::wstring(L"a\\")}));
    EXPECT_TRUE(Convert<Texts>(L"[]") == Texts{});
    EXPECT_TRUE(Convert<Texts>(L"[null]") == Texts{});  // through the integer form
    EXPECT_TRUE(Convert<Texts>(L"[1]") == std::nullopt);
    EXPECT_TRUE(Convert<Texts>(L"a") == std::nullopt);
    EXPECT_TRUE(Convert<Longs>(L"[1, null,3]") == (Longs{1L, boost::none, 3L}));
    EXPECT_TRUE(Convert<Longs>(L"[null, null]") == Longs{});
    EXPECT_TRUE(Convert<Longs>(L"[ ]") == Longs{});
    EXPECT_TRUE(Convert<Longs>(L"[1,,2]") == std::nullopt);
    EXPECT_TRUE(Convert<Longs>(L"[1,x]") == std::nullopt);
    EXPECT_TRUE(Convert<Longs>(L"[\"1\"]") == std::nullopt);
}

TEST(ConfigParameterTest, ClusterConversion) {
    EXPECT_EQ(Convert<ClusterEndpoint>(L"[{\"master\":\"m\"}]")->Nodes().size(), 1u);
    EXPECT_EQ(Convert<ClusterEndpoint>(L" ")->Nodes().size(), 0u);
    EXPECT_FALSE(Convert<ClusterEndpoint>(L"[1]").has_value());
    EXPECT_THROW(Convert<ClusterEndpoint>(L"[{\"slaves\":[\" \"]}]"), Exception);
}

}  // namespace
}  // namespace ovra
