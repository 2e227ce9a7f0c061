#include "communication/async_http/default_timeouts.h"

#include "base/config/config.h"

namespace ovra::communication {

TransferTimeouts EffectiveTimeouts(const async_http::Settings& settings) {
    TransferTimeouts limits{settings.timeout, settings.connectTimeout, settings.firstByteTimeout,
                            settings.stallTimeout};
    if (settings.timeout > 0) return limits;
    // Read for every transfer: the names are made once, and never destroyed, so that transfers
    // during the exit still read them.
    static const std::wstring& kConnectTimeout =
        *new std::wstring(L"Ядро.Сервер приложений.HttpClientDefaultConnectTimeout");
    static const std::wstring& kStallTimeout =
        *new std::wstring(L"Ядро.Сервер приложений.HttpClientDefaultStallTimeout");
    const Config& config = Config::Instance();
    if (limits.connectTimeout <= 0) limits.connectTimeout = config.Get<int>(kConnectTimeout, 30000);
    const int stall = config.Get<int>(kStallTimeout, 60000);
    if (limits.firstByteTimeout <= 0) limits.firstByteTimeout = stall;
    if (limits.stallTimeout <= 0) limits.stallTimeout = stall;
    return limits;
}

}  // namespace ovra::communication
