// Prepares a leased easy handle for one URL and one set of request settings: the proxy that
// applies, the cache key, the pre-resolved addresses, proxy credentials, TLS verification,
// cipher list and versions, time-outs, speed limits and HTTP authentication.
//
//   namespace comm = ovra::communication;
//   comm::CurlHandleLease Prepare(const std::wstring& url, const comm::async_http::Settings& s) {
//       comm::DomainResolution resolution(std::nullopt, nullptr);
//       resolution.Start(url);
//       auto result = comm::ConfigureCurlHandle(url, ovra::Encoding::UTF8, s, resolution, nullptr);
//       if (auto* lease = std::get_if<comm::CurlHandleLease>(&result)) return std::move(*lease);
//       throw std::runtime_error("no handle");   // std::get<std::wstring>(result) says why
//   }
//
// TLS is verified unless the settings' server options (or, without them, the configuration
// key "Ядро.Сервер приложений.ИгнорироватьОшибкиSSLПоУмолчанию") turn it off; each transfer
// that runs unverified is logged as a warning.
#pragma once

#include <string>
#include <variant>

#include "base/text/encoding.h"
#include "communication/async_http/curl_handle.h"
#include "communication/async_http/domain_resolution.h"
#include "communication/async_http/settings.h"

namespace ovra::communication {

// The standard cipher list: no GOST suite.
extern const char kStandardCipherList[];

// The configured lease, or why the transfer cannot start (a failed pre-resolution, GOST
// ciphers asked for without the GOST engine). Throws IncorrectUrlException (code 1) for a URL
// that cannot be used. `keyOut` may be null.
std::variant<CurlHandleLease, std::wstring> ConfigureCurlHandle(
    const std::wstring& url, Encoding::Type urlEncoding, const async_http::Settings& settings,
    DomainResolution& resolution, CurlHandleCacheKey* keyOut);

}  // namespace ovra::communication
