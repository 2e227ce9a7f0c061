// Test helper: an HTTP client that sends each request to a local test server instead of
// the update hosts. A table maps each requested address to a path of that server; an
// address missing from it gets "/status?code=404".
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "libs/installer/implementation/stages/http_client.h"
#include "libs/installer/implementation/stages/ovra_http_client.h"

namespace ovra::zenkard::testing {

class RoutedHttpClient final : public IHttpClient {
public:
    RoutedHttpClient(int port, std::map<std::string, std::string> routes)
        : base_("http://127.0.0.1:" + std::to_string(port)), routes_(std::move(routes)) {}

    std::unique_ptr<IHttpRequest> SendRequest(const HttpReqOptions& options,
                                              std::unique_ptr<std::iostream> body) override {
        requested_.push_back(options.url);
        HttpReqOptions routed = options;
        const auto route = routes_.find(options.url);
        routed.url = base_ + (route == routes_.end() ? "/status?code=404" : route->second);
        return client_.SendRequest(routed, std::move(body));
    }

    // The addresses asked for, in order (the stages ask from the logic thread).
    const std::vector<std::string>& Requested() const { return requested_; }

private:
    std::string base_;
    std::map<std::string, std::string> routes_;
    std::vector<std::string> requested_;
    OvraHttpClient client_;
};

}  // namespace ovra::zenkard::testing
