// CurlClientMultiplexor: the curl multi loop of one worker. It owns the libcurl multi handle
// and the worker's requests; each pass advances every request, adds the easy handles that
// are ready to run, lets libcurl work, completes finished transfers, and otherwise waits in
// curl_multi_wait until libcurl has something to do, a task is posted (Wakeup), a host-name
// look-up finishes, or the wait time runs out. Everything but Wakeup runs on the worker
// thread; a Wakeup on that thread itself (a callback posting the next request) only marks
// the coming wait as cut short, without a byte through the socket pair.
//
//   auto worker = std::make_shared<ovra::communication::async_http::CurlWorker>(
//       L"Default", &ovra::communication::MakeCurlClientMultiplexor);
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>

#include "communication/async_http/async_request.h"
#include "communication/async_http/curl_worker.h"
#include "communication/async_http/socket_pair.h"

namespace ovra::communication {

class CurlClientMultiplexor final : public async_http::CurlWorker::Multiplexor {
public:
    // New requests wait for an easy handle while this many transfers run.
    static constexpr uint64_t kRunningLimit = 1000;
    static constexpr long kMaxConnections = 50;

    // Throws ovra::Exception "Unable to create local socket pair".
    explicit CurlClientMultiplexor(std::weak_ptr<async_http::CurlWorker> worker);
    // Removes every live handle from the multi handle and destroys the requests without
    // calling their callbacks.
    ~CurlClientMultiplexor() override;

    void Add(std::wstring userAgent, std::unique_ptr<async_http::Request> request,
             HttpMethod method, std::unique_ptr<std::iostream> bodyStream,
             std::function<void(async_http::Response)> responseCallback,
             std::function<void()> startCallback, log::ImmutablePtr<log::ThreadContext> logContext,
             std::shared_ptr<IContext> sessionContext, async_http::RequestOptions options) override;
    // Answers every live request (aborted) and replaces the multi handle, closing its
    // connections.
    void CloseAllConnections() override;
    void Resume(uint64_t requestId, int flags) override;
    void Perform(int waitMs) override;
    // True while any request is in the list, ended ones included until they are dropped.
    bool HasActiveRequests() const override;
    void Wakeup() override;

    std::size_t RequestCount() const { return requests_.size(); }
    uint64_t RunningCount() const { return running_; }

private:
    void CreateMultiHandle();
    void PerformPass(int waitMs);
    // libcurl's work and the finished transfers; whether one finished.
    bool ReadInfo();
    // At most `waitMs`, and no longer than until the earliest first-byte or stall limit of a
    // running transfer runs out: libcurl looks at the limits only when the loop runs.
    int WaitWithinLimits(int waitMs) const;

    CURLM* multi_ = nullptr;
    std::unique_ptr<SocketPair> wakeup_;
    std::atomic<bool> wakeupSignalled_{false};
    // The thread that runs the passes, and a Wakeup it made itself since the last pass:
    // the worker takes its tasks right after each pass, so the flag only has to keep the
    // current pass from waiting.
    std::atomic<std::thread::id> performer_{};
    bool ownWakeup_ = false;
    std::shared_ptr<SocketPair> resolution_;
    std::list<std::unique_ptr<AsyncRequest>> requests_;
    std::weak_ptr<async_http::CurlWorker> worker_;
    std::unordered_map<uint64_t, AsyncRequest*> index_;
    uint64_t running_ = 0;
};

// The worker's factory of its multiplexor.
std::unique_ptr<async_http::CurlWorker::Multiplexor> MakeCurlClientMultiplexor(
    std::weak_ptr<async_http::CurlWorker> worker);

// Kept for programs that call them; they do nothing on this platform.
void SetWinInetMaxConnsPerServer(unsigned long connections);
bool GetProxyForUrl(const std::wstring& url, std::wstring& proxy, std::wstring& bypass);

}  // namespace ovra::communication
