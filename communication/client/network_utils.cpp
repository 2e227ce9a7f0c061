#include "communication/client/network_utils.h"

#include <netdb.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <boost/optional/optional.hpp>

#include "base/text/regexp.h"
#include "base/text/string_functions.h"

namespace ovra::communication {
namespace {

const EVP_MD* DigestOf(EncryptionAlgorithm algorithm) {
    switch (algorithm) {
        case EncryptionAlgorithm::MD4:
            return EVP_md4();
        case EncryptionAlgorithm::MD5:
            return EVP_md5();
        case EncryptionAlgorithm::SHA1:
            return EVP_sha1();
        case EncryptionAlgorithm::SHA224:
            return EVP_sha224();
        case EncryptionAlgorithm::SHA256:
            return EVP_sha256();
        case EncryptionAlgorithm::SHA384:
            return EVP_sha384();
        case EncryptionAlgorithm::SHA512:
            return EVP_sha512();
#ifndef OPENSSL_NO_MDC2
        case EncryptionAlgorithm::MDC2:
            return EVP_mdc2();
#endif
        case EncryptionAlgorithm::RIPEMD160:
            return EVP_ripemd160();
#ifndef OPENSSL_NO_WHIRLPOOL
        case EncryptionAlgorithm::Whirlpool:
            return EVP_whirlpool();
#endif
        case EncryptionAlgorithm::Null:
            return EVP_md_null();
        default:
            return nullptr;
    }
}

}  // namespace

Encoding::Type GetEncFromHeaders(const HttpHeaders& headers, Encoding::Type fallback) {
    const auto contentType = headers.TryGet(L"Content-Type");
    if (!contentType) return fallback;
    const std::wstring value = ToLowerCopy(contentType->to_string());
    auto at = value.find(L"charset");
    if (at == std::wstring::npos) return fallback;
    at += 7;
    while (at < value.size() && value[at] == L' ') ++at;
    if (at >= value.size() || value[at] != L'=') return fallback;
    ++at;
    while (at < value.size() && value[at] == L' ') ++at;
    const std::wstring charset = value.substr(at);

    const struct {
        const wchar_t* label;
        Encoding::Type type;
    } labels[] = {
        {L"windows-1251", Encoding::Windows1251},
        {L"utf-8", Encoding::UTF8},
        {L"utf-16", Encoding::UTF16LE},
        {L"cp866", Encoding::CP866},
    };
    for (const auto& label : labels) {
        if (charset.find(label.label) != std::wstring::npos) return label.type;
    }
    return fallback;
}

bool IsHostReachable(const std::wstring& url) {
    static const RegExp pattern(
        StringView(L"^(([^:/?#]+):)?(//([^/?:#]*))?([^?#]*)(\\?([^#]*))?(#(.*))?"), 0);
    RegExpMatchResult match;
    if (!pattern.Match(url, match)) return false;
    const std::wstring host = match[4].to_string();
    if (host.empty()) return false;
    std::string ascii;
    try {
        ascii = EncodeString<Encoding::ASCII>(host.data(), host.size(), ExceptionThrowPolicy());
    } catch (const EncodeException&) {
        return false;
    }
    // The blocking look-up is the point: the caller asks whether the name resolves now.
    return ::gethostbyname(ascii.c_str()) != nullptr;
}

std::string HMAC(EncryptionAlgorithm algorithm, const std::string& key, const std::string& data) {
    const EVP_MD* digest = DigestOf(algorithm);
    if (!digest) return {};
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!::HMAC(digest, key.data(), static_cast<int>(key.size()),
                reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &length)) {
        return {};
    }
    return std::string(reinterpret_cast<const char*>(out), length);
}

}  // namespace ovra::communication
