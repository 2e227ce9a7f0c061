// Small network helpers: the text encoding named by a response's "Content-Type", whether a
// URL's host name resolves, and a keyed digest through OpenSSL.
//
//   ovra::HttpHeaders headers;
//   headers.Add(L"Content-Type", L"text/html; charset=utf-8");
//   auto enc = ovra::communication::GetEncFromHeaders(headers, ovra::Encoding::Windows1251);
//   std::string key = "secret", data = "message";
//   std::string mac = ovra::communication::HMAC(ovra::communication::EncryptionAlgorithm::SHA256,
//                                               key, data);   // 32 bytes
#pragma once

#include <cstdint>
#include <string>

#include "base/http/http_headers.h"
#include "base/text/encoding.h"

namespace ovra::communication {

// The digest of HMAC; 3, 5, 6 and 7 select none.
enum class EncryptionAlgorithm : int32_t {
    MD4 = 1,
    MD5 = 2,
    SHA1 = 4,
    SHA224 = 8,
    SHA256 = 9,
    SHA384 = 10,
    SHA512 = 11,
    MDC2 = 12,
    RIPEMD160 = 13,
    Whirlpool = 14,
    Null = 15,
};

// The encoding of the charset in "Content-Type" (Windows-1251, UTF-8, UTF-16 as UTF-16LE,
// CP866); `fallback` when there is none or it is another one.
Encoding::Type GetEncFromHeaders(const HttpHeaders& headers, Encoding::Type fallback);

// Whether the URL's host name resolves to an address (nothing is connected). Blocks for the
// system's name look-up.
bool IsHostReachable(const std::wstring& url);

// The raw HMAC of `data` under `key`; empty for an algorithm without a digest, or when
// OpenSSL fails (digests the OpenSSL build no longer offers included).
std::string HMAC(EncryptionAlgorithm algorithm, const std::string& key, const std::string& data);

}  // namespace ovra::communication
