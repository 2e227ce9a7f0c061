// ovra::Session: the state of the call the calling thread serves. A stack of call contexts
// (values by number or text key), a stack of call frames, the client's addresses, cookies,
// request headers and device id. Session is a façade of static operations over the
// ovra::SessionData of the current execution context (by default the thread), made on first
// use and destroyed with the context. A session follows work handed to another thread
// through the thread initialiser.
//
//   ovra::BaseContext call;
//   call.Set(0, L"7f3e21");
//   ovra::FramePusher frame(call, L"Obj.Method", 2);      // context and frame current
//   ovra::Session::ID();                                   // L"7f3e21"
//   ovra::Session::MethodName();                           // L"Obj.Method"
#pragma once

#include <boost/optional/optional.hpp>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/http/context.h"
#include "base/http/cookie.h"
#include "base/text/string_view.h"

namespace ovra {

class HttpHeaders;
class Record;

// Fills the default context of a thread whose context stack is empty. Called on every
// request for the current context while the stack is empty, on any thread: implementations
// must be thread-safe and tolerate repeated calls on the same context.
class ContextProvider {
public:
    virtual ~ContextProvider() = default;
    virtual void Provide(IContext& defaultContext) = 0;
};

// Appends a provider for the whole process; providers are never removed.
void AddContextProvider(std::shared_ptr<ContextProvider> provider);

// The nesting depth of method invocations in the current execution context (0 when none).
std::size_t CurrentInvokeDepth();
// Sets it; the method registry keeps it while it invokes methods.
void SetCurrentInvokeDepth(std::size_t depth);

class Session {
public:
    // One call frame: entry into modules (no method name) or into a method.
    class Frame {
    public:
        explicit Frame(std::vector<std::wstring> moduleNames);
        Frame(const std::wstring& methodName, unsigned long numArgs);
        Frame(const std::wstring& methodName, unsigned long numArgs, int protocolVersion);
        Frame(std::vector<std::wstring> moduleNames, const std::wstring& methodName,
              unsigned long numArgs);

        const std::vector<std::wstring>& ModuleNames() const { return moduleNames_; }
        const std::wstring& MethodName() const { return methodName_; }
        unsigned long MethodNumArgs() const { return numArgs_; }
        int ProtocolVersion() const { return protocolVersion_; }

    private:
        std::vector<std::wstring> moduleNames_;
        std::wstring methodName_;
        unsigned long numArgs_ = 0;
        int protocolVersion_ = 0;
    };

    Session() = default;
    Session(const Session&) {}
    // The process-wide façade; holds no state.
    static Session& Instance();

    // The top of the context stack; with an empty stack, the default context after every
    // context provider has run on it.
    static IContext& Context();
    static IContext& _Context();
    // The bottom of the context stack; _Context() when it is empty.
    static IContext& _TaskContext();
    // The context must stay alive until it is popped.
    static void Push(IContext& context);
    static void _Push(IContext& context);
    // Emptying the stack also forgets the cookies, read again from the headers next time.
    static void Pop();
    static void _Pop();

    // Values of the current context.
    static const wchar_t* Get(int key);
    static const wchar_t* Get(const wchar_t* key);
    static std::wstring Get(const std::wstring& key);
    static void Set(int key, const wchar_t* value);
    static void Set(int key, const std::wstring& value);
    static void Set(const wchar_t* key, const wchar_t* value);
    static void Set(const std::wstring& key, const std::wstring& value);
    static void Reset(int key);
    static void Reset(const wchar_t* key);
    static void Reset(const std::wstring& key);
    // The session id: the current context's value under number key 0.
    static const wchar_t* ID();

    template <class... Args>
    static void PushFrame(Args&&... args) {
        PushBuiltFrame(Frame(std::forward<Args>(args)...));
    }
    // Both throw the internal error "Сессия не содержит информации о контексте текущего
    // выполняемого метода/модуля" when there is no frame.
    static void PopFrame();
    static Frame& CurrentFrame();
    static bool CurrentFrameExists();
    // Copies of the method frames, outermost first.
    static std::deque<Frame> NonEmptyFrames();
    // The innermost method frame's name and argument count; empty and 0 without one.
    static const std::wstring& MethodName();
    static unsigned long MethodArgNum();
    // MethodName up to its first ".".
    static std::wstring ObjectName();
    // The outermost method frame's values; empty and 0 without one.
    static const std::wstring& TaskMethodName();
    static unsigned long TaskMethodNumArgs();
    static int TaskProtocolVersion();
    static std::size_t InvokeDepth();
    // A name without "." that is Base64 of UTF-8 text comes back decoded; any other as is.
    static std::wstring DecodeOriginalMethodName(StringView name);

    // Client data.
    static const std::wstring& InternalIP();
    static const std::wstring& ExternalIP();
    // Internal: the third, else the fourth argument that is an address. External: the first
    // public address of the comma-separated first argument, else the second argument when
    // it is an address, else the internal address. Missing ones are "0.0.0.0".
    static void SetIPInfo(const boost::optional<StringView>& forwardedFor,
                          const boost::optional<StringView>& realIp,
                          const boost::optional<StringView>& internalIp,
                          const boost::optional<StringView>& peerIp);
    static void ClearIPInfo();
    static unsigned int UserID();
    static unsigned int ClientID();

    // Reads the request's "Cookie" headers into the cookie map once.
    static void _CreateCookies();
    static void SetCookie(const std::wstring& name, Cookie cookie);
    static void SetCookie(const std::wstring& name, const std::wstring& value);
    static void SetCookie(const std::wstring& name, const std::wstring& value,
                          const DateTime& expires);
    static void SetCookie(const std::wstring& name, const std::wstring& value,
                          const DateTime& expires, bool secure);
    static void SetCookie(const std::wstring& name, const std::wstring& value,
                          const DateTime& expires, bool secure, bool httpOnly);
    static void SetCookie(const std::wstring& name, const std::wstring& value,
                          const DateTime& expires, bool secure, bool httpOnly,
                          const std::wstring& sameSite);
    static void SetCookie(const std::wstring& name, const std::wstring& value,
                          const DateTime& expires, const std::wstring& domain);
    static void SetCookie(const std::wstring& name, const std::wstring& value,
                          const DateTime& expires, const std::wstring& domain, bool secure,
                          bool httpOnly);
    static void SetCookie(const std::wstring& name, const std::wstring& value,
                          const DateTime& expires, const std::wstring& domain, bool secure,
                          bool httpOnly, const std::wstring& sameSite);
    static boost::optional<std::wstring> GetCookie(const std::wstring& name);
    static CookieMap& GetCookies();
    // Whether cookies to send back were set; never reads the request's cookies.
    static bool HaveResponseCookies();

    static HttpHeaders& GetHeaders();
    static boost::optional<StringView> GetHeader(StringView name);
    static boost::optional<StringView> GetHeader(const wchar_t* name);
    static boost::optional<StringView> GetHeader(const std::wstring& name);
    static void SetHeaders(const HttpHeaders& headers);
    static void ClearHeaders();
    static void AddOrReplaceHeader(StringView name, StringView value);
    static void RemoveHeaders(const StringView& name);

    static const std::wstring& GetDeviceId();
    // Keeps the request's "did" cookie value (or makes a new UUID) and sets the cookie again
    // for 3650 days, secure, HttpOnly, SameSite "Lax".
    static void SetDeviceId();
    static void SetDeviceId(const std::wstring& deviceId);

    // A copy of the rights record of the current method, kept on the context's service data
    // bus under "ovra3.rights.session" + MethodName() + InvokeDepth() in decimal; empty when
    // there is none. An entry of another type throws the internal error "Ошибка приведения
    // типов!".
    static std::shared_ptr<Record> Rights();

private:
    static void PushBuiltFrame(Frame frame);
};

// Makes the context current for the scope.
class ContextPusher {
public:
    explicit ContextPusher(IContext& context);
    ~ContextPusher();
    ContextPusher(const ContextPusher&) = delete;
    ContextPusher& operator=(const ContextPusher&) = delete;
};

// Makes the context and a frame current for the scope. An empty method or module name is
// logged as an error and still pushed.
class FramePusher {
public:
    FramePusher(IContext& context, const std::wstring& moduleName, const std::wstring& methodName,
                unsigned long numArgs);
    FramePusher(IContext& context, const std::wstring& methodName, unsigned long numArgs);
    FramePusher(IContext& context, const std::wstring& methodName, unsigned long numArgs,
                int protocolVersion);
    FramePusher(IContext& context, const std::vector<StringView>& moduleNames);
    FramePusher(IContext& context, const std::wstring& moduleName);
    ~FramePusher();
    FramePusher(const FramePusher&) = delete;
    FramePusher& operator=(const FramePusher&) = delete;
};

// Sets a text key of the current context for the scope, then restores (or erases) it in the
// context current at the end.
class SessionKeyPusher {
public:
    SessionKeyPusher(const std::wstring& key, const std::wstring& value);
    ~SessionKeyPusher();
    SessionKeyPusher(const SessionKeyPusher&) = delete;
    SessionKeyPusher& operator=(const SessionKeyPusher&) = delete;

private:
    std::wstring key_;
    std::wstring previous_;
    bool wasAbsent_;
};

namespace str_utils {
// A dotted-quad IPv4 address: four decimal parts 0-255 without sign, blanks or leading zeros.
bool CheckIPFormat(StringView text);
}  // namespace str_utils

}  // namespace ovra
