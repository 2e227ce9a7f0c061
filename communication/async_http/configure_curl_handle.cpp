/*
 * Turns one request into a leased libcurl easy handle that is ready to perform. The route is
 * settled first: with a proxy the URL is parsed here, without one the parsed URL comes from the
 * caller's DomainResolution, and both ways fill the key with which the handle cache is asked. The
 * host in the URL is swapped for the key's host, then compared with the host libcurl itself reads,
 * before any credentials are set. An unusable URL ends in IncorrectUrlException, while another
 * resolution failure or a GOST engine that does not load comes back as text.
 */
#include "communication/async_http/configure_curl_handle.h"

#include <algorithm>

#include "base/config/config.h"
#include "base/text/error_log.h"
#include "base/text/format.h"
#include "base/text/private_data_masking.h"
#include "base/text/punycode.h"
#include "base/text/string_functions.h"
#include "communication/async_http/curl_error.h"
#include "communication/async_http/default_timeouts.h"
#include "communication/async_http/gost_engine.h"
#include "communication/client/internet_proxy.h"
#include "communication/client/parsed_url.h"

namespace ovra::communication {

// Adjacent literals join into one colon-separated string, so each piece but the last must end with
// a colon; without it two suite names would run together. The order of the names is the order of
// preference.
const char kStandardCipherList[] =
    "TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256:TLS_AES_128_GCM_SHA256:"
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:DHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305:DHE-RSA-CHACHA20-POLY1305:"
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:DHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-SHA384:ECDHE-RSA-AES256-SHA384:DHE-RSA-AES256-SHA256:"
    "ECDHE-ECDSA-AES128-SHA256:ECDHE-RSA-AES128-SHA256:DHE-RSA-AES128-SHA256:"
    "ECDHE-ECDSA-AES256-SHA:ECDHE-RSA-AES256-SHA:DHE-RSA-AES256-SHA:ECDHE-ECDSA-AES128-SHA:"
    "ECDHE-RSA-AES128-SHA:DHE-RSA-AES128-SHA:"
    "RSA-PSK-AES256-GCM-SHA384:DHE-PSK-AES256-GCM-SHA384:RSA-PSK-CHACHA20-POLY1305:"
    "DHE-PSK-CHACHA20-POLY1305:ECDHE-PSK-CHACHA20-POLY1305:AES256-GCM-SHA384:"
    "PSK-AES256-GCM-SHA384:PSK-CHACHA20-POLY1305:RSA-PSK-AES128-GCM-SHA256:"
    "DHE-PSK-AES128-GCM-SHA256:AES128-GCM-SHA256:PSK-AES128-GCM-SHA256:"
    "AES256-SHA256:AES128-SHA256:ECDHE-PSK-AES256-CBC-SHA384:ECDHE-PSK-AES256-CBC-SHA:"
    "SRP-RSA-AES-256-CBC-SHA:SRP-AES-256-CBC-SHA:RSA-PSK-AES256-CBC-SHA384:"
    "DHE-PSK-AES256-CBC-SHA384:RSA-PSK-AES256-CBC-SHA:DHE-PSK-AES256-CBC-SHA:AES256-SHA:"
    "PSK-AES256-CBC-SHA384:"
    "PSK-AES256-CBC-SHA:ECDHE-PSK-AES128-CBC-SHA256:ECDHE-PSK-AES128-CBC-SHA:"
    "SRP-RSA-AES-128-CBC-SHA:SRP-AES-128-CBC-SHA:RSA-PSK-AES128-CBC-SHA256:"
    "DHE-PSK-AES128-CBC-SHA256:RSA-PSK-AES128-CBC-SHA:DHE-PSK-AES128-CBC-SHA:AES128-SHA:"
    "PSK-AES128-CBC-SHA256:PSK-AES128-CBC-SHA";

namespace {

// Credentials go to libcurl in UTF-8, whatever encoding the URL itself is sent in.
std::string Utf8(const std::wstring& text) {
    return EncodeString<Encoding::UTF8>(text.data(), text.size(), ExceptionThrowPolicy());
}

// The message is passed on as given, so a caller that quotes the URL has to mask it with
// HideUrlSecrets first.
[[noreturn]] void ThrowIncorrectUrl(const std::wstring& message) {
    throw IncorrectUrlException(1, message);
}

// libcurl keeps the maximum version in the upper 16 bits of the option and the minimum in the
// lower ones. So 6 gives CURL_SSLVERSION_MAX_TLSv1_2, which is 6 << 16. A number without a case
// adds no bits and so sets no maximum.
long MaxVersionBits(int32_t tlsMaxVersion) {
    switch (tlsMaxVersion) {
        case 1:
            return CURL_SSLVERSION_MAX_DEFAULT;
        case 4:
            return CURL_SSLVERSION_MAX_TLSv1_0;
        case 5:
            return CURL_SSLVERSION_MAX_TLSv1_1;
        case 6:
            return CURL_SSLVERSION_MAX_TLSv1_2;
        case 7:
            return CURL_SSLVERSION_MAX_TLSv1_3;
        default:
            return 0;
    }
}

// Where the host may start: after "://" and the authority's user information.
std::size_t HostOffset(const std::wstring& url) {
    const auto separator = url.find(L"://");
    if (separator == std::wstring::npos) return 0;
    const std::size_t authority = separator + 3;
    // The authority ends at the first "/", "?" or "#", or with the string, so an "@" in the path
    // or query is not taken for the end of the user information.
    const auto end = std::min(url.find_first_of(L"/?#", authority), url.size());
    const auto at = url.rfind(L'@', end - 1);
    return at != std::wstring::npos && at >= authority ? at + 1 : authority;
}

}  // namespace

// Without a proxy, `resolution` must have been started with the same URL; with one it is not
// consulted. The key behind `keyOut` is filled in place, so it may be partly written when the
// function throws. Pass a fresh key, since the proxy fields and the certificate are assigned only
// when they apply.
std::variant<CurlHandleLease, std::wstring> ConfigureCurlHandle(
    const std::wstring& url, Encoding::Type urlEncoding, const async_http::Settings& settings,
    DomainResolution& resolution, CurlHandleCacheKey* keyOut) {
    // A minimum outside libcurl's numbering would be OR-ed into the maximum's bits.
    if (settings.tlsMinVersion < 0 || settings.tlsMinVersion > 7) {
        ovra::detail::ThrowInternalError(
            Format(L"Недопустимая минимальная версия TLS: %1%", settings.tlsMinVersion));
    }
    boost::optional<InternetProxy> proxy;
    // A proxy in the settings wins over the global one found for this URL. If neither exists
    // `proxy` stays empty, which means a direct connection in all the steps below.
    if (settings.proxy) {
        proxy = *settings.proxy;
    } else {
        proxy = GetGlobalProxy(url);
    }

    CurlHandleCacheKey localKey;
    CurlHandleCacheKey& key = keyOut ? *keyOut : localKey;
    std::wstring writtenHost;
    if (proxy) {
        key.proxyAddress = proxy->address;
        key.proxyType = proxy->type;
        std::wstring userInfo, path, query;
        unsigned long port = kNoPort;
        if (!ParseUrl(url, key.scheme, userInfo, key.host, port, path, query)) {
            ThrowIncorrectUrl(Format(L"Incorrect URL specified (%1%)", HideUrlSecrets(url)));
        }
        // A port the URL does not write is stored as 0, the same as in the direct branch.
        key.port = port == kNoPort ? 0 : port;
        // The spelling before IDN conversion is kept, because that is the text to look for in the
        // URL.
        writtenHost = key.host;
        try {
            key.host = ConvertAddressToIdn(StringView(writtenHost));
        } catch (const PunycodeException&) {
            ThrowIncorrectUrl(Format(L"Incorrect URL specified (%1%)", HideUrlSecrets(url)));
        }
    } else {
        key.host = resolution.Url().host;
        key.scheme = resolution.Url().scheme;
        key.port = resolution.Url().port.value_or(0);
        writtenHost = resolution.Host();
    }
    // The certificate is part of the key, so requests with different client certificates do not
    // ask the cache for the same entry.
    if (settings.serverOptions) key.clientCertificate = settings.serverOptions->clientCertificate;

    std::wstring address = url;
    if (!address.empty() && !writtenHost.empty()) {
        // The host as written follows the user information, which may hold the same text;
        // the parsed host is its lower-case form.
        const auto at = HostOffset(address);
        // Only the text at the host's offset is replaced, so a query such as "?h=пример.test"
        // keeps its own copy. If the text there differs, the address stays as it was and the
        // LibcurlHost comparison below decides.
        if (ToLowerCopy(address.substr(at, writtenHost.size())) == writtenHost) {
            address.replace(at, writtenHost.size(), key.host);
        }
    }

    // The key must be complete by now, as the cache is asked with it. From here on, an exception
    // or a text result ends this local lease.
    CurlHandleLease lease = GetCurlHandleCache().Take(key);
    CURL* easy = lease->easy;

    if (!proxy) {
        // "*" matches every host, so libcurl does not pick up a proxy from the environment when
        // none was chosen here.
        curl_easy_setopt(easy, CURLOPT_NOPROXY, "*");
        if (resolution.Wait() == DomainResolution::kReady) {
            for (const std::string& resolved : resolution.Addresses()) {
                lease->AddConnectTo(key, resolved);
            }
            // libcurl does not copy this list, so it belongs to the lease and has to live as long
            // as the transfer. It changes only where the connection goes: the Host header and the
            // TLS server name still come from the URL.
            curl_easy_setopt(easy, CURLOPT_CONNECT_TO, lease->connectTo);
        } else if (resolution.ErrorStatus() == HttpStatus::BadUrl) {
            ThrowIncorrectUrl(resolution.ErrorText().value_or(std::wstring()));
        } else {
            return resolution.ErrorText().value_or(std::wstring());
        }
    }

    std::string encodedUrl;
    try {
        encodedUrl =
            EncodeString(address.data(), address.size(), urlEncoding, ExceptionThrowPolicy());
    } catch (const EncodeException&) {
        ThrowIncorrectUrl(Format(L"Incorrect URL specified (%1%) in encoding (%2%)",
                                 HideUrlSecrets(url), Encoding::Name(urlEncoding)));
    }
    // The host libcurl connects to must be the one the address, cookies and credentials were
    // chosen for.
    if (LibcurlHost(encodedUrl) != ToLowerCopy(key.host)) {
        ThrowIncorrectUrl(Format(L"Incorrect URL specified (%1%)", HideUrlSecrets(url)));
    }
    // libcurl copies string options, so this local string and the credentials below may end with
    // their scope.
    curl_easy_setopt(easy, CURLOPT_URL, encodedUrl.c_str());

    // Only the credentials are set here; the proxy's address and type went into the key.
    if (proxy) {
        const std::string credentials = Utf8(proxy->username) + ":" + Utf8(proxy->password);
        curl_easy_setopt(easy, CURLOPT_PROXYUSERPWD, credentials.c_str());
    }

    // Read for every transfer: the names are made once, and never destroyed, so that transfers
    // during the exit still read them.
    static const std::wstring& kIgnoreSslErrors =
        *new std::wstring(L"Ядро.Сервер приложений.ИгнорироватьОшибкиSSLПоУмолчанию");
    static const std::wstring& kGostCrypto = *new std::wstring(
        L"Ядро.Сервер приложений.АктивироватьОтечественнуюКриптографиюПоУмолчанию");
    const bool ignoreSslErrors = settings.serverOptions
                                     ? settings.serverOptions->ignoreSslErrors
                                     : Config::Instance().Get<bool>(kIgnoreSslErrors, false);
    if (ignoreSslErrors) {
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
        curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 0L);
    }

    const bool gost =
        settings.gostCrypto.value_or(Config::Instance().Get<bool>(kGostCrypto, false));
    if (gost) {
        if (auto failure = LoadGostEngine()) return *failure;
        // A null list returns the option to libcurl's default. The standard list has no GOST
        // suite, and one left from an earlier use of the handle would otherwise stay in force.
        curl_easy_setopt(easy, CURLOPT_SSL_CIPHER_LIST, nullptr);
    } else {
        curl_easy_setopt(easy, CURLOPT_SSL_CIPHER_LIST, kStandardCipherList);
    }

    // A minimum of 6 with a maximum of 7 gives 6 | (7 << 16), that is 458758. The range check at
    // the top keeps the minimum out of the upper half.
    curl_easy_setopt(
        easy, CURLOPT_SSLVERSION,
        static_cast<long>(settings.tlsMinVersion) | MaxVersionBits(settings.tlsMaxVersion));
    const TransferTimeouts limits = EffectiveTimeouts(settings);
    lease->SetTimeouts(limits.timeout, limits.connectTimeout, limits.firstByteTimeout,
                       limits.stallTimeout);
    // The same limit holds for each direction separately, and libcurl takes 0 as no limit. The
    // cast is needed because curl_easy_setopt is variadic and reads this argument as a curl_off_t.
    curl_easy_setopt(easy, CURLOPT_MAX_RECV_SPEED_LARGE,
                     static_cast<curl_off_t>(settings.speedLimit));
    curl_easy_setopt(easy, CURLOPT_MAX_SEND_SPEED_LARGE,
                     static_cast<curl_off_t>(settings.speedLimit));

    // The user name decides whether credentials are sent: a password alone sets nothing. A name
    // without a password still gets its colon, so "bob" becomes "bob:".
    if (settings.serverOptions && settings.serverOptions->username) {
        const ServerAuthOptions& auth = *settings.serverOptions;
        curl_easy_setopt(
            easy, CURLOPT_HTTPAUTH,
            auth.authMethod == ServerAuthOptions::kDigest ? CURLAUTH_DIGEST : CURLAUTH_BASIC);
        std::string credentials = Utf8(*auth.username) + ":";
        if (auth.password) credentials += Utf8(*auth.password);
        curl_easy_setopt(easy, CURLOPT_USERPWD, credentials.c_str());
    }
    if (ignoreSslErrors) {
        // Nobody should run unverified without noticing it in the log; written once the
        // transfer is sure to start.
        WarningMsg(Format(L"TLS certificate verification is off for %1%", HideUrlSecrets(url)));
    }
    return lease;
}

}  // namespace ovra::communication
