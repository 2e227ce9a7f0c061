// Per-context values: state kept per execution context rather than per process, under the
// address of a static ovra::ContextSpecificPtr key. What a context is depends on the
// registered storage; the library's default makes each thread a context and destroys a
// thread's values when the thread ends.
//
//   void Nest() {
//       static ovra::ContextSpecificPtr<int> depth;
//       ++depth.GetOrCreate();          // this context's counter, made 0 on first use
//       depth.reset(nullptr);           // destroys it
//   }
//
// A program may register another storage (or context-id provider) in the factories below;
// the newest registration wins.
#pragma once

#include <cstdint>
#include <memory>

#include "base/http/factory.h"

namespace ovra {

class ContextSpecificStorage {
public:
    // Destroys one value stored with it.
    class Cleanup {
    public:
        virtual ~Cleanup() = default;
        virtual void Destroy(void* value) = 0;
    };

    virtual ~ContextSpecificStorage() = default;

    // The current context's value under the key (used only as an address), or null.
    virtual void* Get(const void* key) = 0;
    // Stores the value for the current context. The storage takes `cleanup` over (the
    // caller's pointer becomes null), or leaves it with the caller when it fails before
    // that. With `destroyOld` a value already stored under the key is destroyed through its
    // own cleanup; without, it stays alive and is the caller's. A null value with no
    // cleanup removes the entry. Allocation failures propagate.
    virtual void Set(const void* key, void* value, std::unique_ptr<Cleanup>& cleanup,
                     bool destroyOld) = 0;

    // The storage of the newest registered item. Never null: the factory registers the
    // default on its first use and never unregisters it, so that exit handlers and static
    // destructors find it too.
    static ContextSpecificStorage* Instance();
    // Whether `storage` is the library's per-thread default: its values are seen only by
    // their own thread and destroyed only there (when the thread ends, or through a key), so
    // a key may remember where a thread's value lies.
    static bool IsPerThreadDefault(const ContextSpecificStorage* storage);
};

// The registration factory of storages; its first call registers the per-thread default,
// which stays registered until the process ends.
Factory::AbstractFactory& GetContextSpecificStorageFactory();

namespace detail {
[[noreturn]] void ThrowNoContextStorage();
// The factory GetContextSpecificStorageFactory returns, without registering the default:
// for telling whether the registrations have changed since a look-up.
extern Factory::AbstractFactory g_contextStorageFactory;
}  // namespace detail

// A static key for one value of type T per context. Keys must have static storage
// duration: at process exit a key destroys the exiting thread's value under it.
//
// Under the per-thread default storage each thread remembers the value it last looked up
// under a key of type T, so that a key read for every log record skips the storage's
// search. The value is forgotten before it is destroyed or handed out by release.
template <class T>
class ContextSpecificPtr {
public:
    class Deleter : public ContextSpecificStorage::Cleanup {
    public:
        void Destroy(void* value) override {
            // Runs on the value's own thread under the default storage (the only storage
            // whose values are remembered), so the calling thread's memory is the one to clear.
            if (t_remembered.value == value) t_remembered = Remembered{};
            delete static_cast<T*>(value);
        }
    };

    constexpr ContextSpecificPtr() = default;
    ContextSpecificPtr(const ContextSpecificPtr&) = delete;
    ContextSpecificPtr& operator=(const ContextSpecificPtr&) = delete;
    ~ContextSpecificPtr() {
        Forget();
        if (ContextSpecificStorage* storage = ContextSpecificStorage::Instance()) {
            std::unique_ptr<ContextSpecificStorage::Cleanup> none;
            storage->Set(this, nullptr, none, true);
        }
    }

    // This context's value, or null.
    T* get() const {
        Remembered& remembered = t_remembered;
        const Factory::FactoryItem* newest = detail::g_contextStorageFactory.Current();
        if (newest && remembered.key == this && remembered.item == newest) {
            return remembered.value;
        }
        // The factory's first use registers the default storage.
        Factory::FactoryItem* item = GetContextSpecificStorageFactory().Current();
        if (!item) return nullptr;
        ContextSpecificStorage* storage =
            static_cast<Factory::InterfaceItem<ContextSpecificStorage>*>(item)->Object();
        T* value = static_cast<T*>(storage->Get(this));
        if (value && ContextSpecificStorage::IsPerThreadDefault(storage))
            remembered = Remembered{this, item, value};
        return value;
    }

    // Stores `value` (owned from now on) for this context, destroying the previous one.
    // Null removes the entry.
    void reset(T* value) const {
        std::unique_ptr<T> owned(value);
        Forget();
        ContextSpecificStorage* storage = ContextSpecificStorage::Instance();
        if (!storage) return;
        std::unique_ptr<ContextSpecificStorage::Cleanup> deleter;
        if (owned) deleter = std::make_unique<Deleter>();
        storage->Set(this, owned.get(), deleter, true);
        owned.release();
    }

    // Removes this context's value without destroying it and hands it to the caller.
    T* release() const {
        Forget();
        ContextSpecificStorage* storage = ContextSpecificStorage::Instance();
        if (!storage) return nullptr;
        T* value = static_cast<T*>(storage->Get(this));
        std::unique_ptr<ContextSpecificStorage::Cleanup> none;
        if (value) storage->Set(this, nullptr, none, false);
        return value;
    }

    // This context's value, made value-initialised (false, 0, empty) on first use.
    // Throws ovra::Exception when the storage does not keep it.
    T& GetOrCreate() const {
        if (T* value = get()) return *value;
        auto fresh = std::make_unique<T>();
        T* raw = fresh.get();
        reset(fresh.release());
        if (get() != raw) detail::ThrowNoContextStorage();
        return *raw;
    }

private:
    // One remembered lookup per thread and value type; a lookup under another key of the
    // type replaces it.
    struct Remembered {
        const ContextSpecificPtr* key = nullptr;
        const Factory::FactoryItem* item = nullptr;  // the registration of the storage
        T* value = nullptr;
    };

    void Forget() const {
        if (t_remembered.key == this) t_remembered = Remembered{};
    }

    // Initial-exec: the library is loaded with the program, and the look-up needs no call.
    [[gnu::tls_model(
        "initial-exec")]] static inline thread_local constinit Remembered t_remembered{};
};

// The identity of an execution context: a local id and a kernel thread id.
struct ContextId {
    uint64_t localId = 0;
    int32_t threadId = 0;

    // The identity of the calling context, from the newest registered provider.
    static ContextId Current();

    bool operator==(const ContextId&) const = default;
};

class ICurrentContextIdProvider {
public:
    virtual ~ICurrentContextIdProvider() = default;
    virtual ContextId CurrentId() const = 0;

    static ContextId CreateContextId(uint64_t localId, int32_t threadId) {
        return ContextId{localId, threadId};
    }
};

// The default provider: local id 0 and the calling thread's kernel thread id.
class CurrentThreadIdProvider : public ICurrentContextIdProvider {
public:
    ContextId CurrentId() const override;
};

// The registration factory of context-id providers; its first call registers the default.
Factory::AbstractFactory& GetCurrentContextIdProviderFactory();

}  // namespace ovra
