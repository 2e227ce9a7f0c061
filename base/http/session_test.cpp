/*
 * Checks the session as its callers see it: values, context and frame stacks, client addresses,
 * cookies, headers, device id and rights. Session state belongs to the calling thread, so most
 * tests run their body through InFreshThread, which starts a thread and joins it before returning.
 * Pusher objects put contexts, frames and keys in place and take them away at the end of their
 * scope, so the order of declarations and braces decides what each check sees. Context providers
 * and the service data bus are shared beyond one thread, and the tests that use them compare call
 * counts or use keys of their own.
 */
#include "base/http/session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "base/config/service_data_bus.h"
#include "base/files/test_temp_folder.h"
#include "base/http/http_headers.h"
#include "base/process/thread_data.h"
#include "base/records/record.h"

namespace ovra {
namespace {

TEST(Session, ValuesBelongToTheCallingThread) {
    EXPECT_EQ(Session::Get(L"test.key"), nullptr);
    Session::Set(L"test.key", L"one");
    EXPECT_STREQ(Session::Get(L"test.key"), L"one");
    Session::Set(L"test.key", L"two");
    EXPECT_STREQ(Session::Get(L"test.key"), L"two");

    // The other thread starts without the key and writes its own value under it; neither the read
    // nor the write touches this thread's "two".
    std::wstring seen = L"unset";
    std::thread([&] {
        const wchar_t* value = Session::Get(L"test.key");
        seen = value ? value : L"(none)";
        Session::Set(L"test.key", L"thread");
    }).join();
    EXPECT_EQ(seen, L"(none)");
    EXPECT_STREQ(Session::Get(L"test.key"), L"two");

    Session::Reset(L"test.key");
    EXPECT_EQ(Session::Get(L"test.key"), nullptr);
    Session::Reset(L"test.key");  // absent: nothing happens
    Session::Reset(L"never.set");
    EXPECT_EQ(Session::Get(nullptr), nullptr);
}

TEST(Session, EmptyValueIsAValue) {
    Session::Set(L"test.empty", L"");
    // Null means absent, so a stored empty string has to come back as a non-null pointer.
    ASSERT_NE(Session::Get(L"test.empty"), nullptr);
    EXPECT_STREQ(Session::Get(L"test.empty"), L"");
    Session::Reset(L"test.empty");
}

// Each test gets a thread of its own, so it starts with a fresh session.
template <class F>
void InFreshThread(F&& body) {
    // The join makes it sound for bodies to capture the test's locals by reference, and lets
    // checks after the call read what the body wrote.
    std::thread(std::forward<F>(body)).join();
}

using test::ThrownMessage;

TEST(Session, ContextStackAndDefaultContext) {
    InFreshThread([] {
        // With nothing pushed this is the thread's default context; its address is kept to show
        // that the same object returns once the stack is empty again.
        IContext& fallback = Session::Context();
        Session::Set(0, L"default-sid");
        BaseContext outer;
        BaseContext inner;
        outer.Set(0, L"outer-sid");
        {
            ContextPusher first(outer);
            ContextPusher second(inner);
            // Context() is the innermost entry and _TaskContext() the outermost. Writes through
            // Session go to the innermost one, so "k" lands in inner.
            EXPECT_EQ(&Session::Context(), &inner);
            EXPECT_EQ(&Session::_TaskContext(), &outer);
            Session::Set(L"k", L"v");
            EXPECT_STREQ(inner.Get(L"k"), L"v");
        }
        EXPECT_EQ(&Session::Context(), &fallback);
        EXPECT_EQ(&Session::_TaskContext(), &fallback);
        // The id set before the pushes is still there, since the outer context received its own
        // value under key 0.
        EXPECT_STREQ(Session::ID(), L"default-sid");
        Session::Reset(0);
        EXPECT_EQ(Session::ID(), nullptr);
        // The std::wstring overload gives an empty string for an absent key, where the pointer
        // overload gives null.
        EXPECT_EQ(Session::Get(std::wstring(L"absent")), L"");
    });
}

class CountingProvider : public ContextProvider {
public:
    void Provide(IContext& context) override {
        ++calls;
        context.Set(L"provided", L"yes");
    }
    // Atomic because the provider is registered outside the thread that runs it, and other threads
    // may call it too.
    std::atomic<int> calls{0};
};

TEST(Session, ProvidersRunWhileTheStackIsEmpty) {
    auto provider = std::make_shared<CountingProvider>();
    AddContextProvider(provider);
    InFreshThread([&] {
        // Calls are compared as differences, so earlier calls do not matter. Two Context() calls
        // on an empty stack run the provider twice: it is not limited to the first use.
        const int before = provider->calls;
        Session::Context();
        Session::Context();
        EXPECT_EQ(provider->calls - before, 2);
        EXPECT_STREQ(Session::Get(L"provided"), L"yes");
        BaseContext pushed;
        ContextPusher scope(pushed);
        // Read after the push: from here on Context() finds a pushed entry and leaves the
        // providers alone.
        const int pushedCalls = provider->calls;
        Session::Context();
        EXPECT_EQ(provider->calls, pushedCalls);
    });
}

TEST(Session, FramesNameTheMethodAndTheTask) {
    InFreshThread([] {
        EXPECT_EQ(Session::MethodName(), L"");
        EXPECT_EQ(Session::MethodArgNum(), 0u);
        EXPECT_FALSE(Session::CurrentFrameExists());
        // Popping or reading a frame when there is none throws the same message in both cases.
        EXPECT_EQ(ThrownMessage([] { Session::PopFrame(); }),
                  L"Сессия не содержит информации о контексте текущего выполняемого метода/модуля");
        EXPECT_EQ(ThrownMessage([] { Session::CurrentFrame(); }),
                  L"Сессия не содержит информации о контексте текущего выполняемого метода/модуля");

        BaseContext context;
        // Four frames, of which only the first and third name a method. The unnamed ones are
        // passed over by the method queries: MethodName() is "Obj.Method" although a module frame
        // lies on top, and the task is the outermost named frame, "Task.Run".
        FramePusher task(context, L"Task.Run", 1, 7);
        FramePusher module(context, L"module");
        FramePusher method(context, L"mod", L"Obj.Method", 3);
        FramePusher modules(context, std::vector<StringView>{L"a", L"b"});
        EXPECT_EQ(Session::MethodName(), L"Obj.Method");
        EXPECT_EQ(Session::MethodArgNum(), 3u);
        EXPECT_EQ(Session::ObjectName(), L"Obj");
        EXPECT_EQ(Session::TaskMethodName(), L"Task.Run");
        EXPECT_EQ(Session::TaskMethodNumArgs(), 1u);
        EXPECT_EQ(Session::TaskProtocolVersion(), 7);
        // CurrentFrame() does not skip: it is the module list on top, with 0 arguments, while
        // MethodArgNum() still reports the 3 of "Obj.Method".
        EXPECT_EQ(Session::CurrentFrame().ModuleNames(), (std::vector<std::wstring>{L"a", L"b"}));
        EXPECT_EQ(Session::CurrentFrame().MethodNumArgs(), 0u);
        const auto frames = Session::NonEmptyFrames();
        // Frames without a method name are left out, and the rest keep their order from the
        // outside in.
        ASSERT_EQ(frames.size(), 2u);
        EXPECT_EQ(frames[0].MethodName(), L"Task.Run");
        EXPECT_EQ(frames[1].MethodName(), L"Obj.Method");
    });
}

TEST(Session, EmptyMethodNameIsStillPushed) {
    InFreshThread([] {
        BaseContext context;
        {
            // An empty name must still push both frame and context, or the pop at the end of the
            // scope would have nothing of its own to remove.
            FramePusher frame(context, L"", 3);
            EXPECT_TRUE(Session::CurrentFrameExists());
            EXPECT_EQ(&Session::Context(), &context);
            EXPECT_EQ(Session::ObjectName(), L"");
        }
        EXPECT_FALSE(Session::CurrentFrameExists());
        EXPECT_NE(&Session::Context(), &context);
        // Pushed by hand, so it needs the matching PopFrame below. A name without a dot is its own
        // object name.
        Session::PushFrame(L"NoDot", 0ul);
        EXPECT_EQ(Session::ObjectName(), L"NoDot");
        Session::PopFrame();
    });
}

TEST(Session, KeyPusherRestoresThePreviousValue) {
    InFreshThread([] {
        {
            SessionKeyPusher pusher(L"lang", L"en");
            EXPECT_STREQ(Session::Get(L"lang"), L"en");
        }
        // The key was absent before the pusher, so leaving the scope removes it; when it held
        // "ru", that value is put back instead.
        EXPECT_EQ(Session::Get(L"lang"), nullptr);
        Session::Set(L"lang", L"ru");
        {
            SessionKeyPusher pusher(L"lang", L"de");
            EXPECT_STREQ(Session::Get(L"lang"), L"de");
        }
        EXPECT_STREQ(Session::Get(L"lang"), L"ru");
    });
}

TEST(Session, DecodesOriginalMethodNames) {
    // Names that are not base64 come back unchanged: the dot here, and the blanks and "!" in the
    // last case, lie outside its alphabet.
    EXPECT_EQ(Session::DecodeOriginalMethodName(L"Obj.Method"), L"Obj.Method");
    EXPECT_EQ(Session::DecodeOriginalMethodName(L"0J/RgNC40LLQtdGC"), L"Привет");
    EXPECT_EQ(Session::DecodeOriginalMethodName(L"not base64!"), L"not base64!");
}

TEST(Session, FollowsATaskToAWorkerThread) {
    InFreshThread([] {
        BaseContext call;
        call.Set(0, L"sid-1");
        FramePusher frame(call, L"Obj.Method", 2);
        Session::AddOrReplaceHeader(L"X-Trace", L"t1");
        Session::SetCookie(L"c", L"v");
        Session::SetIPInfo(boost::none, boost::none, StringView(L"10.1.2.3"), boost::none);

        // The snapshot is taken at construction. The id changed on the next line therefore does
        // not reach the worker, which still sees "sid-1".
        ThreadData task;  // prepared here: takes the snapshot
        call.Set(0, L"sid-changed-later");

        std::wstring seenSid, seenMethod, seenHeader, seenCookie, seenIp;
        std::thread([&] {
            // The object has to stay alive while the session is read; it installs the snapshot on
            // this thread.
            ThreadDataUse use = task.PrepareThreadIfNeeded(false);
            seenSid = Session::ID() ? Session::ID() : L"(none)";
            seenMethod = Session::MethodName();
            seenHeader = Session::GetHeader(L"x-trace").value_or(StringView()).to_string();
            seenCookie = Session::GetCookie(L"c").value_or(L"(none)");
            seenIp = Session::InternalIP();
            // The worker's writes stay in its own copy: afterwards the caller's context still
            // holds "sid-changed-later" and its header is still "t1".
            Session::Set(0, L"worker");
            Session::AddOrReplaceHeader(L"X-Trace", L"t2");
        }).join();
        EXPECT_EQ(seenSid, L"sid-1");
        EXPECT_EQ(seenMethod, L"Obj.Method");
        EXPECT_EQ(seenHeader, L"t1");
        EXPECT_EQ(seenCookie, L"v");
        EXPECT_EQ(seenIp, L"10.1.2.3");
        EXPECT_STREQ(call.Get(0), L"sid-changed-later");
        EXPECT_EQ(Session::GetHeader(L"X-Trace").value_or(StringView()).to_string(), L"t1");
    });
}

TEST(SessionClient, AddressesFromTheRequest) {
    using O = boost::optional<StringView>;
    const struct {
        O forwarded, real, internal, peer;
        const wchar_t* expectedInternal;
        const wchar_t* expectedExternal;
    } cases[] = {
        {O(), O(), O(), O(), L"0.0.0.0", L"0.0.0.0"},
        {O(L"10.0.0.5,203.0.113.7"), O(), O(L"192.168.1.10"), O(), L"192.168.1.10", L"203.0.113.7"},
        {O(L"10.0.0.5, 203.0.113.7"), O(L" 8.8.8.8 "), O(L"bad"), O(L"172.16.0.1"), L"172.16.0.1",
         L"8.8.8.8"},
        {O(L"10.0.0.5, 203.0.113.7"), O(), O(L"192.168.1.10"), O(), L"192.168.1.10",
         L"192.168.1.10"},
        {O(L"10.0.0.1,127.0.0.1"), O(), O(), O(), L"0.0.0.0", L"127.0.0.1"},
    };
    for (const auto& c : cases) {
        InFreshThread([&] {
            Session::SetIPInfo(c.forwarded, c.real, c.internal, c.peer);
            EXPECT_EQ(Session::InternalIP(), c.expectedInternal);
            EXPECT_EQ(Session::ExternalIP(), c.expectedExternal);
            Session::ClearIPInfo();
            EXPECT_EQ(Session::ExternalIP(), L"0.0.0.0");
        });
    }
}

TEST(SessionClient, ChecksDottedQuads) {
    // The false rows each break one rule, among them a value over 255, a leading zero, too few or
    // too many parts, an empty part, a blank and a sign.
    const struct {
        const wchar_t* text;
        bool valid;
    } cases[] = {
        {L"0.0.0.0", true},    {L"255.255.255.255", true}, {L"199.249.250.9", true},
        {L"256.1.1.1", false}, {L"01.2.3.4", false},       {L"1.2.3", false},
        {L"1.2.3.4.5", false}, {L"1..2.3", false},         {L" 1.2.3.4", false},
        {L"", false},          {L"1.2.3.", false},         {L"-1.2.3.4", false},
    };
    for (const auto& c : cases) EXPECT_EQ(str_utils::CheckIPFormat(c.text), c.valid) << c.text;
}

TEST(SessionClient, CookiesFromHeadersAndForTheResponse) {
    InFreshThread([] {
        Session::AddOrReplaceHeader(L"Cookie", L"sid=1; a=x");
        // Add keeps the first header, where AddOrReplaceHeader would drop it. Both are then parsed
        // in order, so "sid" ends as "2" and "a" stays "x".
        Session::GetHeaders().Add(L"Cookie", L"sid=2");
        // Asked before and after the first read, because parsing the request's cookies must not
        // make them response cookies.
        EXPECT_FALSE(Session::HaveResponseCookies());
        EXPECT_EQ(Session::GetCookie(L"sid").value_or(L""), L"2");
        EXPECT_EQ(Session::GetCookie(L"a").value_or(L""), L"x");
        EXPECT_FALSE(Session::HaveResponseCookies());

        Session::RemoveHeaders(L"cookie");
        EXPECT_EQ(Session::GetCookie(L"sid").value_or(L""), L"2");  // read once per stack
        Session::SetCookie(L"n", L"1");
        // The second call replaces the first cookie under the name, so one entry remains and it
        // carries the secure flag.
        Session::SetCookie(L"n", L"2", DateTime(2030, 1, 1, 0, 0, 0), true);
        EXPECT_EQ(Session::GetCookies().count(L"n"), 1u);
        EXPECT_TRUE(Session::GetCookies().at(L"n").secure);
        EXPECT_TRUE(Session::HaveResponseCookies());

        BaseContext context;
        // Pushing and popping a context drops the cookie map. The Cookie headers were removed
        // above, so rebuilding it finds no "sid".
        Session::Push(context);
        Session::Pop();
        EXPECT_FALSE(Session::HaveResponseCookies());
        EXPECT_FALSE(Session::GetCookie(L"sid"));
    });
}

TEST(SessionClient, DeviceCookieKeepsOrMakesTheId) {
    InFreshThread([] {
        Session::AddOrReplaceHeader(L"Cookie", L"did=abc");
        Session::SetDeviceId();
        EXPECT_EQ(Session::GetDeviceId(), L"abc");
        const Cookie& did = Session::GetCookies().at(L"did");
        // The id came from the client, yet it is sent back with new attributes and a new expiry.
        EXPECT_TRUE(did.IsResponseCookie());
        EXPECT_TRUE(did.secure);
        EXPECT_TRUE(did.httpOnly);
        EXPECT_EQ(did.sameSite, L"Lax");
        ASSERT_TRUE(did.expires);
        // Ten years less two or three days can end in the ninth year ahead: 3650 days after 1
        // January 2025 is 30 December 2034. Hence a bound of more than 8 years.
        EXPECT_GT(did.expires->Year(), DateTime::Now().Year() + 8);
    });
    InFreshThread([] {
        Session::AddOrReplaceHeader(L"Cookie", L"did=");
        Session::SetDeviceId();
        // A hyphenated UUID has 32 hex digits and 4 hyphens, 36 characters; the cookie and the
        // session must hold the same one.
        EXPECT_EQ(Session::GetDeviceId().size(), 36u);
        EXPECT_EQ(Session::GetCookie(L"did").value_or(L""), Session::GetDeviceId());
    });
}

TEST(SessionClient, HeadersAndIdentity) {
    InFreshThread([] {
        HttpHeaders headers;
        headers.Add(L"Host", L"example.org");
        Session::SetHeaders(headers);
        // Header names match without regard to case: "Host" is found as "host".
        EXPECT_EQ(Session::GetHeader(std::wstring(L"host")).value_or(StringView()).to_string(),
                  L"example.org");
        Session::ClearHeaders();
        EXPECT_FALSE(Session::GetHeader(L"Host"));
        // With no session id set, both numbers are 0.
        EXPECT_EQ(Session::UserID(), 0u);
        EXPECT_EQ(Session::ClientID(), 0u);
    });
}

TEST(SessionClient, RightsOfTheCurrentMethodAndDepth) {
    InFreshThread([] {
        BaseContext context;
        FramePusher method(context, L"mod", L"Obj.Method", 0);
        // Saved and put back at the end, since the depth is part of the key that Rights() looks
        // up.
        const std::size_t depth = CurrentInvokeDepth();
        SetCurrentInvokeDepth(2);
        EXPECT_EQ(Session::Rights(), nullptr);

        auto& bus = ServiceDataBus<BL, true>::Instance();
        Record stored;
        stored.AddBoolean(L"admin", true);
        // Stored for depth 1 while the current depth is 2, so the lookup must miss until the entry
        // ending in 2 is added.
        bus.Set(L"ovra3.rights.sessionObj.Method1", stored);
        EXPECT_EQ(Session::Rights(), nullptr);  // another depth
        bus.Set(L"ovra3.rights.sessionObj.Method2", stored);
        const std::shared_ptr<Record> rights = Session::Rights();
        ASSERT_NE(rights, nullptr);
        EXPECT_TRUE((*rights)[L"admin"].To<bool>());
        (*rights)[L"admin"].Set(false);  // a copy: the stored record keeps its value
        EXPECT_TRUE((*Session::Rights())[L"admin"].To<bool>());

        // An entry of the wrong type is not treated as absent: the lookup throws a cast error
        // instead of returning null.
        bus.Set(L"ovra3.rights.sessionObj.Method2", true);
        EXPECT_EQ(ThrownMessage([] { Session::Rights(); }), L"Ошибка приведения типов!");
        SetCurrentInvokeDepth(depth);
    });
}

}  // namespace
}  // namespace ovra
