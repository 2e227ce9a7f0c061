#include "communication/async_http/default_timeouts.h"

#include "base/config/config.h"

namespace ovra::communication {

TransferTimeouts EffectiveTimeouts(const async_http::Settings& settings) {
    TransferTimeouts limits{settings.timeout, settings.connectTimeout, settings.firstByteTimeout,
                            settings.stallTimeout};
    if (settings.timeout > 0) return limits;
    const Config& config = Config::Instance();
    if (limits.connectTimeout <= 0) {
        limits.connectTimeout =
            config.Get<int>(L"Ядро.Сервер приложений.HttpClientDefaultConnectTimeout", 30000);
    }
    const int stall =
        config.Get<int>(L"Ядро.Сервер приложений.HttpClientDefaultStallTimeout", 60000);
    if (limits.firstByteTimeout <= 0) limits.firstByteTimeout = stall;
    if (limits.stallTimeout <= 0) limits.stallTimeout = stall;
    return limits;
}

}  // namespace ovra::communication
