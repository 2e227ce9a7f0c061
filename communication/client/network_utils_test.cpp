#include "communication/client/network_utils.h"

#include <gtest/gtest.h>

namespace ovra::communication {
namespace {

TEST(GetEncFromHeaders, ReadsCharset) {
    const struct {
        const wchar_t* contentType;  // null: no header
        Encoding::Type expected;
    } cases[] = {
        {nullptr, Encoding::KOI8R},
        {L"text/html; charset = \"Windows-1251\"", Encoding::Windows1251},
        {L"text/plain; charset=utf-8", Encoding::UTF8},
        {L"text/plain; charset=UTF-16BE", Encoding::UTF16LE},
        {L"text/plain; charset=cp866", Encoding::CP866},
        {L"text/plain; charset utf-8", Encoding::KOI8R},
        {L"text/plain; charset=iso-8859-5", Encoding::KOI8R},
        {L"text/plain", Encoding::KOI8R},
    };
    for (const auto& c : cases) {
        HttpHeaders headers;
        if (c.contentType) headers.Add(L"Content-Type", c.contentType);
        EXPECT_EQ(GetEncFromHeaders(headers, Encoding::KOI8R), c.expected)
            << (c.contentType ? c.contentType : L"(none)");
    }
}

TEST(HMAC, MatchesRfc4231AndRefusesUnknownDigests) {
    // RFC 4231 test case 2.
    const std::string mac =
        HMAC(EncryptionAlgorithm::SHA256, "Jefe", "what do ya want for nothing?");
    const unsigned char expected[] = {0x5b, 0xdc, 0xc1, 0x46, 0xbf, 0x60, 0x75, 0x4e,
                                      0x6a, 0x04, 0x24, 0x26, 0x08, 0x95, 0x75, 0xc7,
                                      0x5a, 0x00, 0x3f, 0x08, 0x9d, 0x27, 0x39, 0x83,
                                      0x9d, 0xec, 0x58, 0xb9, 0x64, 0xec, 0x38, 0x43};
    EXPECT_EQ(mac, std::string(reinterpret_cast<const char*>(expected), sizeof expected));
    EXPECT_EQ(HMAC(EncryptionAlgorithm::SHA512, "k", "d").size(), 64u);
    EXPECT_EQ(HMAC(EncryptionAlgorithm::MD5, "k", "d").size(), 16u);
    EXPECT_EQ(HMAC(static_cast<EncryptionAlgorithm>(3), "k", "d"), "");
    EXPECT_EQ(HMAC(EncryptionAlgorithm::Null, "k", "d"), "");
}

TEST(IsHostReachable, ResolvesOnlyRealAsciiHosts) {
    EXPECT_TRUE(IsHostReachable(L"http://localhost:1/x"));
    EXPECT_TRUE(IsHostReachable(L"http://127.0.0.1/"));
    EXPECT_FALSE(IsHostReachable(L"http://пример.localhost/"));
    EXPECT_FALSE(IsHostReachable(L"/only/a/path"));
}

}  // namespace
}  // namespace ovra::communication
