// The process-wide table of native methods that loadable modules register by name and
// argument count, and the function sources that expose it to method registries.
//
//   void LoadModule(ovra::INativeFuncCaller& caller) {   // `caller` outlives the module
//       static ovra::NativeFuncRegisterer reg(L"Obj.Method", 2, caller);
//   }
//
//   #include "base/funclist/func_list.h"
//   ovra::ServiceFuncList::Instance().AddFuncSource(
//       L"native", std::make_shared<ovra::NativeFuncSourceProxy>());
//
// Each registration is wrapped in a guard: once the registration is removed (the module
// unloads), calls through callers looked up earlier fail with an error instead of running
// code that may no longer be in memory.
#pragma once

#include <cstdint>

#include "base/funclist/native_call.h"

namespace ovra {

// A native method implemented by a module; the object must outlive its registration.
class INativeFuncCaller : public IFuncCaller {
public:
    // Module-level hooks that the table passes on without looking at them: the number of
    // registrations made by the object, and whether it serves requests without a session.
    virtual uint64_t RegistrationCount() const;
    virtual bool IsSessionless() const;

protected:
    ~INativeFuncCaller() = default;
};

class NativeFuncSource : public IFuncSource {
public:
    static NativeFuncSource& Instance();

    // Registers the caller; the name's characters must stay valid while the registration
    // exists (a string literal of the module). An empty name registers nothing; a second
    // registration of the same name and count replaces the first.
    void Insert(const StringView& name, uint64_t argCount, INativeFuncCaller& caller);
    // True when a registration was removed; its guard refuses every later call.
    bool Remove(const StringView& name, uint64_t argCount);
    bool GetFuncCaller(const StringView& name, uint64_t argCount, FuncInfo& info) const override;
};

// Forwards to NativeFuncSource::Instance(), so that a registry can own a source of its own.
class NativeFuncSourceProxy : public IFuncSource {
public:
    bool GetFuncCaller(const StringView& name, uint64_t argCount, FuncInfo& info) const override;
};

// Registers a native method for its own lifetime.
class NativeFuncRegisterer {
public:
    NativeFuncRegisterer(const StringView& name, uint64_t argCount, INativeFuncCaller& caller);
    ~NativeFuncRegisterer();
    NativeFuncRegisterer(const NativeFuncRegisterer&) = delete;
    NativeFuncRegisterer& operator=(const NativeFuncRegisterer&) = delete;

private:
    StringView name_;
    uint64_t argCount_;
};

}  // namespace ovra
