/*
 * Keeps one process-wide map from method name and argument count to a guarded caller. Insert wraps
 * the module's caller in a guard, GetFuncCaller hands out copies that share this guard, and Remove
 * marks the guard before it drops the entry, so callers handed out earlier learn of the removal.
 * One shared mutex protects the map: lookups share it, changes hold it alone. A
 * NativeFuncRegisterer ties an entry to its own lifetime.
 */
#include "base/funclist/native_func_source.h"

#include <atomic>
#include <boost/thread/locks.hpp>
#include <boost/thread/shared_mutex.hpp>
#include <map>
#include <memory>

#include "base/log/log_level.h"
#include "base/log/log_record.h"
#include "base/text/error_log.h"

namespace ovra {
namespace {

// Stands between the table and a module's caller; refuses calls once the module's
// registration is gone.
class FuncCallerGuard final : public INativeFuncCaller {
public:
    FuncCallerGuard(const StringView& name, INativeFuncCaller& caller)
        : name_(name.to_string()), caller_(caller) {}

    void MarkUnloaded() { unloaded_.exchange(true); }

    std::unique_ptr<ISerializer> CreateSerializer(IResponseHandler* handler) override {
        // The check comes before caller_ is touched, because the code behind the reference may
        // have left memory with its module.
        CheckLoaded();
        return caller_.CreateSerializer(handler);
    }
    void CallImpl(IContext& context, const ArrayView<detail::IParam*>& params,
                  detail::IParam* result) override {
        CheckLoaded();
        caller_.CallImpl(context, params, result);
    }
    void _VtblAnchor() const override {}
    // These two skip CheckLoaded, so they still answer after removal and need the module's caller
    // object to exist then.
    uint64_t RegistrationCount() const override { return caller_.RegistrationCount(); }
    bool IsSessionless() const override { return caller_.IsSessionless(); }

private:
    void CheckLoaded() const {
        if (!unloaded_.load()) return;
        detail::ThrowInternalErrorFormat(
            L"Работа с методом %1% невозможна, так как модуль, содержащий его реализацию, был "
            L"выгружен из памяти процесса",
            name_);
    }

    // Atomic because Remove sets it on one thread while holders of the guard read it on others
    // without the table's mutex. Nothing sets it back to false.
    std::atomic<bool> unloaded_{false};
    // An own copy: the guard can outlive the module's text, and the error message still needs the
    // name.
    std::wstring name_;
    INativeFuncCaller& caller_;
};

struct Key {
    StringView name;
    uint64_t argCount;
};

// Orders by name first and by count within a name, so (A, 2) comes before (A, 3), and both before
// (B, 1).
struct KeyLess {
    bool operator()(const Key& a, const Key& b) const {
        const int c = a.name.compare_to(b.name);
        return c != 0 ? c < 0 : a.argCount < b.argCount;
    }
};

struct FuncTable {
    boost::shared_mutex mutex;
    std::map<Key, IFuncSource::FuncInfo, KeyLess> methods;
};

FuncTable& TheFuncTable() {
    // Built on first use, so static registerers work in whatever order they are constructed. A
    // static registerer's constructor reaches the table first, which also makes the table outlive
    // it at exit.
    static FuncTable table;
    return table;
}

}  // namespace

uint64_t INativeFuncCaller::RegistrationCount() const { return 1; }
bool INativeFuncCaller::IsSessionless() const { return false; }

NativeFuncSource& NativeFuncSource::Instance() {
    static NativeFuncSource instance;
    return instance;
}

void NativeFuncSource::Insert(const StringView& name, uint64_t argCount,
                              INativeFuncCaller& caller) {
    FuncTable& table = TheFuncTable();
    boost::unique_lock<boost::shared_mutex> lock(table.mutex);
    if (name.empty()) return;
    const Key key{name, argCount};
    // The message is built only for a key already present and when both level checks pass, so an
    // ordinary registration formats nothing.
    if (table.methods.count(key) != 0 && log::Level() >= logging::Extended &&
        log::LogRecord::CheckLevel(logging::Extended)) {
        log::Submit(log::LogRecord::Concatenate(logging::Extended, L"A function ", name, L" with ",
                                                static_cast<unsigned long>(argCount),
                                                L" arguments was overloaded"));
    }
    IFuncSource::FuncInfo info;
    info.caller = std::make_shared<FuncCallerGuard>(name, caller);
    info.name = name.to_string();
    // The key views the registering module's text; keep the view of the newest one.
    table.methods.erase(key);
    // emplace leaves an existing element as it is, so without the erase a second registration
    // would have no effect.
    table.methods.emplace(key, std::move(info));
}

bool NativeFuncSource::Remove(const StringView& name, uint64_t argCount) {
    FuncTable& table = TheFuncTable();
    boost::unique_lock<boost::shared_mutex> lock(table.mutex);
    if (name.empty()) return false;
    auto it = table.methods.find(Key{name, argCount});
    if (it == table.methods.end()) return false;
    std::shared_ptr<IFuncCaller> guard = it->second.caller;
    // The cast holds because Insert alone fills the table and stores nothing but guards. Marking
    // under the exclusive lock means that a lookup either got the guard earlier or finds no entry.
    static_cast<FuncCallerGuard&>(*guard).MarkUnloaded();
    table.methods.erase(it);
    return true;
}

bool NativeFuncSource::GetFuncCaller(const StringView& name, uint64_t argCount,
                                     FuncInfo& info) const {
    FuncTable& table = TheFuncTable();
    boost::shared_lock<boost::shared_mutex> lock(table.mutex);
    if (name.empty()) return false;
    auto it = table.methods.find(Key{name, argCount});
    if (it == table.methods.end()) return false;
    // The copy shares the guard with the table. On the false paths above, info keeps what the
    // caller had in it.
    info = it->second;
    return true;
}

bool NativeFuncSourceProxy::GetFuncCaller(const StringView& name, uint64_t argCount,
                                          FuncInfo& info) const {
    return NativeFuncSource::Instance().GetFuncCaller(name, argCount, info);
}

NativeFuncRegisterer::NativeFuncRegisterer(const StringView& name, uint64_t argCount,
                                           INativeFuncCaller& caller)
    : name_(name), argCount_(argCount) {
    NativeFuncSource::Instance().Insert(name, argCount, caller);
}

NativeFuncRegisterer::~NativeFuncRegisterer() {
    try {
        NativeFuncSource::Instance().Remove(name_, argCount_);
    } catch (...) {
        // Unregistration at unload must not end the process.
    }
}

}  // namespace ovra
