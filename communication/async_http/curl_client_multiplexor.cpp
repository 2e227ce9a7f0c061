#include "communication/async_http/curl_client_multiplexor.h"

#include <algorithm>
#include <utility>

#include "base/config/config.h"
#include "base/log/log_record.h"
#include "base/text/encoding.h"
#include "base/text/error_log.h"
#include "base/text/exception.h"

namespace ovra::communication {
namespace {

// Logs the exception being handled: a step of one request that failed; the loop goes on
// with the others.
void LogMultiplexedRequestFailure() {
    try {
        throw;
    } catch (const Exception& e) {
        ErrorMsg(e.ErrorMessage());
    } catch (const std::exception& e) {
        ErrorMsg(DecodeExceptionMessage(BinaryStringView(e.what())));
    } catch (...) {
        ErrorMsg(L"Unknown exception");
    }
}

}  // namespace

CurlClientMultiplexor::CurlClientMultiplexor(std::weak_ptr<async_http::CurlWorker> worker)
    : worker_(std::move(worker)) {
    EnsureCurlGlobalInit();
    std::unique_ptr<CURLM, CURLMcode (*)(CURLM*)> multi(curl_multi_init(), &curl_multi_cleanup);
    wakeup_ = std::make_unique<SocketPair>();
    resolution_ = std::make_shared<SocketPair>();
    multi_ = multi.release();
    index_.max_load_factor(1.0f);
    CreateMultiHandle();
}

CurlClientMultiplexor::~CurlClientMultiplexor() {
    for (const auto& request : requests_) {
        if (request->easyHandle && multi_) curl_multi_remove_handle(multi_, request->easyHandle);
    }
    requests_.clear();
    index_.clear();
    worker_.reset();
    resolution_.reset();
    wakeup_.reset();
    if (multi_) curl_multi_cleanup(multi_);
}

void CurlClientMultiplexor::CreateMultiHandle() {
    if (!multi_) multi_ = curl_multi_init();
    if (!multi_) return;
    curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, kMaxConnections);
    curl_multi_setopt(multi_, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_MULTIPLEX));
    const int streams = Config::Instance().Get<int>(
        L"Ядро.Сервер приложений.МаксимальноеЧислоПотоковВСоединенииHTTP2", 5);
    curl_multi_setopt(multi_, CURLMOPT_MAX_CONCURRENT_STREAMS, static_cast<long>(streams));
}

void CurlClientMultiplexor::Add(std::wstring userAgent,
                                std::unique_ptr<async_http::Request> request, HttpMethod method,
                                std::unique_ptr<std::iostream> bodyStream,
                                std::function<void(async_http::Response)> responseCallback,
                                std::function<void()> startCallback,
                                log::ImmutablePtr<log::ThreadContext> logContext,
                                std::shared_ptr<IContext> sessionContext,
                                async_http::RequestOptions options) {
    std::optional<int> timeout;
    if (request && request->settings) {
        const std::optional<std::optional<int>> resolve =
            GetDomainResolveTimeout(request->url, *request->settings);
        if (resolve && resolve->has_value()) timeout = **resolve;
    }
    auto added = std::make_unique<AsyncRequest>(std::move(userAgent), std::move(request), method,
                                                std::move(bodyStream), std::move(responseCallback),
                                                std::move(startCallback), std::move(logContext),
                                                std::move(sessionContext), options, worker_);
    std::weak_ptr<SocketPair> pair = resolution_;
    added->domainResolution = std::make_unique<DomainResolution>(timeout, [pair] {
        if (auto alive = pair.lock()) alive->Signal();
    });
    index_.emplace(added->id, added.get());
    requests_.push_back(std::move(added));
}

void CurlClientMultiplexor::Perform(int waitMs) {
    performer_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    PerformPass(waitMs);
    // The worker takes every queued task before the next pass, this thread's among them.
    ownWakeup_ = false;
}

void CurlClientMultiplexor::PerformPass(int waitMs) {
    for (auto it = requests_.begin(); it != requests_.end();) {
        AsyncRequest& request = **it;
        if (request.state == AsyncRequest::State::Done) {
            index_.erase(request.id);
            it = requests_.erase(it);
            continue;
        }
        const AsyncRequest::State before = request.state;
        try {
            request.Advance(running_ >= kRunningLimit);
        } catch (...) {
            // Only an after-request hook of a failing request gets here; the pass goes on.
            LogMultiplexedRequestFailure();
        }
        if (request.state != before && request.state == AsyncRequest::State::Running) {
            curl_easy_setopt(request.easyHandle, CURLOPT_PRIVATE, &request);
            curl_multi_add_handle(multi_, request.easyHandle);
            ++running_;
        }
        ++it;
    }
    if (ReadInfo() || ownWakeup_) return;

    curl_waitfd extra[2] = {};
    extra[0].fd = wakeup_->ReadFd();
    extra[0].events = CURL_WAIT_POLLIN;
    extra[1].fd = resolution_->ReadFd();
    extra[1].events = CURL_WAIT_POLLIN;
    const CURLMcode waited = curl_multi_wait(multi_, extra, 2, WaitWithinLimits(waitMs), nullptr);
    if (waited != CURLM_OK) {
        auto record = log::LogRecord::Format(
            logging::Minimal, L"Ошибка при вызове curl_multi_wait(). Код ошибки: %1%",
            static_cast<int>(waited));
        record.SetMessageType(log::Error);
        log::Submit(std::move(record));
    }
    // The wait reports which of our descriptors woke it: no further system call asks.
    if (extra[0].revents & CURL_WAIT_POLLIN) {
        wakeup_->Drain();
        // Cleared after the drain: a wake-up that comes in between finds its task taken by
        // the coming pass, which runs before the next wait.
        wakeupSignalled_.store(false);
        return;
    }
    if (extra[1].revents & CURL_WAIT_POLLIN) {
        resolution_->Drain();
        return;
    }
    ReadInfo();
}

int CurlClientMultiplexor::WaitWithinLimits(int waitMs) const {
    int64_t wait = waitMs;
    for (const auto& request : requests_) {
        if (request->state != AsyncRequest::State::Running || !request->handleLease) continue;
        if (const std::optional<int64_t> left = request->handleLease->MsUntilStallLimit()) {
            // A few milliseconds at least: a limit libcurl has not looked at yet (its clock
            // steps coarsely, a transfer may wait for a connection) must not spin the loop.
            wait = std::min(wait, std::max<int64_t>(*left, 5));
        }
    }
    return static_cast<int>(wait);
}

bool CurlClientMultiplexor::ReadInfo() {
    int running = 0;
    curl_multi_perform(multi_, &running);
    bool finished = false;
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
        if (message->msg != CURLMSG_DONE) break;
        CURL* easy = message->easy_handle;
        const CURLcode result = message->data.result;
        char* found = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &found);
        curl_multi_remove_handle(multi_, easy);
        if (auto* request = reinterpret_cast<AsyncRequest*>(found)) {
            --running_;
            finished = true;
            // The message is read once: a throwing after-request hook must not leave the
            // other finished transfers of this pass unanswered.
            try {
                request->OnTransferDone(result);
            } catch (...) {
                LogMultiplexedRequestFailure();
            }
        }
    }
    return finished;
}

void CurlClientMultiplexor::CloseAllConnections() {
    while (!requests_.empty()) {
        std::unique_ptr<AsyncRequest> request = std::move(requests_.front());
        requests_.pop_front();
        const bool inMulti = request->state == AsyncRequest::State::Running;
        // A failing after-request hook ends only its own answer.
        try {
            request->Abort();
        } catch (...) {
            LogMultiplexedRequestFailure();
        }
        if (inMulti && request->easyHandle) curl_multi_remove_handle(multi_, request->easyHandle);
    }
    index_.clear();
    EnsureCurlGlobalInit();
    CURLM* old = multi_;
    multi_ = nullptr;
    CreateMultiHandle();
    if (old) curl_multi_cleanup(old);
    running_ = 0;
}

void CurlClientMultiplexor::Resume(uint64_t requestId, int flags) {
    const auto found = index_.find(requestId);
    if (found != index_.end()) found->second->Unpause(flags);
}

bool CurlClientMultiplexor::HasActiveRequests() const {
    // An ended request counts until the pass that drops it: otherwise the worker would go
    // idle with it, and keep its easy handle and its caller's callback (a promise that
    // never answered) until some other task came.
    return !requests_.empty();
}

void CurlClientMultiplexor::Wakeup() {
    // The performing thread posts from a callback inside a pass: it does not wait before the
    // worker takes the task, unless the pass goes on to wait, which the flag stops.
    if (std::this_thread::get_id() == performer_.load(std::memory_order_relaxed)) {
        ownWakeup_ = true;
        return;
    }
    // One pending byte is enough; a flag, not a look at the socket, tells whether it is there.
    if (!wakeupSignalled_.exchange(true)) wakeup_->Signal();
}

std::unique_ptr<async_http::CurlWorker::Multiplexor> MakeCurlClientMultiplexor(
    std::weak_ptr<async_http::CurlWorker> worker) {
    return std::make_unique<CurlClientMultiplexor>(std::move(worker));
}

void SetWinInetMaxConnsPerServer(unsigned long) {}

bool GetProxyForUrl(const std::wstring&, std::wstring&, std::wstring&) { return false; }

}  // namespace ovra::communication
