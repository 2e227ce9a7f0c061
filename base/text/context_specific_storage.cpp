#include "base/text/context_specific_storage.h"

#include <pthread.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "base/process/process.h"
#include "base/text/exception.h"

namespace ovra {

namespace {

// The default storage: values live in one table per thread, reached through a POSIX
// thread-specific key whose destructor destroys the table's values when the thread ends.
// (The main thread's values are released by the keys' own destructors at exit.)
class ThreadSpecificStorage : public ContextSpecificStorage {
public:
    void* Get(const void* key) override {
        Table* table = CurrentTable();
        if (!table) return nullptr;
        const Entry* entry = table->Find(key);
        return entry ? entry->value : nullptr;
    }

    void Set(const void* key, void* value, std::unique_ptr<Cleanup>& cleanup,
             bool destroyOld) override {
        Table* table = CurrentTable();
        const bool empty = value == nullptr && cleanup == nullptr;
        if (!table) {
            if (empty) return;
            table = CreateTable();
        }
        Entry* entry = table->Find(key);
        if (!entry) {
            if (empty) return;
            table->entries.emplace_back();  // may throw: the cleanup stays with the caller
            entry = &table->entries.back();
            entry->key = key;
        }
        // Detach the old value before destroying it, so that a destructor which touches
        // this storage sees a consistent table.
        void* old_value = entry->value;
        std::unique_ptr<Cleanup> old_cleanup = std::move(entry->cleanup);
        if (empty) {
            table->Erase(entry);
        } else {
            entry->value = value;
            entry->cleanup = std::move(cleanup);
        }
        if (destroyOld && old_value && old_cleanup) old_cleanup->Destroy(old_value);
    }

private:
    struct Entry {
        const void* key = nullptr;
        void* value = nullptr;
        std::unique_ptr<Cleanup> cleanup;
    };

    // A handful of keys per thread: a linear search beats hashing.
    struct Table {
        std::vector<Entry> entries;

        Entry* Find(const void* key) {
            for (auto& e : entries)
                if (e.key == key) return &e;
            return nullptr;
        }
        void Erase(Entry* entry) {
            const auto index = static_cast<std::size_t>(entry - entries.data());
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
        }
    };

    static pthread_key_t Key() {
        // Never deleted: threads may end after static destruction has begun.
        static const pthread_key_t key = [] {
            pthread_key_t k;
            if (pthread_key_create(&k, &DestroyTable) != 0) std::abort();
            return k;
        }();
        return key;
    }

    static Table* CurrentTable() { return static_cast<Table*>(pthread_getspecific(Key())); }

    static Table* CreateTable() {
        auto table = std::make_unique<Table>();
        if (pthread_setspecific(Key(), table.get()) != 0) throw std::bad_alloc();
        return table.release();
    }

    // Thread exit: values are destroyed newest first, one at a time, while the table stays
    // reachable, so a value's destructor may still read (or even set) other values.
    static void DestroyTable(void* pointer) {
        auto* table = static_cast<Table*>(pointer);
        pthread_setspecific(Key(), table);
        while (!table->entries.empty()) {
            Entry entry = std::move(table->entries.back());
            table->entries.pop_back();
            if (entry.value && entry.cleanup) entry.cleanup->Destroy(entry.value);
        }
        pthread_setspecific(Key(), nullptr);
        delete table;
    }
};

}  // namespace

namespace detail {

void ThrowNoContextStorage() { throw Exception(L"No context-specific storage is registered"); }

}  // namespace detail

namespace detail {

// Trivially destructible: readable for the whole life of the process.
constinit Factory::AbstractFactory g_contextStorageFactory;

}  // namespace detail

Factory::AbstractFactory& GetContextSpecificStorageFactory() {
    // Never destroyed: exit handlers and static destructors registered before this first use
    // run after any destructor of it would, and still store their values.
    static const auto* const default_item =
        new Factory::TemplateItem<ContextSpecificStorage, ThreadSpecificStorage>(
            detail::g_contextStorageFactory);
    static_cast<void>(default_item);
    return detail::g_contextStorageFactory;
}

ContextSpecificStorage* ContextSpecificStorage::Instance() {
    return Factory::CurrentObject<ContextSpecificStorage>(GetContextSpecificStorageFactory());
}

bool ContextSpecificStorage::IsPerThreadDefault(const ContextSpecificStorage* storage) {
    return dynamic_cast<const ThreadSpecificStorage*>(storage) != nullptr;
}

ContextId CurrentThreadIdProvider::CurrentId() const {
    return CreateContextId(0, Process::CurrentProcessTid());
}

Factory::AbstractFactory& GetCurrentContextIdProviderFactory() {
    static Factory::AbstractFactory factory;
    static Factory::TemplateItem<ICurrentContextIdProvider, CurrentThreadIdProvider> default_item(
        factory);
    return factory;
}

ContextId ContextId::Current() {
    const ICurrentContextIdProvider* provider =
        Factory::CurrentObject<ICurrentContextIdProvider>(GetCurrentContextIdProviderFactory());
    // No provider only while static objects are destroyed at exit: answer as the default.
    return provider ? provider->CurrentId() : CurrentThreadIdProvider().CurrentId();
}

}  // namespace ovra
