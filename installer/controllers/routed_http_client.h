// Test helper: an HTTP client that sends each request to a local test server instead of
// the update hosts. A table maps each requested address to a path of that server; an
// address missing from it gets "/status?code=404". Requests for a held address are sent
// only when the test releases them: a document that comes as late as the test wants.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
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
    ~RoutedHttpClient() override {
        for (const std::shared_ptr<HeldRequest>& waiting : waiting_) waiting->Forget();
    }
    RoutedHttpClient(const RoutedHttpClient&) = delete;
    RoutedHttpClient& operator=(const RoutedHttpClient&) = delete;

    std::unique_ptr<IHttpRequest> SendRequest(const HttpReqOptions& options,
                                              std::unique_ptr<std::iostream> body) override {
        requested_.push_back(options.url);
        HttpReqOptions routed = options;
        const auto route = routes_.find(options.url);
        routed.url = base_ + (route == routes_.end() ? "/status?code=404" : route->second);
        if (held_.count(options.url) == 0) return client_.SendRequest(routed, std::move(body));
        auto waiting = std::make_shared<HeldRequest>();
        waiting->options = std::move(routed);
        waiting->body = std::move(body);
        waiting_.push_back(waiting);
        return std::make_unique<HeldHandle>(waiting);
    }

    // Requests for `url` wait until Release.
    void Hold(const std::string& url) { held_.insert(url); }
    // Sends the waiting requests (not those their stage gave up) and holds nothing more. On
    // the thread that runs the stages, as their requests are made.
    void Release() {
        held_.clear();
        for (const std::shared_ptr<HeldRequest>& waiting : waiting_) waiting->Send(client_);
        waiting_.clear();
    }

    // The addresses asked for, in order (the stages ask from the logic thread).
    const std::vector<std::string>& Requested() const { return requested_; }

private:
    // The options' completion holds its requester's state, which holds the handle to this:
    // they are let go once sent, given up or never to be sent.
    struct HeldRequest {
        HttpReqOptions options;
        std::unique_ptr<std::iostream> body;
        // Held while the request is sent, so that a completion asking at once waits for its
        // handle.
        mutable std::mutex mutex;
        std::unique_ptr<IHttpRequest> sent;
        bool cancelled = false;

        void Send(IHttpClient& client) {
            HttpReqOptions sentOptions;
            const std::lock_guard<std::mutex> lock(mutex);
            if (cancelled) return;
            sentOptions = std::exchange(options, HttpReqOptions{});
            sent = client.SendRequest(sentOptions, std::move(body));
        }
        // Lets the options go; the requester's state goes after the lock.
        void Forget(bool cancel = false) {
            HttpReqOptions gone;
            const std::lock_guard<std::mutex> lock(mutex);
            cancelled = cancelled || cancel;
            gone = std::exchange(options, HttpReqOptions{});
            body.reset();
        }
    };

    class HeldHandle final : public IHttpRequest {
    public:
        explicit HeldHandle(std::shared_ptr<HeldRequest> request) : request_(std::move(request)) {}
        bool IsFinished() const override { return Sent() != nullptr && Sent()->IsFinished(); }
        bool IsFailed() const override { return Sent() != nullptr && Sent()->IsFailed(); }
        void Cancel() override {
            request_->Forget(/*cancel=*/true);
            if (IHttpRequest* sent = Sent()) sent->Cancel();
        }
        std::wstring FailureText() const override {
            return Sent() != nullptr ? Sent()->FailureText() : std::wstring();
        }

    private:
        // Once sent, the handle stays until the client goes.
        IHttpRequest* Sent() const {
            const std::lock_guard<std::mutex> lock(request_->mutex);
            return request_->sent.get();
        }

        std::shared_ptr<HeldRequest> request_;
    };

    std::string base_;
    std::map<std::string, std::string> routes_;
    std::vector<std::string> requested_;
    std::set<std::string> held_;
    std::vector<std::shared_ptr<HeldRequest>> waiting_;
    OvraHttpClient client_;
};

}  // namespace ovra::zenkard::testing
