// Handlers that free memory when the process runs out of it. They run one after the other
// on a thread of their own, so the thread that noticed the shortage only starts them.
//
//   class CacheTrimmer : public ovra::AbstractMemoryExhaustionCallback {
//       ovra::StringView Name() const override { return L"cache"; }
//       void Run() override { cache.clear(); }
//       std::vector<std::string> cache;
//   };
//   void Start() {
//       int id = ovra::RegisterMemoryExhaustionCallback(std::make_unique<CacheTrimmer>());
//       // ...
//       ovra::OnMemoryExhausted();      // returns at once
//   }
//
// Handlers must not throw: nothing on the handler thread catches their exceptions.
#pragma once

#include <memory>

#include "base/text/string_view.h"

namespace ovra {

class AbstractMemoryExhaustionCallback {
public:
    virtual ~AbstractMemoryExhaustionCallback() = default;
    // Names the handler in log lines.
    virtual StringView Name() const = 0;
    // Frees what it can.
    virtual void Run() = 0;
    // Anchors the class's virtual table in the library.
    virtual void VtblAnchor() const;
};

// Takes the handler over and returns its index (0, 1, 2, ... in registration order; indexes
// of unregistered handlers are not reused). All handlers are destroyed at process exit.
// Throws std::system_error when the registry's lock fails.
int RegisterMemoryExhaustionCallback(std::unique_ptr<AbstractMemoryExhaustionCallback> handler);

// Destroys the handler at that index; other indexes (negative ones too) are ignored. Waits
// while the handlers are running, so a handler is never destroyed during its run.
void UnRegisterMemoryExhaustionCallback(int index);

// Starts a thread that runs every registered handler in index order, logging (level 3) the
// name and the memory each one freed, and returns at once. While such a run is going on,
// further calls only log "The memory callbacks is already in progress". Throws
// std::system_error when the thread cannot be started (no run is then in progress).
void OnMemoryExhausted();

}  // namespace ovra
