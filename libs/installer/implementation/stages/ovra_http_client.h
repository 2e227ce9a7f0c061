// IHttpClient over the communication library's asynchronous client.
#pragma once

#include <memory>

#include "libs/installer/implementation/stages/http_client.h"

namespace ovra::zenkard {

class OvraHttpClientImpl;

class OvraHttpClient final : public IHttpClient {
public:
    // Runs on the transfer engine's process-wide "Default" processor.
    OvraHttpClient();
    ~OvraHttpClient() override;

    std::unique_ptr<IHttpRequest> SendRequest(const HttpReqOptions& options,
                                              std::unique_ptr<std::iostream> body) override;

private:
    std::unique_ptr<OvraHttpClientImpl> impl_;
};

}  // namespace ovra::zenkard
