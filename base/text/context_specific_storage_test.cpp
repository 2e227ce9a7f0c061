/*
 * Checks per-context values at two levels: raw Get and Set on the registered storage, and the
 * typed keys built on top of it. Short-lived threads play the other contexts, and joining them
 * makes their thread-end destruction visible to the assertions that follow. Other tests register a
 * second storage for the length of a block and expect look-ups, remembered values and trace stacks
 * to follow it and then to return to the default. Tests share the static keys, so a test that
 * stores under one on the main thread also empties it.
 */
#include "base/text/context_specific_storage.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <thread>

#include "base/text/trace.h"

namespace ovra {
namespace {

// Counts how often values stored with it are destroyed.
struct CountingCleanup : ContextSpecificStorage::Cleanup {
    explicit CountingCleanup(int* destroyed) : destroyed(destroyed) {}
    void Destroy(void* value) override {
        ++*destroyed;
        delete static_cast<int*>(value);
    }
    int* destroyed;
};

// Hands both the value and a fresh cleanup to the current storage; `destroyed` must outlive the
// stored value, because the cleanup increments it at destruction.
void Store(const void* key, int* value, int* destroyed, bool destroy_old = true) {
    std::unique_ptr<ContextSpecificStorage::Cleanup> cleanup =
        std::make_unique<CountingCleanup>(destroyed);
    ContextSpecificStorage::Instance()->Set(key, value, cleanup, destroy_old);
    EXPECT_EQ(cleanup, nullptr);  // the storage took the cleanup over
}

int* Load(const void* key) {
    return static_cast<int*>(ContextSpecificStorage::Instance()->Get(key));
}

TEST(ContextSpecificStorage, ValuesAreSeenOnlyByTheirThread) {
    // Only the address of this local matters; its content is never read.
    const char key = 0;
    int destroyed = 0;
    std::thread([&] {
        Store(&key, new int(7), &destroyed);
        EXPECT_EQ(*Load(&key), 7);
    }).join();
    // The join returns after the thread's key destructors have run, so the count is final and can
    // be read without a lock.
    EXPECT_EQ(destroyed, 1);  // destroyed when its thread ended
    EXPECT_EQ(Load(&key), nullptr);
}

TEST(ContextSpecificStorage, ReplacingAndRemoving) {
    const char key = 0;
    int destroyed = 0;
    Store(&key, new int(1), &destroyed);
    Store(&key, new int(2), &destroyed);
    EXPECT_EQ(destroyed, 1);  // the old value, once
    EXPECT_EQ(*Load(&key), 2);

    // Without destroyOld the old value stays alive and is the caller's.
    int* old = Load(&key);
    // The cleanup of the value 2 is dropped without its Destroy being called, so the count stays
    // at 1 and the pointer must be deleted by hand.
    Store(&key, new int(3), &destroyed, false);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(*old, 2);
    delete old;

    std::unique_ptr<ContextSpecificStorage::Cleanup> none;
    ContextSpecificStorage::Instance()->Set(&key, nullptr, none, true);
    // The two counted values are 1, when it was replaced, and 3, when it was removed; 2 was
    // deleted directly and never counted.
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(Load(&key), nullptr);
    ContextSpecificStorage::Instance()->Set(&key, nullptr, none, true);  // nothing left: no-op
    EXPECT_EQ(destroyed, 2);
}

constinit ContextSpecificPtr<int> counter_key;
constinit ContextSpecificPtr<std::string> name_key;

// A value whose destruction reads another value of the same thread.
struct Reporter {
    // Points to a string outside the thread, since it is written while the thread's values are
    // being destroyed.
    std::string* seen;
    ~Reporter() {
        const std::string* name = name_key.get();
        *seen = name ? *name : "(gone)";
    }
};
constinit ContextSpecificPtr<Reporter> reporter_key;

TEST(ContextSpecificPtr, KeysHoldOneValuePerThread) {
    EXPECT_EQ(counter_key.get(), nullptr);
    EXPECT_EQ(counter_key.GetOrCreate(), 0);
    counter_key.GetOrCreate() = 5;
    std::thread([] {
        EXPECT_EQ(counter_key.get(), nullptr);
        // Makes a separate value that dies with this thread; the 5 of the main thread is not
        // touched.
        counter_key.GetOrCreate() = 9;
    }).join();
    EXPECT_EQ(*counter_key.get(), 5);

    int* released = counter_key.release();
    EXPECT_EQ(counter_key.get(), nullptr);
    EXPECT_EQ(*released, 5);
    // Storing the released pointer again gives ownership back to the key, so the reset to null
    // below deletes it and leaves the key empty for later tests.
    counter_key.reset(released);
    counter_key.reset(nullptr);
    EXPECT_EQ(counter_key.get(), nullptr);
}

TEST(ContextSpecificPtr, ThreadEndDestroysNewestFirstWhileOthersAreStillReadable) {
    std::string seen;
    std::thread([&] {
        name_key.reset(new std::string("worker"));
        // Stored last, so destroyed first: the name is still in the table when the Reporter's
        // destructor looks it up.
        reporter_key.reset(new Reporter{&seen});
    }).join();
    EXPECT_EQ(seen, "worker");
}

// Here the name is stored last and dies first. The look-up matters because reset leaves nothing
// remembered: only get makes the thread remember the string's address. The key's Deleter has to
// clear that memory before deleting, or the Reporter would read a freed string instead of finding
// null.
TEST(ContextSpecificPtr, AValueDestroyedAtThreadEndIsGoneForTheValuesDestroyedAfterIt) {
    std::string seen;
    std::thread([&] {
        reporter_key.reset(new Reporter{&seen});
        name_key.reset(new std::string("worker"));
        ASSERT_NE(name_key.get(), nullptr);  // looked up: the thread now knows where it lies
    }).join();
    EXPECT_EQ(seen, "(gone)");
}

TEST(ContextId, CurrentNamesTheCallingThread) {
    const ContextId here = ContextId::Current();
    EXPECT_EQ(here.localId, 0u);
    EXPECT_EQ(here.threadId, static_cast<int32_t>(::syscall(SYS_gettid)));
    ContextId there;
    std::thread([&] { there = ContextId::Current(); }).join();
    EXPECT_EQ(there.localId, 0u);
    // The calling thread is alive throughout, so the kernel cannot have given its id to the other
    // one.
    EXPECT_NE(there.threadId, here.threadId);
}

// One context shared by every thread: shows who stores what through the factory.
class SharedStorage : public ContextSpecificStorage {
public:
    // The map has no lock: the tests here join each thread they start before touching the storage
    // again, so calls do not overlap.
    void* Get(const void* key) override {
        auto it = values_.find(key);
        return it == values_.end() ? nullptr : it->second.first;
    }
    void Set(const void* key, void* value, std::unique_ptr<Cleanup>& cleanup,
             bool destroyOld) override {
        auto old = values_.find(key);
        if (old != values_.end()) {
            if (destroyOld && old->second.first && old->second.second)
                old->second.second->Destroy(old->second.first);
            values_.erase(old);
        }
        // A null value with no cleanup stores nothing, so removal ends with the erase above.
        if (value || cleanup) values_[key] = {value, std::move(cleanup)};
    }
    // Destroys what is still stored, such as the 7 that the look-up test leaves under its key.
    ~SharedStorage() override {
        for (auto& [key, entry] : values_)
            if (entry.first && entry.second) entry.second->Destroy(entry.first);
    }

private:
    std::map<const void*, std::pair<void*, std::unique_ptr<Cleanup>>> values_;
};

void DescribeStep(WStringBuilder& builder, void* argument) {
    builder << static_cast<const wchar_t*>(argument);
}

TEST(ContextSpecificStorage, NewestRegisteredStorageWinsAndCarriesTheTraceStack) {
    ContextSpecificStorage* const standard = ContextSpecificStorage::Instance();
    {
        Factory::TemplateItem<ContextSpecificStorage, SharedStorage> item(
            GetContextSpecificStorageFactory());
        EXPECT_EQ(ContextSpecificStorage::Instance(), item.Object());

        // The trace stack lives in the registered storage: with one shared context, an
        // agent made on this thread shows in an error text built on another.
        detail::InfoStackAgent agent(&DescribeStep, const_cast<wchar_t*>(L"loading"));
        std::wstring text;
        std::thread([&] { text = trace_utils::BuildTraceErrorMessage(L"bad"); }).join();
        EXPECT_EQ(text,
                  L"При выполнении следующей последовательности действий:\n>>\tloading\n"
                  L"произошла ошибка:\nbad");
    }
    EXPECT_EQ(ContextSpecificStorage::Instance(), standard);
}

TEST(ContextSpecificPtr, LookUpsFollowTheKeyAndTheRegisteredStorage) {
    // A second key of type int shares the per-thread remembered slot with counter_key, so the
    // alternating reads below replace it each time and would return the wrong number if the key
    // were not compared.
    constinit static ContextSpecificPtr<int> other_key;
    counter_key.GetOrCreate() = 5;
    other_key.GetOrCreate() = 6;
    EXPECT_EQ(*counter_key.get(), 5);
    EXPECT_EQ(*other_key.get(), 6);
    EXPECT_EQ(*counter_key.get(), 5);
    {
        Factory::TemplateItem<ContextSpecificStorage, SharedStorage> item(
            GetContextSpecificStorageFactory());
        // The slot may still hold the 5, but it was remembered under another registration, so get
        // asks the new storage, which has no entry yet.
        EXPECT_EQ(counter_key.get(), nullptr);
        counter_key.GetOrCreate() = 7;
        EXPECT_EQ(*counter_key.get(), 7);
    }
    // With the block's registration gone, the thread's own table answers again with the untouched
    // 5.
    EXPECT_EQ(*counter_key.get(), 5);
    // The 5 was just remembered; reset forgets it before it is deleted, so the next read finds the
    // 8.
    counter_key.reset(new int(8));
    EXPECT_EQ(*counter_key.get(), 8);
    counter_key.reset(nullptr);
    other_key.reset(nullptr);
    EXPECT_EQ(counter_key.get(), nullptr);
    EXPECT_EQ(other_key.get(), nullptr);
}

TEST(ContextSpecificStorage, TraceStacksArePerThreadByDefault) {
    detail::InfoStackAgent agent(&DescribeStep, const_cast<wchar_t*>(L"here"));
    std::wstring text;
    std::thread([&] { text = trace_utils::BuildTraceErrorMessage(L"bad"); }).join();
    EXPECT_EQ(text, L"bad");
    // The same call on the agent's own thread must add the trace, which shows that the bare text
    // above came from the other thread's empty stack.
    EXPECT_NE(trace_utils::BuildTraceErrorMessage(L"bad"), L"bad");
}

}  // namespace
}  // namespace ovra
