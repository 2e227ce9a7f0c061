/*
 * Keeps the registry of methods and turns a name with an argument count into a shared entry that
 * holds the caller and its before and after callers. A lookup tries the cache first and on a miss
 * asks the sources under the shared lock, then stores what it built. Changes to the sources take
 * the exclusive lock, and removals also clear the cache, because entries hold objects obtained
 * from the sources. The rest covers the per-context switch for parameter logging and the errors
 * for unknown methods.
 */
#include "base/funclist/func_list.h"

#include <boost/thread/locks.hpp>
#include <exception>

#include "base/funclist/func_list_data.h"
#include "base/http/session.h"
#include "base/text/context_specific_storage.h"
#include "base/text/error_log.h"
#include "base/text/format.h"
#include "base/text/translation.h"

namespace ovra {
namespace {

// Absent means enabled.
ContextSpecificPtr<bool> parametersLoggingKey;

using SharedLock = boost::shared_lock<boost::shared_mutex>;
using ExclusiveLock = boost::unique_lock<boost::shared_mutex>;

std::wstring NotFoundText(const StringView& name, uint64_t argCount) {
    if (name.empty()) return L"Empty method name specified";
    return Format(L"The method %1%/%2% is not found or accessible.", name,
                  static_cast<unsigned long>(argCount));
}

}  // namespace

// Rethrows the current exception to learn its type, since std::exception_ptr gives no direct
// access to it. The result points to data attached to that exception, so it must not be kept after
// the catch block ends.
const ErrorSourceFuncInfo* TryGetErrorSourceFunc() {
    // A bare throw with no exception in flight would end the process through std::terminate.
    if (!std::current_exception()) return nullptr;
    try {
        throw;
    } catch (const Exception& e) {
        const auto* item = e.GetErrorInfo<ErrorSourceFuncItem>();
        return item ? &item->value() : nullptr;
    } catch (...) {
        return nullptr;
    }
}

FuncList::FuncList() : data_(std::make_unique<Data>()) { SetCurrentInvokeDepth(0); }

// Defined here because std::unique_ptr needs the complete Data type to delete it, and the header
// only declares that type.
FuncList::~FuncList() = default;

void FuncList::AddFuncSource(const std::wstring& name, std::shared_ptr<IFuncSource> source) {
    ExclusiveLock lock(data_->sourcesMutex);
    data_->funcSources.emplace(name, std::move(source));
}

void FuncList::RemoveFuncSource(const std::wstring& name) {
    ExclusiveLock lock(data_->sourcesMutex);
    // Resolve inserts into the cache while its caller holds the shared lock. Clearing under the
    // exclusive lock therefore leaves no moment in which an entry from the removed source could
    // still be added.
    if (data_->funcSources.erase(name) != 0) data_->entryCache.Clear();
}

// Methods already cached keep their old set of callers until the cache is cleared or their entry
// is evicted.
void FuncList::AddCallerSource(const std::wstring& name, std::shared_ptr<ICallerSource> source) {
    ExclusiveLock lock(data_->sourcesMutex);
    data_->callerSources.emplace(name, std::move(source));
}

void FuncList::RemoveCallerSource(const std::wstring& name) {
    ExclusiveLock lock(data_->sourcesMutex);
    if (data_->callerSources.erase(name) != 0) data_->entryCache.Clear();
}

// The cache can stay as it is: global triggers are kept beside the entries and are not copied into
// them.
void FuncList::AddBeforeTrigger(int key, std::shared_ptr<ITrigger> trigger) {
    ExclusiveLock lock(data_->sourcesMutex);
    data_->globalBefore.AddTrigger(key, std::move(trigger));
}

void FuncList::AddAfterTrigger(int key, std::shared_ptr<ITrigger> trigger) {
    ExclusiveLock lock(data_->sourcesMutex);
    data_->globalAfter.AddTrigger(key, std::move(trigger));
}

void FuncList::RemoveTrigger(const std::wstring& name) {
    ExclusiveLock lock(data_->sourcesMutex);
    data_->globalAfter.RemoveTrigger(name);
    data_->globalAfter.RemoveHandler(name);
    data_->globalBefore.RemoveTrigger(name);
    data_->globalBefore.RemoveHandler(name);
}

void FuncList::RemoveAllTriggers() {
    ExclusiveLock lock(data_->sourcesMutex);
    data_->globalAfter.Clear();
    data_->globalBefore.Clear();
}

void FuncList::Clear() {
    ExclusiveLock lock(data_->sourcesMutex);
    data_->entryCache.Clear();
    data_->globalBefore.Clear();
    data_->globalAfter.Clear();
    data_->funcSources.clear();
    data_->callerSources.clear();
}

void FuncList::ClearCallers() {
    ExclusiveLock lock(data_->sourcesMutex);
    data_->entryCache.Clear();
}

std::shared_ptr<const FuncListEntry> FuncList::Resolve(const StringView& name,
                                                       uint64_t argCount) const {
    IFuncSource::FuncInfo info;
    bool found = false;
    // The map is ordered by source name, so the first name in that order wins, whatever the order
    // of registration: "a" is asked before "b" even if it was added later.
    for (const auto& [sourceName, source] : data_->funcSources) {
        if (source->GetFuncCaller(name, argCount, info)) {
            found = true;
            break;
        }
    }
    // A failed lookup is not cached, so an unknown method asks every source again each time.
    if (!found) return nullptr;
    auto entry = std::make_shared<FuncListEntry>();
    entry->caller = std::move(info.caller);
    entry->name = std::move(info.name);
    entry->argCount = argCount;
    entry->transaction = info.transaction;
    entry->confidential = info.confidential;
    entry->transactionFlag = info.transactionFlag;
    // Caller sources are asked by the requested name, not by the one the function source reported.
    // An alias can thus have callers of its own.
    const std::wstring requested = name.to_string();
    for (const auto& [sourceName, source] : data_->callerSources) {
        const int count = static_cast<int>(argCount);
        entry->before += source->GetBeforeCallers(requested, count);
        entry->after += source->GetAfterCallers(requested, count);
        // Callers meant for both sides are appended to each, after the source's one-sided callers.
        const CallerStorage both = source->GetBeforeAndAfterCallers(requested, count);
        entry->before += both;
        entry->after += both;
    }
    std::shared_ptr<const FuncListEntry> result = std::move(entry);
    // The key is the requested name and count, so an alias and its real method take separate
    // entries.
    data_->entryCache.Insert(name, argCount, result);
    return result;
}

// The shared pointer keeps an entry alive for a running call even when the cache drops it. Two
// threads that miss together may both resolve the method, and each then gets a usable entry.
std::shared_ptr<const FuncListEntry> FuncList::TryGetFuncInfo(const StringView& name,
                                                              uint64_t argCount) const {
    if (auto cached = data_->entryCache.Find(name, argCount)) return cached;
    // Sources may be added or removed while calls run: a miss reads them under the lock.
    SharedLock lock(data_->sourcesMutex);
    return Resolve(name, argCount);
}

std::shared_ptr<const FuncListEntry> FuncList::GetFuncInfo(const StringView& name,
                                                           uint64_t argCount) const {
    auto entry = TryGetFuncInfo(name, argCount);
    if (!entry) ThrowNotFoundException(name, argCount);
    return entry;
}

std::shared_ptr<IFuncCaller> FuncList::FindCaller(const std::wstring& name,
                                                  uint64_t argCount) const {
    const StringView view(name.data(), name.size());
    SharedLock lock(data_->sourcesMutex);
    auto entry = data_->entryCache.Find(view, argCount);
    // Resolve is called directly because TryGetFuncInfo would take the shared lock a second time
    // on this thread, which can deadlock when a writer is waiting in between.
    if (!entry) entry = Resolve(view, argCount);
    if (!entry) ThrowNotFoundException(view, argCount);
    return entry->caller;
}

bool FuncList::SourcesKnow(const StringView& name, uint64_t argCount) const {
    for (const auto& [sourceName, source] : data_->funcSources) {
        IFuncSource::FuncInfo info;
        if (source->GetFuncCaller(name, argCount, info)) return true;
    }
    return false;
}

bool FuncList::CheckFuncInfo(const StringView& name, uint64_t argCount) const {
    if (data_->entryCache.Find(name, argCount)) return true;
    SharedLock lock(data_->sourcesMutex);
    return SourcesKnow(name, argCount);
}

// Unlike CheckFuncInfo, this holds the lock across both steps, so no source can be removed between
// the cache lookup and the search.
bool FuncList::Check(const StringView& name, uint64_t argCount) const {
    SharedLock lock(data_->sourcesMutex);
    return data_->entryCache.Find(name, argCount) || SourcesKnow(name, argCount);
}

// An unknown method counts as not confidential. A known one is resolved and cached as a side
// effect.
bool FuncList::IsMethodConfidential(const StringView& name, uint64_t argCount) const {
    auto entry = TryGetFuncInfo(name, argCount);
    return entry && entry->confidential;
}

bool FuncList::IsParametersLoggingEnabled() {
    const bool* flag = parametersLoggingKey.get();
    return !flag || *flag;
}

RAIIAction<ExecuteAlwaysPolicy> FuncList::ScopedDisableParametersLogging() {
    if (!parametersLoggingKey.get()) parametersLoggingKey.reset(new bool(true));
    bool& flag = parametersLoggingKey.GetOrCreate();
    const bool previous = flag;
    flag = false;
    // Each guard restores the value it found. With two nested guards the outer saves true and the
    // inner saves false, so logging stays off when the inner ends and returns when the outer does.
    // The flag is looked up again at that point, and nothing happens if the context no longer has
    // one.
    return CreateScopeExitAction([previous] {
        if (bool* current = parametersLoggingKey.get()) *current = previous;
    });
}

bool FuncList::IsFirstInvokeNeedGlobalTriggers() const {
    return data_->firstInvokeNeedGlobalTriggers;
}

void FuncList::SetFirstInvokeNeedGlobalTriggers(bool value) {
    data_->firstInvokeNeedGlobalTriggers = value;
}

void FuncList::ThrowNotFoundException(const StringView& name, uint64_t argCount) {
    const std::wstring text = NotFoundText(name, argCount);
    // The detailed text goes to the log and into the exception's own message, while the user
    // message is the general server error.
    WriteErrorMsgToLog(StringView(text.data(), text.size()), StringView(), false);
    throw MethodNotFoundException(
        -1, text,
        rk(StringView(INTERNAL_SERVER_ERROR_MSG.data(), INTERNAL_SERVER_ERROR_MSG.size())));
}

void FuncList::ThrowMethodNotFoundException(const StringView& name, uint64_t argCount) {
    throw MethodNotFoundException(NotFoundText(name, argCount));
}

ServiceFuncList& ServiceFuncList::Instance() {
    // Never destroyed: calls may still arrive while static objects go away at exit.
    static ServiceFuncList* instance = new ServiceFuncList();
    return *instance;
}

}  // namespace ovra
