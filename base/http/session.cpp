/*
 * Keeps the state of the call being served, separately for each execution context: a stack of
 * context pointers, a stack of call frames and the client data beside them. The static operations
 * reach it through SessionData::Current(), which creates it on first use, while the process-wide
 * provider list is guarded by a shared lock. Scope objects push a context, then a frame, and undo
 * both in reverse; lookups read the stacks from the top for the current call and from the bottom
 * for the task. When work moves to another thread, a registered saver takes a snapshot and the
 * function it returns installs that there.
 */
#include "base/http/session.h"

#include <boost/thread/shared_mutex.hpp>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "base/http/session_data.h"
#include "base/process/thread_initializer.h"
#include "base/text/context_specific_storage.h"
#include "base/text/error_log.h"
#include "base/values/base64.h"

namespace ovra {

namespace {

// Constant initialisation makes both keys usable from the initialisers of other source files,
// whatever order those run in.
constinit ContextSpecificPtr<SessionData> session_key;
constinit ContextSpecificPtr<std::size_t> invoke_depth_key;

// _Context takes the lock shared, so threads can fill their default contexts at the same time;
// AddContextProvider takes it exclusively because growing the vector moves its elements.
struct ProviderList {
    boost::shared_mutex lock;
    std::vector<std::shared_ptr<ContextProvider>> providers;
};

// Never destroyed, as the session's storage: exit handlers and static destructors that run
// after a first use in main still read the session.
ProviderList& Providers() {
    static ProviderList* const list = new ProviderList();
    return *list;
}

// MethodName and TaskMethodName return references, so an absent name needs a string that outlives
// its callers, including those that run at exit.
const std::wstring& EmptyText() {
    static const std::wstring* const empty = new std::wstring();
    return *empty;
}

[[noreturn]] void ThrowNoFrame() {
    detail::ThrowInternalError(
        L"Сессия не содержит информации о контексте текущего выполняемого метода/модуля");
}

// Searches from the top and passes over module-only frames, whose method name is empty: with a
// frame for "A.X" and a module entry above it, the result is still "A.X". The pointer refers into
// the session's own stack, so it must not be kept after that frame is popped. Null when no method
// frame exists.
const Session::Frame* InnermostMethodFrame() {
    const auto& frames = SessionData::Current().frames;
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        if (!it->MethodName().empty()) return &*it;
    }
    return nullptr;
}

// The same search from the bottom: when "A.X" has called "B.Y", this finds "A.X" and
// InnermostMethodFrame finds "B.Y".
const Session::Frame* OutermostMethodFrame() {
    for (const Session::Frame& frame : SessionData::Current().frames) {
        if (!frame.MethodName().empty()) return &frame;
    }
    return nullptr;
}

void LogEmptyMethodName(const std::wstring& name) {
    if (name.empty()) ErrorMsg(L"Установка в сессию пустого названия метода.");
}

void LogEmptyModuleName(bool empty) {
    if (empty) ErrorMsg(L"Установка в сессию пустого названия модуля.");
}

// Pushes the context, runs the checks and pushes the frame; the context is popped again
// when that fails.
template <class Build>
void PushContextAndFrame(IContext& context, Build&& build) {
    // Stays outside the try block: if this push throws, nothing was added, and the _Pop below
    // would remove the context of an outer scope.
    Session::_Push(context);
    try {
        build();
    } catch (...) {
        // A constructor that throws never has its own destructor run, so ~FramePusher cannot undo
        // the push in this case.
        Session::_Pop();
        throw;
    }
}

// The snapshot of the handing thread's session, installed on the thread that runs the task.
std::function<void()> SessionSaver() {
    SessionData& current = SessionData::Current();
    auto snapshot = std::make_shared<SessionData>(current);
    // The current context travels as a clone, because the original may belong to a scope that ends
    // before the task runs. With an empty stack this is the default context, already filled by the
    // providers.
    snapshot->defaultContext = Session::_Context().Clone();
    return [snapshot] {
        SessionData& target = SessionData::Current();
        // A thread that receives several hand-overs keeps only the newest default context
        // on its stack: an earlier one is released here and must not stay there.
        if (IContext* replaced = target.defaultContext.get()) {
            std::erase(target.contexts, replaced);
        }
        // Cloned again on each run, so tasks started from one snapshot do not write into the same
        // context. defaultContext owns the clone; the context stack holds only its address.
        target.defaultContext = snapshot->defaultContext->Clone();
        // Assigned, not appended: frames left on this thread by an earlier hand-over are replaced.
        target.frames = snapshot->frames;
        target.internalIP = snapshot->internalIP;
        target.externalIP = snapshot->externalIP;
        target.cookies = snapshot->cookies;
        target.deviceId = snapshot->deviceId;
        target.headers = snapshot->headers;
        // Being on the stack, the clone is what _Context finds, and the providers do not run over
        // the handed values.
        target.contexts.push_back(target.defaultContext.get());
    };
}

const ThreadInitializer::Registrator session_saver_registration(SessionSaver, {});

}  // namespace

// Leaves out contexts and defaultContext. The stack holds raw pointers whose targets live only as
// long as the scopes that pushed them, so SessionSaver puts a clone in the copy instead.
SessionData::SessionData(const SessionData& other)
    : frames(other.frames),
      internalIP(other.internalIP),
      externalIP(other.externalIP),
      deviceId(other.deviceId),
      cookies(other.cookies) {
    headers.Copy(other.headers);
}

SessionData& SessionData::Current() { return session_key.GetOrCreate(); }

void AddContextProvider(std::shared_ptr<ContextProvider> provider) {
    ProviderList& list = Providers();
    std::unique_lock lock(list.lock);
    list.providers.push_back(std::move(provider));
}

std::size_t CurrentInvokeDepth() {
    // get() does not create the value, so merely asking for the depth leaves the storage
    // untouched.
    const std::size_t* depth = invoke_depth_key.get();
    return depth ? *depth : 0;
}

void SetCurrentInvokeDepth(std::size_t depth) { invoke_depth_key.GetOrCreate() = depth; }

Session::Frame::Frame(std::vector<std::wstring> moduleNames)
    : moduleNames_(std::move(moduleNames)) {}

Session::Frame::Frame(const std::wstring& methodName, unsigned long numArgs)
    : methodName_(methodName), numArgs_(numArgs) {}

Session::Frame::Frame(const std::wstring& methodName, unsigned long numArgs, int protocolVersion)
    : methodName_(methodName), numArgs_(numArgs), protocolVersion_(protocolVersion) {}

Session::Frame::Frame(std::vector<std::wstring> moduleNames, const std::wstring& methodName,
                      unsigned long numArgs)
    : moduleNames_(std::move(moduleNames)), methodName_(methodName), numArgs_(numArgs) {}

Session& Session::Instance() {
    static Session* instance = new Session();
    return *instance;
}

IContext& Session::Context() { return _Context(); }

IContext& Session::_Context() {
    SessionData& data = SessionData::Current();
    if (!data.contexts.empty()) return *data.contexts.back();
    if (!data.defaultContext) data.defaultContext = std::make_shared<BaseContext>();
    ProviderList& list = Providers();
    // The lock is held while the providers run. Provide must therefore not call
    // AddContextProvider, which would wait for this same lock, nor ask for the current context
    // while the stack is empty, which would enter this function again.
    std::shared_lock lock(list.lock);
    for (const auto& provider : list.providers) provider->Provide(*data.defaultContext);
    return *data.defaultContext;
}

IContext& Session::_TaskContext() {
    SessionData& data = SessionData::Current();
    if (data.contexts.empty()) return _Context();
    // With contexts C1 and then C2 pushed, this gives C1 while _Context gives C2.
    return *data.contexts.front();
}

void Session::Push(IContext& context) { _Push(context); }
void Session::_Push(IContext& context) { SessionData::Current().contexts.push_back(&context); }
void Session::Pop() { _Pop(); }

void Session::_Pop() {
    SessionData& data = SessionData::Current();
    // An unmatched Pop has nothing to remove.
    if (!data.contexts.empty()) data.contexts.pop_back();
    // With two contexts pushed, the first _Pop keeps the cookies and the second forgets them, so
    // they last through nested calls but do not pass to the next task.
    if (data.contexts.empty()) data.cookies.reset();
}

const wchar_t* Session::Get(int key) { return _Context().Get(key); }
const wchar_t* Session::Get(const wchar_t* key) { return key ? _Context().Get(key) : nullptr; }
std::wstring Session::Get(const std::wstring& key) { return _Context().Get(key); }
void Session::Set(int key, const wchar_t* value) { _Context().Set(key, value); }
void Session::Set(int key, const std::wstring& value) { _Context().Set(key, value.c_str()); }
void Session::Set(const wchar_t* key, const wchar_t* value) { _Context().Set(key, value); }
void Session::Set(const std::wstring& key, const std::wstring& value) {
    _Context().Set(key.c_str(), value.c_str());
}
void Session::Reset(int key) { _Context().DoSet(key, nullptr); }
void Session::Reset(const wchar_t* key) {
    if (key) _Context().DoSet(key, nullptr);
}
void Session::Reset(const std::wstring& key) { _Context().DoSet(key.c_str(), nullptr); }
const wchar_t* Session::ID() { return Get(0); }

void Session::PushBuiltFrame(Frame frame) {
    SessionData::Current().frames.push_back(std::move(frame));
}

void Session::PopFrame() {
    SessionData& data = SessionData::Current();
    // Checked first because pop_back on an empty container is undefined behaviour.
    if (data.frames.empty()) ThrowNoFrame();
    data.frames.pop_back();
}

Session::Frame& Session::CurrentFrame() {
    SessionData& data = SessionData::Current();
    if (data.frames.empty()) ThrowNoFrame();
    return data.frames.back();
}

bool Session::CurrentFrameExists() { return !SessionData::Current().frames.empty(); }

std::deque<Session::Frame> Session::NonEmptyFrames() {
    std::deque<Frame> frames;
    for (const Frame& frame : SessionData::Current().frames) {
        if (!frame.MethodName().empty()) frames.push_back(frame);
    }
    return frames;
}

const std::wstring& Session::MethodName() {
    const Frame* frame = InnermostMethodFrame();
    // The reference points into the frame itself; copy the text if it is needed after the frame is
    // popped.
    return frame ? frame->MethodName() : EmptyText();
}

unsigned long Session::MethodArgNum() {
    const Frame* frame = InnermostMethodFrame();
    return frame ? frame->MethodNumArgs() : 0;
}

std::wstring Session::ObjectName() {
    const std::wstring& name = MethodName();
    // "Obj.Method" gives "Obj". Without a dot, find returns npos and substr yields the whole name.
    return name.substr(0, name.find(L'.'));
}

const std::wstring& Session::TaskMethodName() {
    const Frame* frame = OutermostMethodFrame();
    return frame ? frame->MethodName() : EmptyText();
}

unsigned long Session::TaskMethodNumArgs() {
    const Frame* frame = OutermostMethodFrame();
    return frame ? frame->MethodNumArgs() : 0;
}

int Session::TaskProtocolVersion() {
    const Frame* frame = OutermostMethodFrame();
    // 0 also comes back for a frame that was pushed without a protocol version.
    return frame ? frame->ProtocolVersion() : 0;
}

std::size_t Session::InvokeDepth() { return CurrentInvokeDepth(); }

std::wstring Session::DecodeOriginalMethodName(StringView name) {
    // The Base64 alphabet has no ".", so a dotted name cannot be an encoded one. "T2JqLk0=" has no
    // dot and decodes to "Obj.M".
    if (name.contains(L'.')) return name.to_string();
    if (auto decoded = TryBase64ToStr(name, Encoding::UTF8)) return *decoded;
    return name.to_string();
}

ContextPusher::ContextPusher(IContext& context) { Session::Push(context); }
ContextPusher::~ContextPusher() {
    try {
        Session::Pop();
    } catch (...) {
        // Only when the context storage is gone at exit; nothing is left to pop then.
    }
}

FramePusher::FramePusher(IContext& context, const std::wstring& moduleName,
                         const std::wstring& methodName, unsigned long numArgs) {
    PushContextAndFrame(context, [&] {
        LogEmptyMethodName(methodName);
        LogEmptyModuleName(moduleName.empty());
        Session::PushFrame(std::vector<std::wstring>{moduleName}, methodName, numArgs);
    });
}

FramePusher::FramePusher(IContext& context, const std::wstring& methodName, unsigned long numArgs) {
    PushContextAndFrame(context, [&] {
        LogEmptyMethodName(methodName);
        Session::PushFrame(methodName, numArgs);
    });
}

FramePusher::FramePusher(IContext& context, const std::wstring& methodName, unsigned long numArgs,
                         int protocolVersion) {
    PushContextAndFrame(context, [&] {
        LogEmptyMethodName(methodName);
        Session::PushFrame(methodName, numArgs, protocolVersion);
    });
}

FramePusher::FramePusher(IContext& context, const std::vector<StringView>& moduleNames) {
    PushContextAndFrame(context, [&] {
        // Tests the list and not its entries: a list holding one empty name is not logged.
        LogEmptyModuleName(moduleNames.empty());
        std::vector<std::wstring> names;
        names.reserve(moduleNames.size());
        // The frame keeps its own strings, so the viewed texts need not outlive this constructor.
        for (const StringView& name : moduleNames) names.push_back(name.to_string());
        Session::PushFrame(std::move(names));
    });
}

// A lone string names a module here. The frame has no method name, so MethodName goes on reporting
// the enclosing method.
FramePusher::FramePusher(IContext& context, const std::wstring& moduleName) {
    PushContextAndFrame(context, [&] {
        LogEmptyModuleName(moduleName.empty());
        Session::PushFrame(std::vector<std::wstring>{moduleName});
    });
}

// Undoes the constructor in reverse order. The frame check keeps PopFrame from throwing, which
// would skip the Pop after it and leave the context on the stack.
FramePusher::~FramePusher() {
    try {
        // Scope objects are strictly nested; an unmatched one leaves nothing to pop.
        if (Session::CurrentFrameExists()) Session::PopFrame();
        Session::Pop();
    } catch (...) {
        // Only when the context storage is gone at exit.
    }
}

SessionKeyPusher::SessionKeyPusher(const std::wstring& key, const std::wstring& value)
    : key_(key), wasAbsent_(true) {
    // The old value is copied before Set replaces it. The flag tells a missing key from one
    // holding an empty text, since previous_ is empty in both cases.
    if (const wchar_t* previous = Session::_Context().Get(key_.c_str())) {
        previous_ = previous;
        wasAbsent_ = false;
    }
    Session::_Context().Set(key_.c_str(), value.c_str());
}

SessionKeyPusher::~SessionKeyPusher() {
    try {
        // Nested scopes on one key unwind in turn: if the value was "a", the outer scope set "b"
        // and the inner "c", the inner restores "b" and the outer "a".
        Session::_Context().Set(key_.c_str(), wasAbsent_ ? nullptr : previous_.c_str());
    } catch (...) {
        // A destructor must not throw; the value stays as it is.
    }
}

}  // namespace ovra
