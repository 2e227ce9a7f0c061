/*
 * Checks how error texts are decorated from the agents alive at the time of the call: their order,
 * the barrier that stubs form, the guard against a second trace, and the separation of threads.
 * The agents are local variables, so scopes alone set up and clear the stack, and each test leaves
 * it as it found it.
 */
#include "base/text/trace.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace ovra {
namespace {

using detail::InfoStackAgent;
using trace_utils::BuildTraceErrorMessage;

// Writes the text its argument points to.
void WriteStep(WStringBuilder& builder, void* argument) {
    builder << static_cast<const wchar_t*>(argument);
}

InfoStackAgent::Writer Step() { return &WriteStep; }
// An agent's argument is a plain void pointer, so const has to be cast away; WriteStep restores it
// and only reads the text.
void* Text(const wchar_t* text) { return const_cast<wchar_t*>(text); }

// These repeat the wording used in trace.cpp, so a change of the texts there has to be made here
// too.
const std::wstring kHead = L"При выполнении следующей последовательности действий:";
const std::wstring kTail = L"\nпроизошла ошибка:\n";

TEST(TraceTest, EmptyStackLeavesTheTextUnchanged) {
    EXPECT_EQ(BuildTraceErrorMessage(L"plain"), L"plain");
    EXPECT_EQ(BuildTraceErrorMessage(std::wstring(L"plain")), L"plain");
    EXPECT_EQ(BuildTraceErrorMessage(StringView()), L"");
}

TEST(TraceTest, ListsAgentsFromBottomToTop) {
    InfoStackAgent a(Step(), Text(L"opening archive"));
    InfoStackAgent b(Step(), Text(L"reading entry 3"));
    EXPECT_EQ(BuildTraceErrorMessage(L"bad header"),
              kHead + L"\n>>\topening archive\n>>\treading entry 3" + kTail + L"bad header");
}

TEST(TraceTest, StubOnTopLeavesTheTextUnchanged) {
    InfoStackAgent a(Step(), Text(L"A"));
    // With a stub on top there is nothing above the barrier, so not even the heading is added,
    // although A is still on the stack.
    InfoStackAgent stub(nullptr, nullptr);
    EXPECT_TRUE(stub.IsStub());
    EXPECT_FALSE(a.IsStub());
    EXPECT_EQ(BuildTraceErrorMessage(L"text"), L"text");
}

TEST(TraceTest, OnlyAgentsAboveTheTopmostStubAreListed) {
    InfoStackAgent a(Step(), Text(L"A"));
    InfoStackAgent stub1(nullptr, nullptr);
    InfoStackAgent x(Step(), Text(L"X"));
    InfoStackAgent stub2(nullptr, nullptr);
    // The walk down from C stops at stub2; X lies between the two stubs and is left out just like
    // A.
    InfoStackAgent b(Step(), Text(L"B"));
    InfoStackAgent c(Step(), Text(L"C"));
    EXPECT_EQ(BuildTraceErrorMessage(L"text"), kHead + L"\n>>\tB\n>>\tC" + kTail + L"text");
}

TEST(TraceTest, RepeatedApplicationAddsTheTraceOnce) {
    InfoStackAgent a(Step(), Text(L"A"));
    const std::wstring once = BuildTraceErrorMessage(L"text");
    EXPECT_EQ(BuildTraceErrorMessage(once), once);
    {
        // The text is recognised by its beginning, so a step started after the first decoration is
        // not added either.
        InfoStackAgent b(Step(), Text(L"B"));
        EXPECT_EQ(BuildTraceErrorMessage(once), once);
    }
    // Exactly the marker (24 characters) also counts as traced; one character less does not.
    EXPECT_EQ(BuildTraceErrorMessage(L"При выполнении следующей"), L"При выполнении следующей");
    EXPECT_EQ(BuildTraceErrorMessage(L"При выполнении следующе"),
              kHead + L"\n>>\tA" + kTail + L"При выполнении следующе");
}

TEST(TraceTest, AgentsLeaveTheStackWithTheirScope) {
    {
        InfoStackAgent a(Step(), Text(L"A"));
        { InfoStackAgent b(Step(), Text(L"B")); }
        // The inner agent has already popped itself, which leaves A on top.
        EXPECT_EQ(BuildTraceErrorMessage(L"t"), kHead + L"\n>>\tA" + kTail + L"t");
    }
    EXPECT_EQ(BuildTraceErrorMessage(L"t"), L"t");
}

TEST(TraceTest, EachThreadHasItsOwnStack) {
    InfoStackAgent a(Step(), Text(L"main thread work"));
    std::wstring other;
    std::wstring other_with_agent;
    std::thread t([&] {
        // The worker starts with an empty stack even though the main thread's agent is alive
        // during the whole run.
        other = BuildTraceErrorMessage(L"t");
        InfoStackAgent b(Step(), Text(L"worker"));
        other_with_agent = BuildTraceErrorMessage(L"t");
    });
    // Both strings are written by the worker, so they may be read only after the join.
    t.join();
    EXPECT_EQ(other, L"t");
    EXPECT_EQ(other_with_agent, kHead + L"\n>>\tworker" + kTail + L"t");
    EXPECT_EQ(BuildTraceErrorMessage(L"t"), kHead + L"\n>>\tmain thread work" + kTail + L"t");
}

TEST(TraceTest, InvokeAppendsThePrefixAndTheWriterOutput) {
    InfoStackAgent a(Step(), Text(L"step"));
    std::wstring s = L"head";
    WStringBuilder builder(s);
    a.Invoke(builder);
    EXPECT_EQ(s, L"head\n>>\tstep");
    // Invoke itself does not skip stubs: the prefix is appended with nothing after it.
    // BuildTraceErrorMessage avoids such an empty entry by starting above the topmost stub.
    InfoStackAgent stub(nullptr, nullptr);
    stub.Invoke(builder);
    EXPECT_EQ(s, L"head\n>>\tstep\n>>\t");
}

}  // namespace
}  // namespace ovra
