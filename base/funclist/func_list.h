// ovra::FuncList, the registry through which methods are called by name and argument count.
// Named function sources resolve a method to a caller; named caller sources add per-method
// triggers and handlers; resolved methods stay in a 2000-entry least-recently-used cache.
//
//   #include "base/funclist/native_func_source.h"
//   ovra::FuncList& registry = ovra::ServiceFuncList::Instance();
//   registry.AddFuncSource(L"native", std::make_shared<ovra::NativeFuncSourceProxy>());
//
//   using ovra::IContext, ovra::IObjectReader, ovra::IResponseHandler;
//   void Serve(IResponseHandler& handler, const IObjectReader& arguments, IContext& context) {
//       ovra::ServiceFuncList::Instance().CallFunc(handler, L"Obj.Method", arguments, context);
//   }
//
// Registration takes an exclusive lock; calls resolve a method under a shared lock only when
// it is not cached. Global triggers and handlers are read without a lock: change them
// before calls start.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/funclist/caller_storage.h"
#include "base/funclist/entry_cache.h"
#include "base/funclist/native_call.h"
#include "base/text/exception.h"
#include "base/text/scope_guard.h"
#include "base/text/string_view.h"

namespace ovra {

// A resolved method; immutable, shared by the cache and every running call.
struct FuncListEntry {
    std::shared_ptr<IFuncCaller> caller;
    CallerStorage before;
    CallerStorage after;
    // The name the source reported; it may differ from the requested one.
    std::wstring name;
    uint64_t argCount = 0;
    MethodTransaction transaction{};
    bool confidential = false;
    bool transactionFlag = false;
};

// The method in which an error of a nested call arose, and the error's message.
struct ErrorSourceFuncInfo {
    std::wstring method;
    std::wstring message;
};
struct ErrorSourceFuncTag {};
using ErrorSourceFuncItem = ErrorInfo<ErrorSourceFuncTag, ErrorSourceFuncInfo>;

// Inside a catch block: the ErrorSourceFuncInfo of the exception being handled, or null.
const ErrorSourceFuncInfo* TryGetErrorSourceFunc();

class FuncList {
public:
    using FuncListEntry = ::ovra::FuncListEntry;
    using EntryCache = detail::FuncEntryCache;
    struct Data;

    class MethodNotFoundException : public Exception {
        OVRA_EXCEPTION_CLASS(MethodNotFoundException, Exception)
    };

    // Empty maps, cache capacity 2000; sets the calling context's invoke depth to 0.
    FuncList();
    FuncList(const FuncList&) = delete;
    FuncList& operator=(const FuncList&) = delete;
    virtual ~FuncList();

    Data& GetData() { return *data_; }

    // A name already present keeps its old source. Cached methods are not affected.
    void AddFuncSource(const std::wstring& name, std::shared_ptr<IFuncSource> source);
    // Erases the source and clears the cache; an unknown name changes nothing.
    void RemoveFuncSource(const std::wstring& name);
    void AddCallerSource(const std::wstring& name, std::shared_ptr<ICallerSource> source);
    void RemoveCallerSource(const std::wstring& name);
    void AddBeforeTrigger(int key, std::shared_ptr<ITrigger> trigger);
    void AddAfterTrigger(int key, std::shared_ptr<ITrigger> trigger);
    // Removes global triggers and handlers of that name, after side first.
    void RemoveTrigger(const std::wstring& name);
    void RemoveAllTriggers();
    // Clears the cache, the global callers and both source maps.
    void Clear();
    // Clears the cache only.
    void ClearCallers();

    // The resolved method, or null when no source knows it.
    std::shared_ptr<const FuncListEntry> TryGetFuncInfo(const StringView& name,
                                                        uint64_t argCount) const;
    // As TryGetFuncInfo; throws MethodNotFoundException for an unknown method.
    std::shared_ptr<const FuncListEntry> GetFuncInfo(const StringView& name,
                                                     uint64_t argCount) const;
    std::shared_ptr<IFuncCaller> FindCaller(const std::wstring& name, uint64_t argCount) const;
    // Whether the method is cached or a source knows it; caches nothing.
    bool CheckFuncInfo(const StringView& name, uint64_t argCount) const;
    bool Check(const StringView& name, uint64_t argCount) const;
    bool IsMethodConfidential(const StringView& name, uint64_t argCount) const;

    // Calls the method with as many arguments as the reader has children; throws
    // MethodNotFoundException when it is unknown.
    void CallFunc(IResponseHandler& handler, const std::wstring& name, const IObjectReader& params,
                  IContext& context);
    // False, without a call, when the method is unknown.
    bool CallFuncIfExists(IResponseHandler& handler, const std::wstring& name,
                          const IObjectReader& params, IContext& context);
    void CallFuncImpl(IResponseHandler& handler, const std::wstring& name,
                      const IObjectReader& params, IContext& context,
                      const std::shared_ptr<const FuncListEntry>& entry);
    // A native call with typed parameters, logged with "[m][start]" and "[m][finish]".
    void Invoke(const std::wstring& name, IContext& context, detail::IParam* result,
                const ArrayView<detail::IParam*>& params);

    // The calling context's parameters-logging flag; true unless disabled.
    static bool IsParametersLoggingEnabled();
    // Disables parameter logging until the returned guard ends; nested guards restore.
    static RAIIAction<ExecuteAlwaysPolicy> ScopedDisableParametersLogging();

    bool IsFirstInvokeNeedGlobalTriggers() const;
    void SetFirstInvokeNeedGlobalTriggers(bool value);

    // Both throw MethodNotFoundException ("Empty method name specified" or "The method
    // <name>/<count> is not found or accessible."); the first logs and adds the user message.
    [[noreturn]] static void ThrowNotFoundException(const StringView& name, uint64_t argCount);
    [[noreturn]] static void ThrowMethodNotFoundException(const StringView& name,
                                                          uint64_t argCount);

private:
    template <class Operation>
    void ExecuteCall(bool globalTriggers, const FuncListEntry& entry, IContext& context,
                     Operation&& operation, const ArrayView<detail::IParam*>& params,
                     detail::IParam* result);
    // Builds the entry from the sources and caches it; null when no source knows the
    // method. The caller holds the sources lock and has missed the cache.
    std::shared_ptr<const FuncListEntry> Resolve(const StringView& name, uint64_t argCount) const;
    // Whether a source provides the method; the caller holds the sources lock.
    bool SourcesKnow(const StringView& name, uint64_t argCount) const;

    std::unique_ptr<Data> data_;
};

// The process-wide registry.
class ServiceFuncList : public FuncList {
public:
    static ServiceFuncList& Instance();
};

}  // namespace ovra
