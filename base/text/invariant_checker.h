// Invariant checkers: objects that verify a program's invariants, registered with a
// pluggable storage that decides when to run them. The library itself runs none; a program
// registers a storage item in InvariantCheckerStorageFactory() to collect them.
//
//   class QueueInvariant : public ovra::SyncInvariantChecker {
//       void Check() override { assert(queue.size() <= limit); }
//       std::deque<int> queue;
//       std::size_t limit = 16;
//   };
//   void Watch(ovra::detail::InvariantCheckerRegistrarBase& registrar) {
//       registrar.Reset(std::make_unique<QueueInvariant>());   // added to the current storage
//   }
#pragma once

#include <memory>

#include "base/http/factory.h"

namespace ovra {

class InvariantChecker {
public:
    enum PolicyType : int { Sync = 0, Async = 1 };

    virtual ~InvariantChecker() = default;
    virtual int Policy() const = 0;
    virtual void Check() = 0;
};

// A checker to be run on the thread that changes the state it checks.
class SyncInvariantChecker : public InvariantChecker {
public:
    int Policy() const override { return Sync; }
};

// A checker that may be run on any thread.
class AsyncInvariantChecker : public InvariantChecker {
public:
    int Policy() const override { return Async; }
};

// Where active checkers are kept.
class InvariantCheckerStorage {
public:
    virtual ~InvariantCheckerStorage() = default;
    virtual void Add(InvariantChecker& checker) = 0;
    virtual void Remove(InvariantChecker& checker) = 0;
    // The number of checkers held.
    virtual int Size() const = 0;
};

// Holds nothing.
class NullInvariantCheckerStorage : public InvariantCheckerStorage {
public:
    void Add(InvariantChecker&) override {}
    void Remove(InvariantChecker&) override {}
    int Size() const override { return 0; }
};

// The registration factory of storages (items of
// Factory::TemplateItem<InvariantCheckerStorage, Impl>); empty until a program registers one.
Factory::AbstractFactory& InvariantCheckerStorageFactory();

namespace detail {

// Owns at most one checker and keeps the current storage informed of it.
class InvariantCheckerRegistrarBase {
public:
    InvariantCheckerRegistrarBase() = default;
    InvariantCheckerRegistrarBase(const InvariantCheckerRegistrarBase&) = delete;
    InvariantCheckerRegistrarBase& operator=(const InvariantCheckerRegistrarBase&) = delete;
    ~InvariantCheckerRegistrarBase() { Reset(nullptr); }

    // Replaces the owned checker (the old one is removed from the storage, then destroyed)
    // and adds a new non-empty one to the storage. Without a storage the checkers are only
    // exchanged.
    void Reset(std::unique_ptr<InvariantChecker> checker);

private:
    std::unique_ptr<InvariantChecker> checker_;
};

}  // namespace detail
}  // namespace ovra
