// Log contexts: the process-wide GlobalContext (process id and one label) and the calling
// thread's ThreadContext (thread id, request and call identifiers, session id, method name
// and call number, free texts, thread name) that every log record carries. A context is
// built or copied, changed, frozen and then shared read-only through an ImmutablePtr.
//
//   void Serve(ovra::StringView sid) {   // a session id of 39 characters
//       auto ctx = ovra::log::ThreadContext::CloneCurrent();
//       ctx->SetSessionId(sid);
//       auto scope =
//           ovra::log::ThreadContext::SetScoped(ovra::log::ImmutablePtr(std::move(ctx)));
//       // records made here carry the session id; the previous context returns with `scope`
//   }
//
//   ovra::log::RoamingThreadContext carried;          // on the thread that starts work
//   auto s = carried.SetScoped();                      // on the thread that does it
#pragma once

#include <boost/optional/optional.hpp>
#include <boost/uuid/uuid.hpp>
#include <cstdint>
#include <memory>

#include "base/log/immutable_ptr.h"
#include "base/text/stack_string.h"
#include "base/text/string_view.h"

namespace ovra {
namespace logging {

// Atomically increments a process-wide counter and returns its previous value; the first
// call of the process returns 1.
int64_t ContinuoslyIncreasingCounterValue();

}  // namespace logging

namespace log {

struct GlobalContext {
    // A context of the current process with an empty label, not frozen.
    GlobalContext();
    // Copies every field but `frozen` (the copy is not frozen).
    GlobalContext(const GlobalContext& other);
    GlobalContext& operator=(const GlobalContext&) = delete;

    int64_t pid;
    StackString<31> label;  // part of equality and hash, not shown in the text line
    bool frozen = false;
    uint64_t hash = 0;  // valid while frozen

    // The current global context (may be empty).
    static ImmutablePtr<GlobalContext> Get();
    // The current global context, created (current process id, empty label) when none.
    static ImmutablePtr<GlobalContext> GetOrCreate();
    static void Set(ImmutablePtr<GlobalContext> context);
    static std::unique_ptr<GlobalContext> New();
    // A copy of the given context, or a default one for an empty pointer; not frozen.
    static std::unique_ptr<GlobalContext> Clone(const ImmutablePtr<GlobalContext>& context);
    static std::unique_ptr<GlobalContext> CloneCurrent();

    void Freeze();
    uint64_t Hash() const;
    // Compares pid and label.
    bool operator==(const GlobalContext& other) const;
};

class ThreadContextScope;

struct ThreadContext {
    using Uuid = boost::optional<boost::uuids::uuid>;

    // A context of the calling thread: its id and name, callNumber -1, the rest empty.
    ThreadContext();
    // Copies every field but `frozen` (the copy is not frozen).
    ThreadContext(const ThreadContext& other);
    ThreadContext& operator=(const ThreadContext&) = delete;

    int64_t threadId;            // shown in the text line
    int64_t auxiliaryId = 0;     // carried for the library's users; not shown
    uint32_t auxiliaryCode = 0;  // carried for the library's users; not shown
    int64_t operationNumber = 0;
    Uuid uuid;
    Uuid requestUuid;
    StackString<39> sessionId;
    StackString<63> methodName;
    int64_t callNumber = -1;  // -1: none
    StackString<15> auxiliaryText1;
    StackString<15> auxiliaryText2;
    uint8_t auxiliaryFlag = 0;
    StackString<31> auxiliaryName;
    StackString<31> threadName;
    bool frozen = false;
    uint64_t hash = 0;  // valid while frozen

    // The calling thread's current context (may be empty).
    static ImmutablePtr<ThreadContext> Get();
    // The calling thread's context, created and stored when the thread has none.
    static ImmutablePtr<ThreadContext> GetOrCreate();
    static std::unique_ptr<ThreadContext> New();
    // A copy of the given context, or a default one for an empty pointer; not frozen.
    static std::unique_ptr<ThreadContext> Clone(const ImmutablePtr<ThreadContext>& context);
    static std::unique_ptr<ThreadContext> CloneCurrent();

    // Makes the context current for the calling thread, adapted to it: a context made for
    // another thread is replaced by a copy with this thread's id and name.
    static void Set(ImmutablePtr<ThreadContext> context);
    // Makes the context current unchanged.
    static void SetWithThreadId(ImmutablePtr<ThreadContext> context);
    // As Set and SetWithThreadId, returning a scope that reinstalls the previous context.
    [[nodiscard]] static ThreadContextScope SetScoped(ImmutablePtr<ThreadContext> context);
    [[nodiscard]] static ThreadContextScope SetScopedWithThreadId(
        ImmutablePtr<ThreadContext> context);
    // A scope that reinstalls the current context when it ends.
    [[nodiscard]] static ThreadContextScope Save();
    // Installs a copy of the current context with the method name, call number and request
    // UUID, unless the current context already names a method: then nothing changes and
    // the scope is inactive, so nested calls keep the outermost method's identity.
    [[nodiscard]] static ThreadContextScope SetScopedWithMethodName(
        const boost::optional<boost::uuids::uuid>& requestUuid, StringView methodName,
        long callNumber);

    // Store the parsed UUID; a text that is not one clears the field.
    void SetUuid(const StringView& text);
    void SetRequestUuid(const StringView& text);
    // Stores a text of exactly 39 characters; any other length clears the session id.
    void SetSessionId(const StringView& text);
    // Stores the id with its secret part replaced by its digest, so the log never holds a
    // usable session id; an id that is not 39 characters long clears the field.
    void HashAndSetSessionId(const StringView& sid);

    void Freeze();
    uint64_t Hash() const;
    // Compares every field but `frozen` and `hash`.
    bool operator==(const ThreadContext& other) const;
};

// Installs a thread context for a block of code: when an active scope ends, the context
// it holds becomes the calling thread's current context again.
class ThreadContextScope {
public:
    ThreadContextScope() = default;
    explicit ThreadContextScope(ImmutablePtr<ThreadContext> context);
    ThreadContextScope(ThreadContextScope&& other) noexcept;
    // Takes over the other's context and flag; the context held before is released
    // without being installed.
    ThreadContextScope& operator=(ThreadContextScope&& other) noexcept;
    ~ThreadContextScope();

    bool IsActive() const { return active_; }

private:
    ImmutablePtr<ThreadContext> context_;
    bool active_ = false;
};

namespace detail {

// The contexts a new record carries: GlobalContext::GetOrCreate and
// ThreadContext::GetOrCreate in one look at the calling thread's slot, which also keeps the
// global context it last took (a thread may so keep a replaced global context alive until
// it makes its next record or ends).
void GetOrCreateContexts(ImmutablePtr<GlobalContext>& global, ImmutablePtr<ThreadContext>& thread);

}  // namespace detail

// Carries a thread context to another thread: capture it where work is started, install
// it with SetScoped where the work runs.
class RoamingThreadContext {
public:
    // Captures the constructing thread's current context.
    RoamingThreadContext();
    explicit RoamingThreadContext(ImmutablePtr<ThreadContext> context);

    void Reset() { context_.reset(); }
    // Installs the carried context, adapted to the calling thread; the adapted copy is
    // kept, so a second SetScoped on the same thread copies nothing.
    [[nodiscard]] ThreadContextScope SetScoped();

    const ImmutablePtr<ThreadContext>& Context() const { return context_; }

private:
    ImmutablePtr<ThreadContext> context_;
};

}  // namespace log
}  // namespace ovra
