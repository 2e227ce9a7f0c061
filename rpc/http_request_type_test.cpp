/*
 * Checks that method names read to their bits in both string widths, that unknown names fail with
 * the right text, and that several string constants hold their values. The expected bits are
 * written as plain integers, so renumbering an enumerator fails here even where all code using its
 * name still compiles.
 */
#include "rpc/http_request_type.h"

#include <gtest/gtest.h>

#include "rpc/rpc_constants.h"
#include "rpc/test_support.h"

namespace ovra {
namespace {

using Names = DeStringify<HttpRequestType>;

TEST(HttpRequestTypeTest, NamesGiveTheirBits) {
    const std::pair<const char*, int> cases[] = {
        {"POST", 1},     {"GET", 2},           {"OPTIONS", 4},   {"HEAD", 8},
        {"PUT", 16},     {"DELETE", 32},       {"LOCK", 64},     {"PROPFIND", 128},
        {"TRACE", 256},  {"PATCH", 512},       {"REPORT", 1024}, {"PROPPATCH", 2048},
        {"MKCOL", 4096}, {"MKCALENDAR", 8192}, {"UNLOCK", 16384}};
    for (const auto& [name, value] : cases) {
        EXPECT_EQ(static_cast<int>(Names::FromString(BinaryStringView(name))), value) << name;
        // The names are ASCII, so widening char by char is a full conversion.
        const std::wstring wide(name, name + std::strlen(name));
        EXPECT_EQ(static_cast<int>(Names::FromString(StringView(wide))), value) << name;
    }
}

TEST(HttpRequestTypeTest, UnknownNamesFail) {
    // Forty letters come back as 31, and Ё, being above 127, as a blank.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"post", L"Unknown HTTP method: \"post\""},
        {L"", L"Unknown HTTP method: \"\""},
        {L" GET", L"Unknown HTTP method: \" GET\""},
        {std::wstring(40, L'A'), L"Unknown HTTP method: \"" + std::wstring(31, L'A') + L"\""},
        {L"GЁT", L"Unknown HTTP method: \"G T\""},
    };
    for (const auto& [input, message] : cases) {
        const std::wstring& name = input;  // Clang before 16 cannot capture a structured binding
        // This compares only the text; the call after it checks the exception type.
        EXPECT_EQ(rpc::test::ThrownMessage([&] { Names::FromString(StringView(name)); }), message);
        EXPECT_THROW(Names::FromString(StringView(name)), DeStringifyError);
    }
}

// No set-up call comes before these reads.
TEST(HttpRequestTypeTest, ExportedConstantsAreSetAtLoad) {
    EXPECT_EQ(REQUEST_GET, L"GET");
    EXPECT_EQ(REQUEST_POST, L"POST");
    EXPECT_EQ(REQUEST_PROPFIND, L"PROPFIND");
    EXPECT_EQ(ENCODING_UTF8, L"utf-8");
    EXPECT_EQ(ENCODING_WIN1251, L"windows-1251");
}

}  // namespace
}  // namespace ovra
