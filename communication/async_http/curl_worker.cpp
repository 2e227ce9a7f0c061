#include "communication/async_http/curl_worker.h"

#include <utility>

#include "base/http/session.h"
#include "base/process/thread_name.h"
#include "base/text/encoding.h"
#include "base/text/error_log.h"
#include "base/text/exception.h"
#include "base/text/format.h"

namespace ovra::communication::async_http {

CurlWorker::AddRequestTask::AddRequestTask()
    : Task(kAddRequest),
      logContext(log::ThreadContext::Get()),
      sessionContext(Session::Context().Clone()) {}

CurlWorker::CurlWorker(std::wstring name, MultiplexorFactory factory)
    : core_(std::make_shared<Core>()), factory_(std::move(factory)) {
    core_->name = std::move(name);
}

CurlWorker::~CurlWorker() {
    if (thread_.joinable()) {
        if (thread_.get_id() == boost::this_thread::get_id()) {
            // A callback let the last handle go: the thread cannot join itself, and the
            // pass it is in still uses the multiplexor. It ends after the pass.
            core_->released = true;
            thread_.detach();
            return;
        }
        // The thread ends after its pass; the wake-up cuts that pass's wait short.
        core_->stopped.store(true);
        thread_.interrupt();
        if (core_->multiplexor) core_->multiplexor->Wakeup();
        thread_.join();
    }
    // Queued tasks go before the multiplexor, whose requests are destroyed without
    // completing.
    core_->queue.clear();
    core_->multiplexor.reset();
}

void CurlWorker::Add(std::unique_ptr<Task> task) {
    Core& core = *core_;
    Multiplexor* multiplexor;
    {
        boost::lock_guard<boost::mutex> guard(core.mutex);
        if (!core.multiplexor) {
            try {
                core.multiplexor = factory_(weak_from_this());
                thread_ = boost::thread([shared = core_] { WorkerThread(shared); });
            } catch (const Exception& e) {
                core.multiplexor.reset();
                FatalErrorMsg(
                    L"Unable to create AsyncHttpRequestProcessor due to the following error: " +
                    e.ErrorMessage());
                throw;
            } catch (...) {
                // Without its thread the worker would queue tasks nobody runs.
                core.multiplexor.reset();
                throw;
            }
        }
        core.queue.push_back(std::move(task));
        multiplexor = core.multiplexor.get();
    }
    core.idle.notify_one();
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

void CurlWorker::WorkerThread(const std::shared_ptr<Core>& core) {
    SetCurrentThreadName(Format(L"HttpProc_%1%", core->name));
    while (!core->released && !core->stopped.load()) RunPass(*core);
    // Joined by the handle's end, which drops what is left.
    if (!core->released) return;
    // The handle is gone: nobody can post any more, and nobody waits for this thread.
    core->queue.clear();
    core->multiplexor.reset();
}

void CurlWorker::RunPass(Core& core) {
    Queue batch;
    {
        boost::unique_lock<boost::mutex> lock(core.mutex);
        // One wait, not a loop: a spurious wake-up just makes an empty pass.
        if (core.queue.empty() && !core.multiplexor->HasActiveRequests()) core.idle.wait(lock);
        std::swap(core.queue, batch);
    }
    while (!batch.empty()) {
        std::unique_ptr<Task> task = std::move(batch.front());
        batch.pop_front();
        // A task that fails costs only itself: the rest of the batch runs.
        Guarded([&] { Run(core, *task); });
    }
    Guarded([&] { core.multiplexor->Perform(kPerformWaitMs); });
}

template <class F>
void CurlWorker::Guarded(F&& work) {
    try {
        work();
    } catch (const boost::thread_interrupted&) {
        throw;
    } catch (const Exception& e) {
        ErrorMsg(e.ErrorMessage());
    } catch (const std::exception& e) {
        ErrorMsg(DecodeExceptionMessage(BinaryStringView(e.what())));
    } catch (...) {
        ErrorMsg(L"Unknown exception");
    }
}

void CurlWorker::Run(Core& core, Task& task) {
    Multiplexor& multiplexor = *core.multiplexor;
    switch (task.type) {
        case kAddRequest: {
            auto& add = static_cast<AddRequestTask&>(task);
            multiplexor.Add(std::move(add.userAgent), std::move(add.request), add.method,
                            std::move(add.bodyStream), std::move(add.responseCallback),
                            std::move(add.startCallback), std::move(add.logContext),
                            std::move(add.sessionContext), add.options);
            break;
        }
        case kCloseAllConnections:
            multiplexor.CloseAllConnections();
            break;
        case kResumeRequest: {
            const auto& resume = static_cast<const ResumeRequestTask&>(task);
            multiplexor.Resume(resume.requestId,
                               (resume.receiving ? Multiplexor::kResumeReceiving : 0) |
                                   (resume.sending ? Multiplexor::kResumeSending : 0));
            break;
        }
        default:
            break;
    }
}

}  // namespace ovra::communication::async_http
