/*
 * Fetches the schema document over HTTP and turns the transfer's callback into a call that
 * suspends a stage coroutine. GetSchema::Do sets up an awaiter and a SchemaGetter, whose
 * completion handler parses the body and emits a success or failure event for that awaiter. Getter
 * and handler share one State through a shared_ptr, so a late completion still finds the mutex,
 * the flag and the request handle.
 */
#include "libs/installer/implementation/stages/remote_schema.h"

#include <exception>
#include <future>
#include <mutex>
#include <sstream>

#include "base/text/private_data_masking.h"
#include "installer/app/log_lines.h"
#include "libs/installer/implementation/stages/schema_json.h"
#include "libs/pipeline/pipeline/co_awaiter.h"

namespace ovra::zenkard {

namespace {

std::wstring FromUtf8(const std::string& text) {
    return DecodeToWString(BinaryStringView(text.data(), text.size()), Encoding::UTF8);
}

}  // namespace

struct SchemaGetter::State {
    EventQueuer queuer;
    // Written once, before `published` is set, and read by the handler only after `ready`; that
    // order, not the mutex, makes the handle visible to the transfer thread.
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
        // Held through parsing and Emit: the destructor takes the same lock, so the getter cannot
        // go while an event is being posted.
        const std::lock_guard<std::mutex> lock(posting);
        if (abandoned) return;
        if (!request || !request->IsFinished()) {
            ZK_LOG_ERROR(L"Get request finished but it is not!");
            queuer.Emit<GetSchemaFailedEvent>();
            return;
        }
        if (request->IsFailed()) {
            ZK_LOG_ERROR(L"Get schema request failed! %1%", request->FailureText());
            queuer.Emit<GetSchemaFailedEvent>();
            return;
        }
        std::stringstream buffer;
        if (body) buffer << body->rdbuf();
        const std::string text = buffer.str();
        // A package's name may carry a signed address's query.
        ZK_LOG_INFO(L"Get schema request finished %1%", HideUrlSecretsInText(FromUtf8(text)));
        try {
            // An empty result is a document that parsed but gives no usable schema; malformed JSON
            // throws and lands in the catch below. Both must emit the failure event, or the
            // waiting stage would not resume.
            if (std::optional<Schema> schema = SchemaFromJson(text)) {
                queuer.Emit<GetSchemaEvent>(std::move(*schema));
            } else {
                queuer.Emit<GetSchemaFailedEvent>();
            }
        } catch (const std::exception& e) {
            ZK_LOG_ERROR(L"Get error while working with json %1%", e);
            queuer.Emit<GetSchemaFailedEvent>();
        }
    }
};

SchemaGetter::SchemaGetter(const EventQueuer& queuer, IHttpClient& client, const std::string& url,
                           const HttpTimeouts& limits)
    : state_(std::make_shared<State>()) {
    state_->queuer = queuer;
    HttpReqOptions options;
    options.url = url;
    options.headers = {{"Accept", "application/json"}};
    options.timeouts = limits;
    options.onFinished = [state = state_](std::unique_ptr<std::istream> body) {
        state->OnRequestFinished(std::move(body));
    };
    try {
        state_->request = client.SendRequest(options, std::make_unique<std::stringstream>());
    } catch (...) {
        // A completion already blocked on `ready` holds the State, and with it the promise, so the
        // promise would never be broken by destruction; without this call that thread would wait
        // for good.
        state_->published.set_value();
        throw;
    }
    state_->published.set_value();
}

SchemaGetter::~SchemaGetter() {
    {
        const std::lock_guard<std::mutex> lock(state_->posting);
        state_->abandoned = true;
    }
    // Outside the lock: the client's code runs without ours.
    if (state_->request) state_->request->Cancel();
}

std::optional<Schema> GetSchema::Do(const std::string& url) {
    // Made before the request goes out, because the answer may be posted before SchemaGetter's
    // constructor returns. The getter, declared later, is destroyed first.
    MultiEventCoAwaiter<GetSchemaEvent, GetSchemaFailedEvent> awaiter(
        context_, &AcceptEvent<GetSchemaEvent>, &AcceptEvent<GetSchemaFailedEvent>);
    SchemaGetter getter(context_.GetEventQueuer(), client_, url, limits_);
    const auto received = awaiter.Await();
    // Index 0 is GetSchemaEvent, the awaiter's first type; the other event carries no data.
    if (received.index() != 0) return std::nullopt;
    const Schema& schema = std::get<0>(received).schema;
    ZK_LOG_DEBUG(L"GetSchema => target=%1%", static_cast<int>(schema.target));
    for (const SchemaFile& file : schema.files) {
        ZK_LOG_DEBUG(L"GetSchema: %1% => %2%", HideUrlSecrets(FromUtf8(file.download_name)),
                     FromUtf8(file.executable_name));
    }
    return schema;
}

}  // namespace ovra::zenkard
