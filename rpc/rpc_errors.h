// The concrete RPC errors without data of their own. Each has a fixed class id (Id(),
// StaticId()), a JSON-RPC code, an HTTP status line and a SOAP code:
//
//   throw ovra::rpc::InvalidParams(L"В объекте нет поля id");   // JSON-RPC -32602
//   throw ovra::rpc::MethodNotFound(L"no such method");          // 404 "404 Not Found"
//
// The errors that carry data are in data_errors.h.
#pragma once

#include <boost/uuid/uuid.hpp>
#include <optional>
#include <string>

#include "rpc/rpc_exception.h"

// The class id of a serialisable class.
#define OVRA_RPC_CLASS_ID                                                \
public:                                                                  \
    const boost::uuids::uuid& Id() const override { return StaticId(); } \
    static const boost::uuids::uuid& StaticId();

namespace ovra::rpc {

// Text that is not well-formed; carries the position of a parse error when known.
class ParseError : public BaseSerializableException {
    OVRA_RPC_CLASS_ID
public:
    explicit ParseError(const std::wstring& message,
                        std::optional<unsigned long> offset = std::nullopt);
    ParseError(const std::wstring& message, const std::wstring& user_message,
               std::optional<unsigned long> offset = std::nullopt);
    int JsonCode() const override { return -32700; }
    const std::optional<unsigned long>& GetErrorOffset() const { return offset_; }

private:
    std::optional<unsigned long> offset_;
};

class InvalidRequest : public BaseSerializableException {
    OVRA_RPC_CLASS_ID
public:
    // Message "Некорректный запрос".
    InvalidRequest();
    InvalidRequest(const std::wstring& message, const std::wstring& user_message);
    InvalidRequest(int code, const std::wstring& message, const std::wstring& user_message);
    int JsonCode() const override { return -32600; }
    std::pair<int, StringView> HttpCode() const override { return {400, L"400 Bad Request"}; }
};

class MethodNotFound : public BaseSerializableException {
    OVRA_RPC_CLASS_ID
public:
    using BaseSerializableException::BaseSerializableException;
    int JsonCode() const override { return -32601; }
    std::pair<int, StringView> HttpCode() const override { return {404, L"404 Not Found"}; }
};

class MethodNotAllowed : public BaseSerializableException {
    OVRA_RPC_CLASS_ID
public:
    // Forms without a user message use "Method Not Allowed" (also as the message of ()).
    MethodNotAllowed();
    explicit MethodNotAllowed(const std::wstring& message);
    MethodNotAllowed(const std::wstring& message, const std::wstring& user_message);
    MethodNotAllowed(int code, const std::wstring& message);
    MethodNotAllowed(int code, const std::wstring& message, const std::wstring& user_message);
    int JsonCode() const override { return -32600; }
    std::pair<int, StringView> HttpCode() const override {
        return {405, L"405 Method Not Allowed"};
    }
};

// A value of the wrong kind, a missing member.
class InvalidParams : public BaseSerializableException {
    OVRA_RPC_CLASS_ID
public:
    // Message "Неверные параметры".
    InvalidParams();
    using BaseSerializableException::BaseSerializableException;
    int JsonCode() const override { return -32602; }
};

class ServerError : public BaseSerializableException {
    OVRA_RPC_CLASS_ID
public:
    using BaseSerializableException::BaseSerializableException;
};

// Stands for an error whose class this process does not know (OriginalId) or could not
// rebuild; its own id otherwise.
class AbstractError : public BaseSerializableException {
    OVRA_RPC_CLASS_ID
public:
    explicit AbstractError(const std::wstring& message);
    AbstractError(const std::wstring& message, const std::wstring& user_message);
    AbstractError(const std::wstring& message, const std::wstring& user_message,
                  const std::wstring& hint);
    AbstractError(int code, const std::wstring& message);
    AbstractError(int code, const std::wstring& message, const std::wstring& user_message);
    AbstractError(int code, const std::wstring& message, const std::wstring& user_message,
                  const std::wstring& hint);
    // -32000 minus the code for codes 1 to 99, else -32000.
    int JsonCode() const override;
    int SoapCode() const override { return 1; }
    const boost::uuids::uuid& OriginalId() const { return originalId_; }
    void SetOriginalId(const boost::uuids::uuid& id) { originalId_ = id; }

private:
    boost::uuids::uuid originalId_;
};

class AbstractWarning : public BaseSerializableWarning {
    OVRA_RPC_CLASS_ID
public:
    explicit AbstractWarning(const std::wstring& message);
    AbstractWarning(const std::wstring& message, const std::wstring& user_message);
    int SoapCode() const override { return 1; }
};

// The int of the three-argument forms of these three is not used: the code stays -1.
class ResourceForbidden : public BaseSerializableException {
    OVRA_RPC_CLASS_ID
public:
    explicit ResourceForbidden(const std::wstring& message);
    ResourceForbidden(const std::wstring& message, const std::wstring& user_message);
    ResourceForbidden(int, const std::wstring& message, const std::wstring& user_message);
    std::pair<int, StringView> HttpCode() const override { return {403, L"403 Forbidden"}; }
};

class ResourceLocked : public BaseSerializableException {
    OVRA_RPC_CLASS_ID
public:
    explicit ResourceLocked(const std::wstring& message);
    ResourceLocked(const std::wstring& message, const std::wstring& user_message);
    ResourceLocked(int, const std::wstring& message, const std::wstring& user_message);
    std::pair<int, StringView> HttpCode() const override { return {423, L"423 Locked"}; }
};

class UserUnauthorized : public BaseSerializableException {
    OVRA_RPC_CLASS_ID
public:
    explicit UserUnauthorized(const std::wstring& message);
    UserUnauthorized(const std::wstring& message, const std::wstring& user_message);
    UserUnauthorized(int, const std::wstring& message, const std::wstring& user_message);
    std::pair<int, StringView> HttpCode() const override { return {401, L"401 Unauthorized"}; }
    std::vector<TypeIndex> ClassSignature() const override { return StaticClassSignature(); }
    static std::vector<TypeIndex> StaticClassSignature();
};

class SchemeNotFound : public BaseSerializableException {
    OVRA_RPC_CLASS_ID
public:
    explicit SchemeNotFound(const std::wstring& message);
    SchemeNotFound(const std::wstring& message, const std::wstring& user_message);
};

class MayBeIsItBot : public BaseSerializableException {
    OVRA_RPC_CLASS_ID
public:
    explicit MayBeIsItBot(const std::wstring& message);
    MayBeIsItBot(const std::wstring& message, const std::wstring& user_message);
    MayBeIsItBot(int code, const std::wstring& message, const std::wstring& user_message);
    std::pair<int, StringView> HttpCode() const override { return {429, L"429 Too Many Requests"}; }
};

class WSSError : public BaseSerializableException {
    OVRA_RPC_CLASS_ID
public:
    explicit WSSError(const std::wstring& message);
    WSSError(const std::wstring& message, const std::wstring& user_message);
};

// The location does not travel with the error.
class RedirectException : public BaseSerializableException {
    OVRA_RPC_CLASS_ID
public:
    explicit RedirectException(const std::wstring& message);
    RedirectException(const std::wstring& message, const std::wstring& user_message);
    RedirectException(int, const std::wstring& message, const std::wstring& user_message);
    // 301 "301 Moved Permanently" when moved permanently, else 302 "302 Redirect".
    std::pair<int, StringView> HttpCode() const override;
    const std::wstring& Location() const { return location_; }
    bool MovedPermanently() const { return movedPermanently_; }
    // Takes the location over; the argument is left with the old one.
    void SetLocation(std::wstring&& location, bool moved_permanently);

private:
    std::wstring location_;
    bool movedPermanently_ = false;
};

class AsyncFatalError : public BaseSerializableException {
    OVRA_RPC_CLASS_ID
public:
    explicit AsyncFatalError(const std::wstring& message);
    AsyncFatalError(const std::wstring& message, const std::wstring& user_message);
};

// Of the warning kind, on the exception base.
class NotModified : public BaseSerializableException {
    OVRA_RPC_CLASS_ID
public:
    // Message "Not Modified".
    NotModified();
    explicit NotModified(const std::wstring& message);
    NotModified(const std::wstring& message, const std::wstring& user_message);
    std::pair<int, StringView> HttpCode() const override { return {304, L"304 Not Modified"}; }
};

class OverLimitExtCalls : public BaseSerializableException {
    OVRA_RPC_CLASS_ID
public:
    explicit OverLimitExtCalls(const std::wstring& message);
    OverLimitExtCalls(const std::wstring& message, const std::wstring& user_message);
    OverLimitExtCalls(int code, const std::wstring& message, const std::wstring& user_message);
};

class TryAgainException : public BaseSerializableWarning {
    OVRA_RPC_CLASS_ID
public:
    explicit TryAgainException(const std::wstring& message);
    TryAgainException(const std::wstring& message, const std::wstring& user_message);
    TryAgainException(int code, const std::wstring& message, const std::wstring& user_message);
    int SoapCode() const override { return 1; }
};

class ServiceInChainUnavailable : public BaseSerializableException {
    OVRA_RPC_CLASS_ID
public:
    ServiceInChainUnavailable(const std::wstring& message, const std::wstring& user_message);
    ServiceInChainUnavailable(int code, const std::wstring& message,
                              const std::wstring& user_message);
    std::vector<TypeIndex> ClassSignature() const override { return StaticClassSignature(); }
    static std::vector<TypeIndex> StaticClassSignature();
};

class ProxyAuthorizationException : public BaseSerializableException {
    OVRA_RPC_CLASS_ID
public:
    // Code 407; the user message is the translated "Ошибка авторизации прокси сервера: %1%"
    // with the message in place of %1%.
    explicit ProxyAuthorizationException(const std::wstring& message);
    // Code -1.
    ProxyAuthorizationException(const std::wstring& message, const std::wstring& user_message);
    // Code 407; the int is not used.
    ProxyAuthorizationException(int, const std::wstring& message, const std::wstring& user_message);
};

// No byte of the resource was selected by a Range header. Not serialisable.
class RequestedRangeNotSatisfiable : public RpcException {
public:
    // Message "Requested Range Not Satisfiable", code -1.
    explicit RequestedRangeNotSatisfiable(unsigned long size);
    unsigned long Size() const { return size_; }

private:
    unsigned long size_;
};

namespace detail {

// The class ids in registration order (0: ParseError ... 24: ProxyAuthorizationException).
inline constexpr int kErrorClassCount = 25;
const boost::uuids::uuid& ErrorClassId(int index);

}  // namespace detail
}  // namespace ovra::rpc
