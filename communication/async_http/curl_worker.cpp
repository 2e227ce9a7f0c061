#include "communication/async_http/curl_worker.h"

#include <utility>

#include "base/http/session.h"
#include "base/process/thread_name.h"
#include "base/text/error_log.h"
#include "base/text/exception.h"
#include "base/text/format.h"

namespace ovra::communication::async_http {

CurlWorker::AddRequestTask::AddRequestTask()
    : Task(kAddRequest),
      logContext(log::ThreadContext::Get()),
      sessionContext(Session::Context().Clone()) {}

CurlWorker::CurlWorker(std::wstring name, MultiplexorFactory factory)
    : name_(std::move(name)), factory_(std::move(factory)) {}

CurlWorker::~CurlWorker() {
    if (thread_.joinable()) {
        thread_.interrupt();
        thread_.join();
    }
    // Queued tasks go before the multiplexor, whose requests are destroyed without
    // completing.
    queue_.clear();
    multiplexor_.reset();
}

void CurlWorker::Add(std::unique_ptr<Task> task) {
    Multiplexor* multiplexor;
    {
        boost::lock_guard<boost::mutex> guard(mutex_);
        if (!multiplexor_) {
            try {
                multiplexor_ = factory_(weak_from_this());
                thread_ = boost::thread([this] { WorkerThread(); });
            } catch (const Exception& e) {
                multiplexor_.reset();
                FatalErrorMsg(
                    L"Unable to create AsyncHttpRequestProcessor due to the following error: " +
                    e.ErrorMessage());
                throw;
            } catch (...) {
                // Without its thread the worker would queue tasks nobody runs.
                multiplexor_.reset();
                throw;
            }
        }
        queue_.push_back(std::move(task));
        multiplexor = multiplexor_.get();
    }
    idle_.notify_one();
    multiplexor->Wakeup();
}

std::function<void()> CurlWorker::ResumeCallback(std::weak_ptr<CurlWorker> worker,
                                                 uint64_t requestId, bool receiving, bool sending) {
    return [worker = std::move(worker), requestId, receiving, sending] {
        if (auto alive = worker.lock()) {
            alive->Add(std::make_unique<ResumeRequestTask>(requestId, receiving, sending));
        }
    };
}

void CurlWorker::WorkerThread() {
    SetCurrentThreadName(Format(L"HttpProc_%1%", name_));
    for (;;) {
        try {
            RunPass();
        } catch (const Exception&) {
            // The rest of the batch is dropped unrun; the worker goes on.
        }
    }
}

void CurlWorker::RunPass() {
    Queue batch;
    {
        boost::unique_lock<boost::mutex> lock(mutex_);
        // One wait, not a loop: a spurious wake-up just makes an empty pass.
        if (queue_.empty() && !multiplexor_->HasActiveRequests()) idle_.wait(lock);
        std::swap(queue_, batch);
    }
    while (!batch.empty()) {
        std::unique_ptr<Task> task = std::move(batch.front());
        batch.pop_front();
        Run(*task);
    }
    try {
        multiplexor_->Perform(kPerformWaitMs);
    } catch (const Exception&) {
    }
}

void CurlWorker::Run(Task& task) {
    switch (task.type) {
        case kAddRequest: {
            auto& add = static_cast<AddRequestTask&>(task);
            multiplexor_->Add(std::move(add.userAgent), std::move(add.request), add.method,
                              std::move(add.bodyStream), std::move(add.responseCallback),
                              std::move(add.startCallback), std::move(add.logContext),
                              std::move(add.sessionContext), add.options);
            break;
        }
        case kCloseAllConnections:
            multiplexor_->CloseAllConnections();
            break;
        case kResumeRequest: {
            const auto& resume = static_cast<const ResumeRequestTask&>(task);
            multiplexor_->Resume(resume.requestId,
                                 (resume.receiving ? Multiplexor::kResumeReceiving : 0) |
                                     (resume.sending ? Multiplexor::kResumeSending : 0));
            break;
        }
        default:
            break;
    }
}

}  // namespace ovra::communication::async_http
