/*
 * Checks how log contexts are built, frozen, installed for a thread and picked up by records.
 * Tests that depend on a thread's starting state run their body through OnNewThread, because a
 * current context stays with its thread and would carry over from earlier tests. Each context is
 * filled through a unique_ptr and then moved into an ImmutablePtr, after which it is only read.
 * Scopes are named locals, so the order in which blocks end decides which context comes back. The
 * global context is process-wide, so the test that replaces it puts the old one back.
 */
#include "base/log/log_context.h"
#include "base/text/session_id.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "base/log/log_record.h"
#include "base/process/process.h"
#include "base/process/thread_name.h"

namespace ovra::log {
namespace {

// Runs `body` on a fresh thread with the given name.
template <class F>
void OnNewThread(const wchar_t* name, F body) {
    // The name is set before the body runs because a new ThreadContext takes the name of its
    // thread. Joining before the return lets a body capture the caller's locals by reference. A
    // failed ASSERT inside a body leaves only that lambda, not the whole test.
    std::thread([&] {
        SetCurrentThreadName(name);
        body();
    }).join();
}

TEST(ThreadContextTest, FreshThreadHasNoneUntilGetOrCreate) {
    OnNewThread(L"ctx-fresh", [] {
        EXPECT_FALSE(ThreadContext::Get());
        const auto created = ThreadContext::GetOrCreate();
        ASSERT_TRUE(created);
        EXPECT_TRUE(created->frozen);
        EXPECT_EQ(created->threadId, Process::CurrentProcessTid());
        EXPECT_EQ(created->threadName, L"ctx-fresh");
        EXPECT_EQ(created->callNumber, -1);
        EXPECT_EQ(created->Hash(), created->hash);
        // GetOrCreate also stored what it made, so both later lookups must give back that context
        // and not build a second one.
        EXPECT_EQ(ThreadContext::Get(), created);
        EXPECT_EQ(ThreadContext::GetOrCreate(), created);
    });
}

TEST(ThreadContextTest, RecordsCarryTheCurrentContexts) {
    auto context = ThreadContext::New();
    context->auxiliaryText1.assign(L"tag", 3);
    auto scope = ThreadContext::SetScoped(ImmutablePtr<ThreadContext>(std::move(context)));
    auto record = LogRecord::Create(logging::Minimal, L"x");
    ASSERT_TRUE(record.GetThreadContext());
    EXPECT_EQ(record.GetThreadContext()->auxiliaryText1, L"tag");
    EXPECT_EQ(record.GetThreadContext(), ThreadContext::Get());
    // Compared after the record exists, because making a record also creates the global context
    // when there is none yet.
    EXPECT_EQ(record.GetGlobalContext(), GlobalContext::Get());
}

TEST(ThreadContextTest, SessionIdMustHave39Characters) {
    struct Case {
        std::size_t length;
        bool stored;
    };
    // Lengths 38 and 40 sit right beside the accepted 39, so a check for "at least" or "at most"
    // 39 would fail one of them.
    const Case cases[] = {{38, false}, {39, true}, {40, false}, {0, false}};
    for (const Case& c : cases) {
        ThreadContext context;
        // The old value proves that a rejected text clears the field; starting empty, a setter
        // that did nothing would pass too.
        context.sessionId.assign(L"old", 3);
        const std::wstring id(c.length, L's');
        context.SetSessionId(id);
        EXPECT_EQ(context.sessionId.empty(), !c.stored) << c.length;
        if (c.stored) {
            EXPECT_TRUE(context.sessionId == id) << c.length;
        }
    }
}

TEST(ThreadContextTest, HashedSessionIdKeepsThePublicPartsAndHidesTheSecret) {
    const std::wstring sid = L"0000000a-0000000b-0001-1234567890123456";
    ThreadContext context;
    context.HashAndSetSessionId(sid);
    const std::wstring stored(context.sessionId.data(), context.sessionId.length());
    EXPECT_EQ(stored, ovra::HashSidSecretPart(sid));
    // The public parts are 8 + 1 + 8 + 1 + 4 + 1 = 23 characters, up to and including the third
    // dash; the 16 after them are the secret, which makes 39 in all.
    EXPECT_EQ(stored.substr(0, 23), sid.substr(0, 23));
    EXPECT_EQ(stored.find(L"1234567890123456"), std::wstring::npos);

    // These 9 characters must also remove the digest stored above, so a bad id never leaves the
    // previous session in place.
    context.HashAndSetSessionId(L"too short");
    EXPECT_TRUE(context.sessionId.empty());
}

TEST(ThreadContextTest, UuidTextsAreParsedOrClearTheField) {
    ThreadContext context;
    context.SetUuid(L"0123ABCD-4567-89ab-cdef-0123456789ab");
    ASSERT_TRUE(context.uuid);
    // Bytes follow the order of the text: "0123ABCD" gives 01 23 AB CD, so data[3] is 0xCD. The
    // last pair is lower-case "ab", which shows that both cases of hex digits are read.
    EXPECT_EQ(context.uuid->data[0], 0x01);
    EXPECT_EQ(context.uuid->data[3], 0xCD);
    EXPECT_EQ(context.uuid->data[15], 0xAB);
    context.SetRequestUuid(L"{00000000-0000-0000-0000-000000000001}");
    ASSERT_TRUE(context.requestUuid);

    // The third text is one digit short, at 35 characters; the fourth has the full 36 but a '+'
    // where the first dash belongs.
    for (const wchar_t* bad : {L"not a uuid", L"", L"0123ABCD-4567-89ab-cdef-0123456789a",
                               L"0123ABCD+4567-89ab-cdef-0123456789ab"}) {
        // A valid UUID is stored again before each bad text, so every round shows that the field
        // is cleared and not merely still empty.
        context.SetUuid(L"0123ABCD-4567-89ab-cdef-0123456789ab");
        context.SetUuid(bad);
        EXPECT_FALSE(context.uuid) << bad;
    }
}

TEST(ThreadContextTest, SetScopedAdaptsAContextOfAnotherThread) {
    // Declared outside both threads so that the context outlives the thread that made it.
    ImmutablePtr<ThreadContext> foreign;
    OnNewThread(L"ctx-maker", [&] {
        auto made = ThreadContext::New();
        made->methodName.assign(L"Remote.Call", 11);
        made->operationNumber = 42;
        foreign = ImmutablePtr<ThreadContext>(std::move(made));
    });
    const int64_t foreignId = foreign->threadId;
    OnNewThread(L"ctx-user", [&] {
        auto scope = ThreadContext::SetScoped(foreign);
        const auto current = ThreadContext::Get();
        ASSERT_TRUE(current);
        // The ids differ, so a copy is installed: threadId and threadName now describe this
        // thread, while methodName and operationNumber come from the source.
        EXPECT_NE(current, foreign);
        EXPECT_EQ(current->threadId, Process::CurrentProcessTid());
        EXPECT_EQ(current->threadName, L"ctx-user");
        EXPECT_EQ(current->methodName, L"Remote.Call");
        EXPECT_EQ(current->operationNumber, 42);
        EXPECT_TRUE(current->frozen);

        // A context of this very thread is installed as it is.
        auto again = ThreadContext::SetScoped(current);
        EXPECT_EQ(ThreadContext::Get(), current);
    });
    // Other holders may share the source, so adapting must leave it untouched.
    EXPECT_EQ(foreign->threadId, foreignId);
}

TEST(ThreadContextTest, RoamingContextIsAdaptedOnceOnTheTargetThread) {
    auto made = ThreadContext::New();
    made->auxiliaryText2.assign(L"roam", 4);
    auto scope = ThreadContext::SetScoped(ImmutablePtr<ThreadContext>(std::move(made)));
    RoamingThreadContext roaming;
    EXPECT_EQ(roaming.Context(), ThreadContext::Get());

    OnNewThread(L"ctx-roam", [&] {
        // Kept beyond the inner block so that the context of the second SetScoped can be compared
        // with that of the first.
        ImmutablePtr<ThreadContext> first;
        {
            auto s = roaming.SetScoped();
            first = ThreadContext::Get();
            EXPECT_EQ(first->auxiliaryText2, L"roam");
            EXPECT_EQ(first->threadId, Process::CurrentProcessTid());
        }
        // This thread had no context before the scope, and restoring that state means having none
        // again.
        EXPECT_FALSE(ThreadContext::Get());
        auto s = roaming.SetScoped();
        // The first call left its adapted copy inside `roaming`, which already has this thread's
        // id, so it is installed without another copy.
        EXPECT_EQ(ThreadContext::Get(), first);
    });
}

TEST(ThreadContextTest, MethodNameScopeKeepsTheOutermostMethod) {
    OnNewThread(L"ctx-method", [] {
        // Only the first three bytes are given; the other thirteen are zero.
        const boost::uuids::uuid request{{1, 2, 3}};
        auto outer = ThreadContext::SetScopedWithMethodName(request, L"Outer.Method", 3);
        EXPECT_TRUE(outer.IsActive());
        const auto installed = ThreadContext::Get();
        EXPECT_EQ(installed->methodName, L"Outer.Method");
        EXPECT_EQ(installed->callNumber, 3);
        EXPECT_TRUE(installed->requestUuid == boost::optional<boost::uuids::uuid>(request));
        {
            auto inner = ThreadContext::SetScopedWithMethodName(boost::none, L"Inner", 9);
            EXPECT_FALSE(inner.IsActive());
            EXPECT_EQ(ThreadContext::Get(), installed);
        }
        // The inactive inner scope has ended by now; had it installed the empty context it holds,
        // the outer method's identity would be lost here.
        EXPECT_EQ(ThreadContext::Get(), installed);
    });
}

TEST(ThreadContextTest, NestedScopesEndingInReverseOrderRestoreTheOriginal) {
    OnNewThread(L"ctx-nest", [] {
        // Gives the thread a real context first, so the last check compares against something
        // other than an empty pointer.
        const auto original = ThreadContext::GetOrCreate();
        auto a = ThreadContext::New();
        a->auxiliaryText1.assign(L"a", 1);
        auto b = ThreadContext::New();
        b->auxiliaryText1.assign(L"b", 1);
        {
            auto first = ThreadContext::SetScoped(ImmutablePtr<ThreadContext>(std::move(a)));
            {
                auto second = ThreadContext::SetScoped(ImmutablePtr<ThreadContext>(std::move(b)));
                EXPECT_EQ(ThreadContext::Get()->auxiliaryText1, L"b");
                // Ends before `second`, while b is still current, and has nothing to restore.
                ThreadContextScope inactive;
            }
            EXPECT_EQ(ThreadContext::Get()->auxiliaryText1, L"a");
            // Save brings back what was current at the save.
            {
                auto saved = ThreadContext::Save();
                // Plain Set has no scope to undo it. The new context has an empty auxiliaryText1,
                // so the "a" seen afterwards can only come from `saved`.
                ThreadContext::Set(ImmutablePtr<ThreadContext>(ThreadContext::New()));
            }
            EXPECT_EQ(ThreadContext::Get()->auxiliaryText1, L"a");
        }
        EXPECT_EQ(ThreadContext::Get(), original);
    });
}

TEST(ThreadContextTest, ClonesAreCompleteAndNeverFrozen) {
    auto empty = ThreadContext::Clone(ImmutablePtr<ThreadContext>());
    EXPECT_FALSE(empty->frozen);
    EXPECT_EQ(empty->callNumber, -1);
    EXPECT_EQ(empty->threadId, Process::CurrentProcessTid());

    auto source = ThreadContext::New();
    // The values differ from the defaults, so a field left out of the copy would show as a
    // difference in the comparison below.
    source->auxiliaryId = 5;
    source->auxiliaryCode = 6;
    source->operationNumber = 7;
    source->SetSessionId(std::wstring(39, L'q'));
    source->methodName.assign(L"M", 1);
    source->callNumber = 8;
    source->auxiliaryFlag = 1;
    source->auxiliaryName.assign(L"name", 4);
    source->SetUuid(L"00000000-0000-0000-0000-0000000000ff");
    const ImmutablePtr<ThreadContext> published(std::move(source));
    auto copy = ThreadContext::Clone(published);
    EXPECT_FALSE(copy->frozen);
    // Equality leaves out `frozen` and `hash`, which is why an unfrozen copy can equal its frozen
    // source.
    EXPECT_TRUE(*copy == *published);
    EXPECT_EQ(copy->Hash(), published->Hash());

    // Every field takes part in equality and hash.
    copy->auxiliaryFlag = 0;
    EXPECT_FALSE(*copy == *published);
    EXPECT_NE(copy->Hash(), published->Hash());
}

TEST(GlobalContextTest, HoldsTheProcessIdAndLabel) {
    const auto current = GlobalContext::GetOrCreate();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->pid, Process::CurrentProcessPid());
    EXPECT_TRUE(current->frozen);
    // A thread that has made records takes a changed context from its next record on.
    EXPECT_EQ(LogRecord::Create(logging::Minimal, L"x").GetGlobalContext(), current);

    auto labelled = GlobalContext::CloneCurrent();
    EXPECT_FALSE(labelled->frozen);
    labelled->label.assign(L"node-1", 6);
    EXPECT_FALSE(*labelled == *current);
    // This thread's slot still holds the earlier global context from the record made above, so the
    // next record must notice the replacement.
    GlobalContext::Set(ImmutablePtr<GlobalContext>(std::move(labelled)));
    EXPECT_EQ(LogRecord::Create(logging::Minimal, L"x").GetGlobalContext()->label, L"node-1");
    // Later tests in this process would otherwise see the "node-1" label.
    GlobalContext::Set(current);
    EXPECT_EQ(GlobalContext::Get(), current);
    EXPECT_EQ(LogRecord::Create(logging::Minimal, L"x").GetGlobalContext(), current);
}

TEST(GlobalContextTest, AChildProcessShowsItsOwnProcessId) {
    const auto parent = GlobalContext::GetOrCreate();
    // Makes this thread's slot hold the parent's context before the fork, so the child inherits it
    // and must not reuse it for its own record.
    EXPECT_EQ(LogRecord::Create(logging::Minimal, L"parent").GetGlobalContext(), parent);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        const auto record = LogRecord::Create(logging::Minimal, L"child");
        // The second half checks that the inherited context still has the parent's id: the child
        // needs a new context, not a changed one.
        const bool ok = record.GetGlobalContext()->pid == getpid() && parent->pid != getpid();
        // A failed expectation in the child would not reach the parent's test run, so the result
        // travels as the exit code. _Exit also skips the exit handlers and static destructors
        // inherited from the parent.
        std::_Exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The exit code has a meaning only after a normal exit; a child ended by a signal fails here.
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(LogRecord::Create(logging::Minimal, L"parent").GetGlobalContext()->pid, getpid());
}

}  // namespace
}  // namespace ovra::log
