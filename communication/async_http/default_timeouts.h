// The time-outs a transfer runs with. A request whose caller sets no limit still never waits
// without end: the connection set-up is bounded by the default connect time-out, and the
// transfer fails when nothing moves for the default stall time-out (while waiting for the
// first byte as well as later). Both defaults come from the configuration:
// "Ядро.Сервер приложений.HttpClientDefaultConnectTimeout" (ms, default 30000) and
// "Ядро.Сервер приложений.HttpClientDefaultStallTimeout" (ms, default 60000).
//
//   #include "communication/async_http/curl_handle.h"
//   namespace comm = ovra::communication;
//   comm::async_http::Settings settings;
//   comm::TransferTimeouts limits = comm::EffectiveTimeouts(settings);
//   comm::CurlHandleLease lease = comm::GetCurlHandleCache().Take({L"127.0.0.1", 8080, L"http"});
//   lease->SetTimeouts(limits.timeout, limits.connectTimeout, limits.firstByteTimeout,
//                      limits.stallTimeout);
#pragma once

#include "communication/async_http/settings.h"

namespace ovra::communication {

// Milliseconds; 0 switches a limit off.
struct TransferTimeouts {
    int timeout = 0;
    int connectTimeout = 0;
    int firstByteTimeout = 0;
    int stallTimeout = 0;
};

// The settings' own limits; where a phase has none (a connect, first-byte or stall limit of
// 0 and no whole-transfer `timeout`), the configured default takes its place.
TransferTimeouts EffectiveTimeouts(const async_http::Settings& settings);

}  // namespace ovra::communication
