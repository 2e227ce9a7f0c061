// The two call paths of the registry: CallFuncImpl (arguments decoded from an object tree,
// run under the execution logic) and Invoke (typed parameters, logged).
#include <memory>

#include "base/funclist/exec_logic.h"
#include "base/funclist/func_list.h"
#include "base/funclist/func_list_data.h"
#include "base/funclist/invoke_log.h"
#include "base/funclist/param.h"
#include "base/funclist/trigger_logger.h"
#include "base/http/method_transaction.h"
#include "base/http/session.h"
#include "base/http/statistics.h"
#include "base/log/log_level.h"
#include "base/log/log_record.h"
#include "base/serialization/object_reader.h"
#include "base/text/confidential_scope.h"

namespace ovra {
namespace {

// Counts one call in the context's invoke depth for its lifetime.
class DepthScope {
public:
    DepthScope() : previous_(CurrentInvokeDepth()) { SetCurrentInvokeDepth(previous_ + 1); }
    // Puts back the saved depth instead of subtracting one, so the count is right again after an
    // exception too.
    ~DepthScope() {
        try {
            SetCurrentInvokeDepth(previous_);
        } catch (...) {
            // Only when the context storage is gone at exit.
        }
    }
    DepthScope(const DepthScope&) = delete;
    DepthScope& operator=(const DepthScope&) = delete;
    std::size_t Depth() const { return previous_ + 1; }

private:
    std::size_t previous_;
};

// Records in the exception the nested method in which it arose; the innermost one wins.
void TagErrorSource(Exception& e) {
    // At depth 1 the failing method is the one the caller asked for, so there is nothing nested to
    // name.
    if (Session::InvokeDepth() < 2 || !Session::CurrentFrameExists()) return;
    const std::wstring& method = Session::CurrentFrame().MethodName();
    if (method == Session::TaskMethodName()) return;
    // The exception passes the innermost ExecuteCall first. If Outer calls Middle and Middle calls
    // Inner, a failure in Inner is tagged at depth 3, and the two outer levels find the tag and
    // leave it alone.
    if (e.GetErrorInfo<ErrorSourceFuncItem>()) return;
    e.AttachErrorInfo(
        std::make_shared<ErrorSourceFuncItem>(ErrorSourceFuncInfo{method, e.ErrorMessage()}));
}

// One reason is enough: the method's own mark, the context's logging switch or an active
// ConfidentialScope.
bool ParametersHidden(const FuncListEntry& entry) {
    return entry.confidential || !FuncList::IsParametersLoggingEnabled() ||
           ConfidentialScope::IsActive();
}

// Submits the "[m][finish]" record when the call ends, however it ends.
class FinishRecord {
public:
    // Starts unarmed, so a call without a start record writes no finish record either.
    FinishRecord() = default;
    FinishRecord(std::wstring label, const log::LogTimestamp& start)
        : label_(std::move(label)), start_(start), armed_(true) {}
    FinishRecord(const FinishRecord&) = delete;
    FinishRecord& operator=(const FinishRecord&) = delete;
    FinishRecord& operator=(FinishRecord&& other) noexcept {
        label_ = std::move(other.label_);
        start_ = other.start_;
        armed_ = other.armed_;
        // The source is usually a temporary that is destroyed right after the assignment. Left
        // armed, it would submit a finish record at once.
        other.armed_ = false;
        return *this;
    }
    ~FinishRecord() {
        if (!armed_) return;
        auto record = log::LogRecord::Concatenate(logging::Minimal, L"[m][finish]", label_);
        record.SetExecPeriodFromStart(start_);
        record.SetLogRecordType(21);
        log::Submit(std::move(record));
    }

private:
    std::wstring label_;
    log::LogTimestamp start_{};
    bool armed_ = false;
};

}  // namespace

// Runs one attempt in a fixed order: global before triggers, the method's before triggers, its
// before handlers, the operation, then the after side. A before caller that returns false ends the
// attempt without an error, and neither the operation nor the after callers run.
template <class Operation>
void FuncList::ExecuteCall(bool globalTriggers, const FuncListEntry& entry, IContext& context,
                           Operation&& operation, const ArrayView<detail::IParam*>& params,
                           detail::IParam* result) {
    TriggerLogger logger(entry.name);
    DepthScope depth;
    // The scope above has already counted this call, so the outermost one has depth 1.
    const bool global = globalTriggers && depth.Depth() == 1;
    try {
        // Created inside the try block, so on an exception it is destroyed during unwinding,
        // before the catch block tags the error.
        HandlerInvokationContext invocation;
        if (global && !data_->globalBefore.CallTriggers(context, invocation, logger)) return;
        if (!entry.before.CallTriggers(context, invocation, logger)) return;
        detail::IParam* res = result;
        if (!entry.before.CallHandlers(context, params, res, invocation, entry.name, logger))
            return;
        std::unique_ptr<IMethodTransaction> transaction;
        // A transaction is opened only when the entry asks for one and a creator is registered.
        // Otherwise the method runs without it.
        if (static_cast<int32_t>(entry.transaction) != 0) {
            if (auto* creator =
                    Factory::CurrentObject<MethodTransactionCreator>(MethodTransactionFactory()))
                transaction =
                    creator->RunTransaction(entry.name, entry.transaction, entry.transactionFlag);
        }
        // When the operation throws or returns false, the transaction is destroyed without Commit.
        if (!operation(depth.Depth())) return;
        if (transaction) {
            // The transaction is committed and ended before the after callers run, so an exception
            // from one of them can no longer undo the method's work.
            transaction->Commit();
            transaction.reset();
        }
        // Lets a handler registered on both sides tell them apart: the stage is 0 before the
        // method and 1 after it.
        invocation.stage = 1;
        entry.after.CallHandlers(context, params, res, invocation, entry.name, logger);
        entry.after.CallTriggers(context, invocation, logger);
        if (global) data_->globalAfter.CallTriggers(context, invocation, logger);
    } catch (Exception& e) {
        TagErrorSource(e);
        throw;
    }
}

void FuncList::CallFunc(IResponseHandler& handler, const std::wstring& name,
                        const IObjectReader& params, IContext& context) {
    // The number of child items serves as the argument count and so selects the overload.
    const uint64_t count = params.NumberOfChildItems();
    const StringView view(name.data(), name.size());
    auto entry = TryGetFuncInfo(view, count);
    if (!entry) ThrowNotFoundException(view, count);
    CallFuncImpl(handler, name, params, context, entry);
}

bool FuncList::CallFuncIfExists(IResponseHandler& handler, const std::wstring& name,
                                const IObjectReader& params, IContext& context) {
    auto entry = TryGetFuncInfo(StringView(name.data(), name.size()), params.NumberOfChildItems());
    if (!entry) return false;
    CallFuncImpl(handler, name, params, context, entry);
    return true;
}

// Repeats the whole attempt, before callers included, for as long as the execution logic requests
// a retry. The result is serialized once, after the last attempt.
void FuncList::CallFuncImpl(IResponseHandler& handler, const std::wstring& name,
                            const IObjectReader& params, IContext& context,
                            const std::shared_ptr<const FuncListEntry>& entry) {
    FramePusher frame(context, name, entry->argCount, params.ProtocolVersion());
    const BasicFuncLisRetryLogic* logic =
        Factory::CurrentObject<BasicFuncLisRetryLogic>(GetFuncListExecLogicFactory());
    std::unique_ptr<IFuncCaller::ISerializer> serializer;
    BasicFuncLisRetryLogic::Functor functor;
    do {
        // Each attempt decodes the arguments again, because the method may have changed them
        // during the previous one. The old serializer is destroyed before its successor is
        // created.
        serializer.reset();
        serializer = entry->caller->CreateSerializer(&handler);
        const ArrayView<detail::IParam*> arguments = serializer->Parameters(params);
        detail::IParam* result = serializer->Result();
        // Rebuilding the functor clears the retry request, so an attempt stopped by a before
        // caller also ends the loop. The functor points to this iteration's arguments and must not
        // be run after it.
        functor = BasicFuncLisRetryLogic::Functor{result, &arguments, &context, entry->caller.get(),
                                                  false};
        ExecuteCall(
            true, *entry, context,
            [&](std::size_t depth) {
                // Written once per attempt and only for an outermost call that reached its method.
                // A vetoed call has no enter record.
                if (depth == 1 && log::IsEnabled()) {
                    auto record = log::LogRecord::Create(logging::Minimal, L"[f][enter]");
                    record.SetLogRecordType(7);
                    log::Submit(std::move(record));
                    const log::LogTimestamp now = log::LogTimestamp::Now();
                    stats::AddUnit(stats::StatisticUnit(3, now, 1));
                }
                if (logic)
                    logic->Execute(functor);
                else
                    functor();
                // A retried attempt skips its after callers.
                return !functor.retryRequested;
            },
            arguments, result);
    } while (functor.retryRequested);
    // Reached after a veto and for nested calls as well, but not when an exception leaves the
    // loop.
    if (log::IsEnabled()) {
        auto record = log::LogRecord::Create(logging::Minimal, L"[f][leave]");
        record.SetLogRecordType(52);
        log::Submit(std::move(record));
    }
    // After a veto this still runs, so the client gets an answer with the result's initial value.
    serializer->SerializeResult();
    serializer.reset();
}

// Unlike CallFuncImpl, this path has no serializer, execution logic or retry: the caller supplies
// typed parameters and the method runs once.
void FuncList::Invoke(const std::wstring& name, IContext& context, detail::IParam* result,
                      const ArrayView<detail::IParam*>& params) {
    const StringView view(name.data(), name.size());
    auto entry = TryGetFuncInfo(view, params.size());
    if (!entry) ThrowNotFoundException(view, params.size());
    FramePusher frame(context, name, params.size());
    // Declared after the frame and therefore destroyed before it, so the finish record is
    // submitted while this method's frame is still in place, also when the call throws.
    FinishRecord finish;
    if (log::Level() > logging::Off) {
        std::wstring text;
        if (!params.empty())
            text = ParametersHidden(*entry) ? L"Parameters are hidden (confidential data)"
                                            : detail::RenderInvokeParameters(params);
        std::wstring label = detail::InvokeLabel(view, entry->name, params.size());
        auto start =
            text.empty()
                ? log::LogRecord::Concatenate(logging::Minimal, L"[m][start]", label)
                : log::LogRecord::Format(logging::Minimal, L"[m][start]%1%(%2%)", label, text);
        if (start) {
            start.SetLogRecordType(20);
            // The time must be read before the record is moved into Submit. The finish record
            // measures the duration from it.
            const log::LogTimestamp stamp = start.Timestamp();
            log::Submit(std::move(start));
            finish = FinishRecord(std::move(label), stamp);
        }
    }
    ExecuteCall(
        data_->firstInvokeNeedGlobalTriggers, *entry, context,
        [&](std::size_t) {
            entry->caller->CallImpl(context, params, result);
            return true;
        },
        params, result);
}

}  // namespace ovra
