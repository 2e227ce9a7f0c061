/*
 * Checks the URL utilities mostly through tables of inputs and expected results, with extra cases
 * at the limits of each rule. The coding tests run the same texts through narrow, wide and
 * allocator overloads, so the forms must agree. Where a function edits its argument in place, the
 * loop works on a copy of the table row and then compares that copy.
 */
#include "base/text/url_utils.h"

#include <gtest/gtest.h>

namespace ovra::str_utils {
namespace {

TEST(UrlUtilsTest, Encoding) {
    const struct {
        std::string bytes;
        std::string encoded;
    } cases[] = {
        {"", ""},
        {" ", "%20"},
        {"a-b.c_d~e", "a-b.c_d~e"},
        {std::string("\xFF\x00/", 3), "%FF%00%2F"},
        {"a+b=c&d", "a%2Bb%3Dc%26d"},
        {"\xD0\x9F", "%D0%9F"},
    };
    for (const auto& c : cases) {
        // The old content must vanish, which shows that the string overloads clear their output.
        std::string narrow = "old";
        UrlEncode(c.bytes, narrow);
        EXPECT_EQ(narrow, c.encoded);
        std::wstring wide = L"old";
        UrlEncode(BinaryStringView(c.bytes), wide);
        EXPECT_EQ(wide, std::wstring(c.encoded.begin(), c.encoded.end()));
        // The allocator overload clears nothing, so the encoded text has to follow the existing
        // "x=".
        std::string appended = "x=";
        UrlEncode(BinaryStringView(c.bytes), StlContainerAllocator<std::string>(appended));
        EXPECT_EQ(appended, "x=" + c.encoded);
    }
}

// Covers each value from 0 to 255, including zero and those that are negative as signed char. A
// sign slip in the table lookup or in the digit arithmetic would break the round trip.
TEST(UrlUtilsTest, EncodeDecodeRoundTripOfEveryByte) {
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    std::string encoded, decoded;
    UrlEncode(all, encoded);
    ASSERT_TRUE(UrlDecode(encoded, decoded));
    EXPECT_EQ(decoded, all);
    std::wstring wide_encoded;
    UrlEncode(all, wide_encoded);
    std::string from_wide;
    ASSERT_TRUE(UrlDecode(wide_encoded, from_wide));
    EXPECT_EQ(from_wide, all);
}

TEST(UrlUtilsTest, Decoding) {
    const struct {
        std::string text;
        bool ok;
        std::string decoded;
    } cases[] = {
        {"a+b", true, "a b"},
        {"%2F%2f", true, "//"},
        {"!#$&'()*,-./:;=?@[]_~", true, "!#$&'()*,-./:;=?@[]_~"},
        {"", true, ""},
        {"ab%4", false, ""},
        {"ab%", false, ""},
        {"%4G", false, ""},
        {"a b", false, ""},
        {"a\"b", false, ""},
        {"a\\b", false, ""},
        {"a<b", false, ""},
        {"\xD0\x9F", false, ""},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(UrlDecode(c.text, out), c.ok) << c.text;
        // The output is unspecified after a failure, so it is compared only on success.
        if (c.ok) {
            EXPECT_EQ(out, c.decoded) << c.text;
        }
        // Copies character by character without decoding UTF-8. Bytes above 127 end up above 127
        // as wide characters too, whether or not char is signed, so the expected result is the
        // same.
        std::wstring wide_in(c.text.begin(), c.text.end());
        std::string from_wide;
        EXPECT_EQ(UrlDecode(StringView(wide_in), from_wide), c.ok) << c.text;
        // Existing content shows both outcomes: it is extended on success and left as it was on
        // failure, even when valid characters such as the "ab" of "ab%4" were decoded first.
        std::string target = "keep";
        EXPECT_EQ(UrlDecode(BinaryStringView(c.text), StlContainerAllocator<std::string>(target)),
                  c.ok);
        EXPECT_EQ(target, c.ok ? "keep" + c.decoded : "keep");  // nothing committed on failure
    }
}

// The two bytes of one UTF-8 letter must come out as two characters, 0xD0 and 0x9F. The same
// letter given unescaped is above 127 and is refused.
TEST(UrlUtilsTest, WideDecodingKeepsBytesApart) {
    std::wstring out;
    ASSERT_TRUE(UrlDecode(StringView(L"%D0%9F"), out));
    EXPECT_EQ(out, (std::wstring{wchar_t(0xD0), wchar_t(0x9F)}));
    EXPECT_FALSE(UrlDecode(StringView(L"П"), out));
}

TEST(UrlUtilsTest, FileUris) {
    // Mixes both kinds of slash on purpose: the URI has only forward slashes, so the way back
    // yields only backslashes and "x/y" returns as "x\y".
    const std::wstring path = L"C:\\My Files\\a b\\x/y";
    const std::wstring uri = MakeURIPathFromStd(path);
    EXPECT_EQ(uri, L"file:///C:/My%20Files/a%20b/x/y");
    EXPECT_EQ(MakeStdPathFromURI(uri), L"C:\\My Files\\a b\\x\\y");
    // Exactly 8 characters, the longest input that still gives an empty path.
    EXPECT_EQ(MakeStdPathFromURI(L"file:///"), L"");
    EXPECT_EQ(MakeStdPathFromURI(L"file:///a/"), L"a\\");
    EXPECT_EQ(MakeStdPathFromURI(L"xxxxxxxxa%20b"), L"a b");  // the prefix is not checked
    EXPECT_EQ(ReverseSlashesInStr(L"a/b\\c", true), L"a\\b\\c");
    EXPECT_EQ(ReverseSlashesInStr(L"a/b\\c", false), L"a/b/c");
}

TEST(UrlUtilsTest, DoubleSlashes) {
    const struct {
        std::wstring url;
        std::wstring fixed;
    } cases[] = {
        {L"http://host//a///b/c", L"http://host/a/b/c"},
        {L"//a////b", L"/a/b"},
        {L"file:////x", L"file:///x"},
        {L"", L""},
    };
    // Taken by value because the call changes the string in place.
    for (auto c : cases) {
        UrlRemoveDoubleSlashes(c.url);
        EXPECT_EQ(c.url, c.fixed);
    }
}

TEST(UrlUtilsTest, GreySubnets) {
    // Both ends of the 172.16-31 and 100.64-127 ranges appear, and 100.99 and 100.100 straddle the
    // switch from two digits to three.
    for (const wchar_t* grey : {L"10.1.2.3", L"172.16.0.1", L"172.31.255.255", L"192.168.1.1",
                                L"100.64.0.1", L"100.99.0.1", L"100.100.0.1", L"100.127.0.1"})
        EXPECT_TRUE(IsGreySubnetIp(StringView(grey))) << grey;
    // Holds the nearest neighbours outside each range, and texts too short for the positions being
    // probed.
    for (const wchar_t* other : {L"172.15.0.1", L"172.32.0.1", L"100.63.0.1", L"100.128.0.1",
                                 L"11.0.0.1", L"192.169.0.1", L"", L"10", L"8.8.8.8", L"1"})
        EXPECT_FALSE(IsGreySubnetIp(StringView(other))) << other;
}

TEST(UrlUtilsTest, SessionIdFormat) {
    EXPECT_TRUE(CheckSIDFormat(L"0000001f-0000002a-abcd-0123456789abcdef"));
    // Upper-case digits are accepted, and 7FFFFFFE is the largest value allowed in the first two
    // groups.
    EXPECT_TRUE(CheckSIDFormat("7FFFFFFE-7FFFFFFE-ABCD-0123456789ABCDEF"));
    // Most rows break a single rule and keep the length at 39, so the length check alone cannot
    // reject them.
    const wchar_t* bad[] = {
        L"80000000-0000002a-abcd-0123456789abcdef",   // client number too big
        L"0000001f-80000000-abcd-0123456789abcdef",   // user number too big
        L"0000001f0-000002a-abcd-0123456789abcdef",   // groups of other lengths
        L"0000001f-0000002a-abcd-0123456789abcdeg",   // not hexadecimal
        L"0000001f-0000002a-ab-cd-123456789abcdef",   // a fifth group
        L"0000001f-0000002a-abcd-0123456789abcde",    // 38 characters
        L"0000001f-0000002a-abcd-0123456789abcdef0",  // 40 characters
        nullptr,
    };
    for (const wchar_t* sid : bad) EXPECT_FALSE(CheckSIDFormat(sid)) << (sid ? sid : L"null");
}

TEST(UrlUtilsTest, SiteAndEventNames) {
    const struct {
        std::wstring name;
        bool site;
        std::wstring lowered;
    } sites[] = {
        {L"Example.COM", true, L"example.com"},
        {L"a.b-c.d:8080/path/x-y", true, L"a.b-c.d:8080/path/x-y"},
        {L"-bad.com", false, L"-bad.com"},
        {L"bad-.com", false, L"bad-.com"},
        {L"a..b", false, L"a..b"},
        {L"host:", false, L"host:"},
        {L"x", true, L"x"},
    };
    for (auto c : sites) {
        EXPECT_EQ(CheckAndFixSiteName(c.name), c.site) << c.lowered;
        // Lower-casing is checked for rejected names as well, since it happens before matching.
        EXPECT_EQ(c.name, c.lowered);
    }
    const struct {
        std::wstring name;
        bool event;
        std::wstring lowered;
    } events[] = {
        {L"user.login", true, L"user.login"},
        {L"USER.LOGIN", true, L"user.login"},
        {L"app_1.part-2.x:sub$x.y", true, L"app_1.part-2.x:sub$x.y"},
        {L"nodot", false, L"nodot"},
        {L"a.b", false, L"a.b"},  // the first part needs two characters
    };
    for (auto c : events) {
        EXPECT_EQ(CheckAndFixEventName(c.name), c.event) << c.lowered;
        EXPECT_EQ(c.name, c.lowered);
    }
}

}  // namespace
}  // namespace ovra::str_utils
