#include "libs/installer/implementation/stages/remote_version.h"

#include <future>
#include <mutex>
#include <sstream>

#include "installer/app/log_lines.h"
#include "libs/pipeline/pipeline/co_awaiter.h"

namespace ovra::zenkard {

struct VersionGetter::State {
    EventQueuer queuer;
    std::unique_ptr<IHttpRequest> request;
    // The completion may come before SendRequest has handed out the handle.
    std::promise<void> published;
    std::shared_future<void> ready = published.get_future().share();
    // Set when the getter goes (the run ended while the document loads): the transfer goes
    // on, but the queue its event would go to may be gone, so it posts nothing.
    std::mutex posting;
    bool abandoned = false;

    void OnRequestFinished(std::unique_ptr<std::istream> body) {
        ready.wait();
        const std::lock_guard<std::mutex> lock(posting);
        if (abandoned) return;
        if (!request || !request->IsFinished()) {
            ZK_LOG_ERROR(L"Get version request finished, but it's not!");
            queuer.Emit<GetVersionFailed>();
            return;
        }
        if (request->IsFailed()) {
            ZK_LOG_ERROR(L"Get version request failed! %1%", request->FailureText());
            queuer.Emit<GetVersionFailed>();
            return;
        }
        std::stringstream buffer;
        if (body) buffer << body->rdbuf();
        const std::string text = buffer.str();
        ZK_LOG_INFO(L"Get version %1%",
                    DecodeToWString(BinaryStringView(text.data(), text.size()), Encoding::UTF8));
        const std::optional<ApplicationVersion> version = ApplicationVersion::Parse(text);
        if (!version) {
            // Otherwise an update check would report "no update" for a version it never got.
            ZK_LOG_ERROR(L"Version document holds no version");
            queuer.Emit<GetVersionFailed>();
            return;
        }
        queuer.Emit<GotVersion>(*version);
    }
};

VersionGetter::VersionGetter(const EventQueuer& queuer, IHttpClient& client, const std::string& url,
                             const HttpTimeouts& limits)
    : state_(std::make_shared<State>()) {
    state_->queuer = queuer;
    HttpReqOptions options;
    options.url = url;
    options.headers = {{"Accept", "text/plain"}};
    options.timeouts = limits;
    options.onFinished = [state = state_](std::unique_ptr<std::istream> body) {
        state->OnRequestFinished(std::move(body));
    };
    try {
        state_->request = client.SendRequest(options, std::make_unique<std::stringstream>());
    } catch (...) {
        state_->published.set_value();
        throw;
    }
    state_->published.set_value();
}

VersionGetter::~VersionGetter() {
    {
        const std::lock_guard<std::mutex> lock(state_->posting);
        state_->abandoned = true;
    }
    // Outside the lock: the client's code runs without ours.
    if (state_->request) state_->request->Cancel();
}

std::optional<ApplicationVersion> GetRemoteVersion::Do(const std::string& url) {
    MultiEventCoAwaiter<GotVersion, GetVersionFailed> awaiter(context_, &AcceptEvent<GotVersion>,
                                                              &AcceptEvent<GetVersionFailed>);
    VersionGetter getter(context_.GetEventQueuer(), client_, url, limits_);
    const auto received = awaiter.Await();
    if (received.index() != 0) return std::nullopt;
    return std::get<0>(received).version;
}

}  // namespace ovra::zenkard
