/*
 * Checks masking and part reading on one sample id whose masked form is written out in full, so a
 * change of digest, digit case or cut position shows up as a text mismatch. Malformed input is
 * covered by its outcome: unchanged text, an empty view, zero or an exception.
 */
#include "base/text/session_id.h"

#include <gtest/gtest.h>

#include "base/text/destringify.h"

namespace ovra {
namespace {

// The client part 0000001f reads as 31 and the user part 0000002a as 42; the secret part starts at
// the first 0 after "abcd-".
const std::wstring kSid = L"0000001f-0000002a-abcd-0123456789abcdef";
const std::wstring kMasked = L"0000001f-0000002a-abcd-906e58e067140cc5";

TEST(SessionIdTest, MaskingTheSecretPart) {
    EXPECT_EQ(HashSidSecretPart(kSid), kMasked);
    EXPECT_EQ(HashSidSecretPart(StringView(kSid)), kMasked);
    // Masking again digests whatever stands there.
    EXPECT_EQ(HashSidSecretPart(kMasked), L"0000001f-0000002a-abcd-7b216b98866a1d43");
    // Lengths 38, 40 and 0: one short, one over and empty.
    for (const std::wstring& other : {kSid.substr(0, 38), kSid + L"0", std::wstring()}) {
        EXPECT_EQ(HashSidSecretPart(other), other);
        // Starts with a non-NUL character, so the check of out[0] proves that the NUL was written.
        wchar_t out[40] = {L'x', L'x'};
        EXPECT_TRUE(HashSidSecretPart(StringView(other), out).empty());
        EXPECT_EQ(out[0], L'\0');
    }
    // One element more than the function may write; the '#' in it must survive.
    wchar_t out[41];
    out[40] = L'#';
    const StringView view = HashSidSecretPart(StringView(kSid), out);
    EXPECT_EQ(view.to_string(), kMasked);
    EXPECT_EQ(out[39], L'\0');
    EXPECT_EQ(out[40], L'#');
}

TEST(SessionIdTest, NonAsciiSecretIsStillMaskedDeterministically) {
    std::wstring sid = kSid;
    // Position 30 lies inside the secret part, so the digest has to take a character beyond ASCII.
    sid[30] = L'ж';
    const std::wstring masked = HashSidSecretPart(sid);
    EXPECT_EQ(masked.substr(0, 23), sid.substr(0, 23));
    EXPECT_EQ(masked, HashSidSecretPart(sid));
    for (wchar_t c : masked.substr(23))
        EXPECT_TRUE((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'));
}

TEST(SessionIdTest, MaskingEveryOccurrence) {
    // The last two ids touch, so the search must resume exactly at the end of the previous match.
    const std::wstring text = L"a " + kSid + L" b " + kSid + kSid + L" c";
    const std::wstring expected = L"a " + kMasked + L" b " + kMasked + kMasked + L" c";
    EXPECT_EQ(HashAllSidsSecretParts(text, kSid), expected);
    std::wstring in_place = text;
    InPlaceHashAllSidsSecretParts(in_place, StringView(kSid));
    EXPECT_EQ(in_place, expected);

    EXPECT_EQ(HashAllSidsSecretParts(text, L"0000001f-0"), text);
    std::wstring unchanged = text;
    InPlaceHashAllSidsSecretParts(unchanged, StringView(L"0000001f-0"));
    EXPECT_EQ(unchanged, text);
}

TEST(SessionIdTest, ClientAndUserParts) {
    EXPECT_EQ(ClientIdBySessionId(StringView(kSid)).to_string(), L"0000001f");
    EXPECT_EQ(UserIdBySessionId(StringView(kSid)).to_string(), L"0000002a");
    EXPECT_EQ(ClientNumberBySessionId(StringView(kSid)), 31u);
    EXPECT_EQ(UserNumberBySessionId(StringView(kSid)), 42u);
    // Positions 9 to 16 exist in this text, yet 38 characters are too few for an answer.
    const std::wstring short_sid = kSid.substr(0, 38);
    EXPECT_TRUE(UserIdBySessionId(StringView(short_sid)).empty());
    EXPECT_EQ(ClientNumberBySessionId(StringView(short_sid)), 0u);
    const std::wstring long_sid = kSid + L"-more-text";
    EXPECT_EQ(UserIdBySessionId(StringView(long_sid)).to_string(), L"0000002a");

    std::wstring prefixed = kSid;
    // The prefix takes two of the eight positions, leaving 00001F, again 31.
    prefixed.replace(0, 8, L"0x00001F");
    EXPECT_EQ(ClientNumberBySessionId(StringView(prefixed)), 31u);
    std::wstring bad = kSid;
    bad[3] = L'g';
    EXPECT_EQ(ClientNumberBySessionId(StringView(bad)), 0u);
}

TEST(SessionIdTest, HexReading) {
    // Sixteen digits pass because leading zeros are not significant; the nine of "123456789" below
    // do not.
    EXPECT_EQ(detail::ReadHexUInt32(StringView(L"00000000ffffffff")), 4294967295u);
    EXPECT_EQ(detail::ReadHexUInt32(StringView(L"0X7fffFFFE")), 0x7FFFFFFEu);
    EXPECT_EQ(detail::ReadHexUInt32(StringView(L"0")), 0u);
    for (const wchar_t* bad : {L"", L"0x", L"123456789", L"12 3", L"-1"})
        EXPECT_THROW(detail::ReadHexUInt32(StringView(bad)), DeStringifyError) << bad;
    try {
        detail::ReadHexUInt32(StringView(L"0xZZ"));
        FAIL() << "no exception";
    } catch (const DeStringifyError& e) {
        // The message quotes the text after the prefix. "j" is how the Itanium C++ ABI names
        // unsigned int, so this text depends on the platform.
        EXPECT_EQ(e.ErrorMessage(),
                  L"Строка \"ZZ\" не является числом в HEX-представлении и не может быть "
                  L"преобразована в тип j");
    }
}

}  // namespace
}  // namespace ovra
