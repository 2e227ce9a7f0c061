/*
 * Checks the text form of records through a table of fill functions and expected strings. Each
 * record is rendered twice, by ToString and by Stringify, and both results must agree.
 */
#include "base/records/record_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace ovra {
namespace {

TEST(RecordTextTest, FramesQuotesAndBrackets) {
    struct Case {
        const char* what;
        std::function<void(Record&)> fill;
        std::wstring expected;
    };
    const Case cases[] = {
        {"empty", [](Record&) {}, L"{}"},
        {"one null field", [](Record& r) { r.AppendField(L"f", ftBOOL, 0); }, L"{f: null}"},
        {"numbers, null and array",
         [](Record& r) {
             // Covers three forms in one record: a plain number, a field left null, and an array
             // whose brackets come from the record text.
             r.AddInt64(L"id", 5);
             r.AppendField(L"flag", ftBOOL, 0);
             r.AppendField(L"tags", ftINT64_ARRAY, 0).Set(OptArray<long>{1, 2});
         },
         L"{id: 5, flag: null, tags: [1,2]}"},
        {"quote escaped, backslash kept", [](Record& r) { r.AddString(L"name", L"a\"b\\c"); },
         L"{name: \"a\\\"b\\c\"}"},
        {"names written as they are", [](Record& r) { r.AddInt32(L"a: b, c", 1); },
         L"{a: b, c: 1}"},
        {"float through single precision",
         [](Record& r) {
             r.AddFloat(L"f", 0.1f);
             r.AddDouble(L"d", 0.1);
         },
         L"{f: 0.1, d: 0.1}"},
        {"float fields holding NaN and infinities",
         [](Record& r) {
             r.AppendField(L"n", ftFLOAT, 0).Set(std::numeric_limits<float>::quiet_NaN());
             // The field is a float but receives a double here and below. -1e300 is beyond the
             // float range and is expected as -inf.
             r.AppendField(L"i", ftFLOAT, 0).Set(std::numeric_limits<double>::infinity());
             r.AppendField(L"m", ftFLOAT, 0).Set(-1e300);
         },
         L"{n: nan, i: inf, m: -inf}"},
    };
    for (const Case& c : cases) {
        Record record;
        c.fill(record);
        EXPECT_EQ(record.ToString(), c.expected) << c.what;
        // Starts with one character to show that Stringify appends to the container and does not
        // overwrite it.
        std::wstring viaStringify = L">";
        StlContainerAllocator<std::wstring> out(viaStringify);
        Stringify<Record>::ToString(out, record);
        EXPECT_EQ(viaStringify, L">" + c.expected) << c.what;
    }
}

}  // namespace
}  // namespace ovra
