/*
 * Defines the concrete errors on top of the shared base constructors, so a throw site chooses a
 * class and its texts while the class supplies the id, the kind and the protocol codes. A virtual
 * Id() call goes through the class's StaticId() to one indexed lookup, detail::ErrorClassId.
 * Constructors that differ only in the class name come from macros, and the macro chosen decides
 * whether a caller's int becomes the error code or is dropped. Classes that need to be told apart
 * by type signature append themselves to the base's list.
 */
#include "rpc/rpc_errors.h"

#include <utility>

#include "base/text/format.h"
#include "base/text/translation.h"
#include "rpc/rpc_constants.h"

namespace ovra::rpc {

namespace {

// Default user message of MethodNotAllowed. The 405 status line is a separate literal in the
// header, so changing this text does not change the HTTP reply line.
const wchar_t kMethodNotAllowed[] = L"Method Not Allowed";

}  // namespace

// The index is a position in the shared id order and must stay below detail::kErrorClassCount.
// Giving a class another index gives it another class's identity.
#define OVRA_RPC_STATIC_ID(Class, index) \
    const boost::uuids::uuid& Class::StaticId() { return detail::ErrorClassId(index); }

// The numbers skip 11, 17, 18 and 19. They must not be closed up: renumbering would shift the
// later classes onto wrong ids.
OVRA_RPC_STATIC_ID(ParseError, 0)
OVRA_RPC_STATIC_ID(InvalidRequest, 1)
OVRA_RPC_STATIC_ID(MethodNotFound, 2)
OVRA_RPC_STATIC_ID(MethodNotAllowed, 3)
OVRA_RPC_STATIC_ID(InvalidParams, 4)
OVRA_RPC_STATIC_ID(ServerError, 5)
OVRA_RPC_STATIC_ID(AbstractError, 6)
OVRA_RPC_STATIC_ID(AbstractWarning, 7)
OVRA_RPC_STATIC_ID(ResourceForbidden, 8)
OVRA_RPC_STATIC_ID(ResourceLocked, 9)
OVRA_RPC_STATIC_ID(UserUnauthorized, 10)
OVRA_RPC_STATIC_ID(SchemeNotFound, 12)
OVRA_RPC_STATIC_ID(MayBeIsItBot, 13)
OVRA_RPC_STATIC_ID(WSSError, 14)
OVRA_RPC_STATIC_ID(RedirectException, 15)
OVRA_RPC_STATIC_ID(AsyncFatalError, 16)
OVRA_RPC_STATIC_ID(NotModified, 20)
OVRA_RPC_STATIC_ID(OverLimitExtCalls, 21)
OVRA_RPC_STATIC_ID(TryAgainException, 22)
OVRA_RPC_STATIC_ID(ServiceInChainUnavailable, 23)
OVRA_RPC_STATIC_ID(ProxyAuthorizationException, 24)

ParseError::ParseError(const std::wstring& message, std::optional<unsigned long> offset)
    : BaseSerializableException(message), offset_(offset) {}

// The type of the second argument selects the overload: ParseError(L"bad", 12) stores offset 12,
// while a string there becomes the user message and leaves the offset empty.
ParseError::ParseError(const std::wstring& message, const std::wstring& user_message,
                       std::optional<unsigned long> offset)
    : BaseSerializableException(message, user_message), offset_(offset) {}

InvalidRequest::InvalidRequest() : BaseSerializableException(L"Некорректный запрос") {}

InvalidRequest::InvalidRequest(const std::wstring& message, const std::wstring& user_message)
    : BaseSerializableException(message, user_message) {}

InvalidRequest::InvalidRequest(int code, const std::wstring& message,
                               const std::wstring& user_message)
    : BaseSerializableException(code, message, user_message) {}

MethodNotAllowed::MethodNotAllowed()
    : BaseSerializableException(kMethodNotAllowed, kMethodNotAllowed) {}

// The caller's text goes into the message only, so details given here do not show up in the user
// message.
MethodNotAllowed::MethodNotAllowed(const std::wstring& message)
    : BaseSerializableException(message, kMethodNotAllowed) {}

MethodNotAllowed::MethodNotAllowed(const std::wstring& message, const std::wstring& user_message)
    : BaseSerializableException(message, user_message) {}

MethodNotAllowed::MethodNotAllowed(int code, const std::wstring& message)
    : BaseSerializableException(code, message, kMethodNotAllowed) {}

MethodNotAllowed::MethodNotAllowed(int code, const std::wstring& message,
                                   const std::wstring& user_message)
    : BaseSerializableException(code, message, user_message) {}

// Has to be written out although the class inherits the base constructors, because a
// using-declaration does not bring in a default constructor.
InvalidParams::InvalidParams() : BaseSerializableException(L"Неверные параметры") {}

// originalId_ has no initialiser in the class, so every constructor has to set it. Until
// SetOriginalId() is called, the error names itself as the original.
AbstractError::AbstractError(const std::wstring& message)
    : BaseSerializableException(message), originalId_(StaticId()) {}

AbstractError::AbstractError(const std::wstring& message, const std::wstring& user_message)
    : BaseSerializableException(message, user_message), originalId_(StaticId()) {}

AbstractError::AbstractError(const std::wstring& message, const std::wstring& user_message,
                             const std::wstring& hint)
    : BaseSerializableException(message, user_message, hint), originalId_(StaticId()) {}

AbstractError::AbstractError(int code, const std::wstring& message)
    : BaseSerializableException(code, message), originalId_(StaticId()) {}

AbstractError::AbstractError(int code, const std::wstring& message,
                             const std::wstring& user_message)
    : BaseSerializableException(code, message, user_message), originalId_(StaticId()) {}

AbstractError::AbstractError(int code, const std::wstring& message,
                             const std::wstring& user_message, const std::wstring& hint)
    : BaseSerializableException(code, message, user_message, hint), originalId_(StaticId()) {}

// The code is read at call time, so a later SetErrorCode() changes the result. Code 5 gives -32005
// and 99 gives -32099, the end of the range JSON-RPC reserves for server errors. 0, 100 and the
// default -1 all fall back to -32000, so the original code cannot be recovered from that value.
int AbstractError::JsonCode() const {
    const int code = ErrorCode();
    return code >= 1 && code <= 99 ? -32000 - code : -32000;
}

// The warning kind is set by the BaseSerializableWarning constructor, so nothing has to be done
// here.
AbstractWarning::AbstractWarning(const std::wstring& message) : BaseSerializableWarning(message) {}

AbstractWarning::AbstractWarning(const std::wstring& message, const std::wstring& user_message)
    : BaseSerializableWarning(message, user_message) {}

// Fits only classes that derive directly from BaseSerializableException, as the initialiser names
// that base. The header must declare both forms.
#define OVRA_RPC_TWO_TEXT_CONSTRUCTORS(Class)                                         \
    Class::Class(const std::wstring& message) : BaseSerializableException(message) {} \
    Class::Class(const std::wstring& message, const std::wstring& user_message)       \
        : BaseSerializableException(message, user_message) {}

// The three-argument form ignores its int: the code stays -1.
#define OVRA_RPC_IGNORED_CODE_CONSTRUCTOR(Class)                                     \
    Class::Class(int, const std::wstring& message, const std::wstring& user_message) \
        : BaseSerializableException(message, user_message) {}

// The base is a parameter because a constructor can initialise only its direct base here:
// TryAgainException passes BaseSerializableWarning, the others BaseSerializableException.
#define OVRA_RPC_CODE_CONSTRUCTOR(Class, Base)                                            \
    Class::Class(int code, const std::wstring& message, const std::wstring& user_message) \
        : Base(code, message, user_message) {}

// The macros used for a class must match its declarations in the header. ServiceInChainUnavailable
// has no form with a message alone, so it takes only the code macro and its two-text form is
// written by hand below.
OVRA_RPC_TWO_TEXT_CONSTRUCTORS(ResourceForbidden)
OVRA_RPC_IGNORED_CODE_CONSTRUCTOR(ResourceForbidden)
OVRA_RPC_TWO_TEXT_CONSTRUCTORS(ResourceLocked)
OVRA_RPC_IGNORED_CODE_CONSTRUCTOR(ResourceLocked)
OVRA_RPC_TWO_TEXT_CONSTRUCTORS(UserUnauthorized)
OVRA_RPC_IGNORED_CODE_CONSTRUCTOR(UserUnauthorized)
OVRA_RPC_TWO_TEXT_CONSTRUCTORS(SchemeNotFound)
OVRA_RPC_TWO_TEXT_CONSTRUCTORS(MayBeIsItBot)
OVRA_RPC_CODE_CONSTRUCTOR(MayBeIsItBot, BaseSerializableException)
OVRA_RPC_TWO_TEXT_CONSTRUCTORS(WSSError)
OVRA_RPC_TWO_TEXT_CONSTRUCTORS(RedirectException)
OVRA_RPC_IGNORED_CODE_CONSTRUCTOR(RedirectException)
OVRA_RPC_TWO_TEXT_CONSTRUCTORS(AsyncFatalError)
OVRA_RPC_TWO_TEXT_CONSTRUCTORS(OverLimitExtCalls)
OVRA_RPC_CODE_CONSTRUCTOR(OverLimitExtCalls, BaseSerializableException)
OVRA_RPC_CODE_CONSTRUCTOR(ServiceInChainUnavailable, BaseSerializableException)

std::vector<TypeIndex> UserUnauthorized::StaticClassSignature() {
    // The base's entries come first and the class itself last. Comparisons of signatures depend on
    // this order.
    auto signature = BaseSerializableException::StaticClassSignature();
    signature.emplace_back(typeid(UserUnauthorized));
    return signature;
}

// A new object answers 302, because movedPermanently_ starts as false.
std::pair<int, StringView> RedirectException::HttpCode() const {
    if (movedPermanently_) return {301, L"301 Moved Permanently"};
    return {302, L"302 Redirect"};
}

// Both values are replaced together, so the flag cannot remain from an earlier location. After the
// first call the argument is empty, as location_ was.
void RedirectException::SetLocation(std::wstring&& location, bool moved_permanently) {
    location_.swap(location);
    movedPermanently_ = moved_permanently;
}

// The base constructor leaves the kind at Error, so each constructor of this class has to set
// Warning itself.
NotModified::NotModified() : BaseSerializableException(L"Not Modified") {
    SetExceptionType(Warning);
}

NotModified::NotModified(const std::wstring& message) : BaseSerializableException(message) {
    SetExceptionType(Warning);
}

NotModified::NotModified(const std::wstring& message, const std::wstring& user_message)
    : BaseSerializableException(message, user_message) {
    SetExceptionType(Warning);
}

// Written by hand because the two-text macro initialises BaseSerializableException, which is not
// the direct base here.
TryAgainException::TryAgainException(const std::wstring& message)
    : BaseSerializableWarning(message) {}

TryAgainException::TryAgainException(const std::wstring& message, const std::wstring& user_message)
    : BaseSerializableWarning(message, user_message) {}

// The code is kept and the kind is still Warning: (7, message, user message) gives code 7.
OVRA_RPC_CODE_CONSTRUCTOR(TryAgainException, BaseSerializableWarning)

ServiceInChainUnavailable::ServiceInChainUnavailable(const std::wstring& message,
                                                     const std::wstring& user_message)
    : BaseSerializableException(message, user_message) {}

std::vector<TypeIndex> ServiceInChainUnavailable::StaticClassSignature() {
    auto signature = BaseSerializableException::StaticClassSignature();
    signature.emplace_back(typeid(ServiceInChainUnavailable));
    return signature;
}

// The template is translated first and filled in afterwards, so the lookup sees the fixed text
// with its placeholder and not the caller's message. The user message is built once, at
// construction, while the plain message stays unformatted.
ProxyAuthorizationException::ProxyAuthorizationException(const std::wstring& message)
    : BaseSerializableException(
          407, message,
          Format(StringView(rk(StringView(detail::ProxyAuthorizationTemplate()))), message)) {}

ProxyAuthorizationException::ProxyAuthorizationException(const std::wstring& message,
                                                         const std::wstring& user_message)
    : BaseSerializableException(message, user_message) {}

ProxyAuthorizationException::ProxyAuthorizationException(int, const std::wstring& message,
                                                         const std::wstring& user_message)
    : BaseSerializableException(407, message, user_message) {}

// Derives from RpcException directly, so a handler for BaseSerializableException does not catch
// it, and it has no class id or JSON code.
RequestedRangeNotSatisfiable::RequestedRangeNotSatisfiable(unsigned long size)
    : RpcException(L"Requested Range Not Satisfiable"), size_(size) {}

}  // namespace ovra::rpc
