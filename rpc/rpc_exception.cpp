/*
 * Supplies the behaviour that the errors share: the cause chain, default codes and data, type
 * signatures and the warning kind. A class that overrides nothing reports SOAP code 0, JSON code
 * -32000, no HTTP status and null data. The HTTP error pair stands apart, directly on Exception.
 * The two helpers at the end give an error its causes, hint, kind, code and URL text: one fills an
 * existing object and returns false on failure, the other throws a new AbstractError.
 */
#include "rpc/rpc_exception.h"

#include <memory>
#include <stdexcept>

#include "base/text/private_data_masking.h"
#include "base/text/url_utils.h"
#include "rpc/rpc_errors.h"

namespace ovra::rpc {

RpcException::Cause::Cause(const std::wstring& method, const std::wstring& message)
    : method(method), message(message) {}

void RpcException::Cause::Write(IObjectWriter& writer) const {
    writer.BeginWriteObject();
    writer.BeginWriteObjectElem(L"method");
    // c_str() ends the text at the first zero character, so a string holding a, zero, b is written
    // as "a". The same goes for the message below.
    writer.WriteElem(StringView(method.c_str()));
    writer.EndWriteObjectElem(L"method");
    writer.BeginWriteObjectElem(L"message");
    writer.WriteElem(StringView(message.c_str()));
    writer.EndWriteObjectElem(L"message");
    writer.EndWriteObject();
}

const std::vector<RpcException::Cause>& RpcException::CauseChain() const { return causes_; }

void RpcException::SetCauseChain(const std::vector<Cause>& causes) { causes_ = causes; }

// A derived class that needs its own entry has to override this and define its own
// StaticClassSignature(). Otherwise it reports the base's list.
std::vector<TypeIndex> BaseSerializableException::ClassSignature() const {
    return StaticClassSignature();
}

std::vector<TypeIndex> BaseSerializableException::StaticClassSignature() {
    auto signature = Exception::StaticClassSignature();
    signature.emplace_back(typeid(BaseSerializableException));
    return signature;
}

int BaseSerializableException::SoapCode() const { return 0; }

int BaseSerializableException::JsonCode() const { return -32000; }

// Code 0 with an empty line stands for no HTTP status of its own.
std::pair<int, StringView> BaseSerializableException::HttpCode() const { return {0, {}}; }

// Writes an explicit null, so one value is produced even when there is no data.
void BaseSerializableException::SerializeData(IObjectWriter& writer) const {
    writer.WriteNullElem();
}

// Ignores its input, so data given to a class without any is dropped without an error.
void BaseSerializableException::DeserializeData(const IObjectReader&) {}

BaseSerializableWarning::BaseSerializableWarning(const std::wstring& message)
    : BaseSerializableException(message) {
    // The base constructors take no kind, so all five constructors here repeat this call. One
    // without it would produce an Error.
    SetExceptionType(Warning);
}

BaseSerializableWarning::BaseSerializableWarning(const std::wstring& message,
                                                 const std::wstring& user_message)
    : BaseSerializableException(message, user_message) {
    SetExceptionType(Warning);
}

BaseSerializableWarning::BaseSerializableWarning(int code, const std::wstring& message,
                                                 const std::wstring& user_message)
    : BaseSerializableException(code, message, user_message) {
    SetExceptionType(Warning);
}

BaseSerializableWarning::BaseSerializableWarning(const std::wstring& message,
                                                 const std::wstring& user_message,
                                                 const std::wstring& hint)
    : BaseSerializableException(message, user_message, hint) {
    SetExceptionType(Warning);
}

BaseSerializableWarning::BaseSerializableWarning(int code, const std::wstring& message,
                                                 const std::wstring& user_message,
                                                 const std::wstring& hint)
    : BaseSerializableException(code, message, user_message, hint) {
    SetExceptionType(Warning);
}

// Not an RpcException, so it has no cause chain, class id or JSON code.
GenericHttpError::GenericHttpError(int code, const std::wstring& message)
    : Exception(code, message) {}

GenericHttpError::GenericHttpError(int code, const std::wstring& message,
                                   const std::string& reply_body)
    : Exception(code, message), replyBody_(reply_body) {}

std::vector<TypeIndex> GenericHttpError::ClassSignature() const { return StaticClassSignature(); }

std::vector<TypeIndex> GenericHttpError::StaticClassSignature() {
    auto signature = Exception::StaticClassSignature();
    signature.emplace_back(typeid(GenericHttpError));
    return signature;
}

GenericHttpWarning::GenericHttpWarning(int code, const std::wstring& message)
    : GenericHttpError(code, message) {
    // Replaces the kind left by the GenericHttpError part, which is built first.
    SetExceptionType(Warning);
}

GenericHttpWarning::GenericHttpWarning(int code, const std::wstring& message,
                                       const std::string& reply_body)
    : GenericHttpError(code, message, reply_body) {
    SetExceptionType(Warning);
}

std::vector<TypeIndex> GenericHttpWarning::ClassSignature() const { return StaticClassSignature(); }

// Extends the list of GenericHttpError, so the warning's signature contains its parent's as a
// prefix.
std::vector<TypeIndex> GenericHttpWarning::StaticClassSignature() {
    auto signature = GenericHttpError::StaticClassSignature();
    signature.emplace_back(typeid(GenericHttpWarning));
    return signature;
}

namespace detail {

// Both helpers below use this function, so the URL passes through HideUrlSecrets() before it
// enters the log data. The leading space lets the text follow another one.
std::wstring UrlLogText(const std::wstring& url) {
    return L" при запросе url " + HideUrlSecrets(url);
}

// Nothing escapes from here, not even a failed allocation. After false the error may be partly
// filled, since earlier steps are not undone.
bool SetupSerializableExceptionData(BaseSerializableException& error, const IObjectReader& data,
                                    const std::vector<RpcException::Cause>& causes,
                                    const std::wstring& url, const std::wstring& hint,
                                    Exception::ExceptionType type, int code) noexcept {
    try {
        error.SetCauseChain(causes);
        // An empty URL attaches no log data.
        if (!url.empty())
            error.AttachErrorInfo(std::make_shared<AuxillaryLogData>(UrlLogText(url)));
        error.SetErrorUserHint(hint);
        error.SetExceptionType(type);
        error.SetErrorCode(code);
        // Runs last, so the class's own reader finds the causes, hint, kind and code already set,
        // and a failure while reading does not prevent them from being set.
        error.DeserializeData(data);
        return true;
    } catch (...) {
        return false;
    }
}

void ThrowAbstractError(const wchar_t* message, const wchar_t* user_message, const wchar_t* hint,
                        const std::vector<RpcException::Cause>& causes, const std::wstring& url,
                        Exception::ExceptionType type, int code) {
    // Must come before the pointers are turned into strings, which is undefined for null. A null
    // text therefore ends in std::logic_error instead of an AbstractError. Empty texts pass.
    if (!message || !user_message || !hint)
        throw std::logic_error("basic_string: construction from null is not valid");
    AbstractError error(code, message, user_message);
    error.SetCauseChain(causes);
    error.SetErrorUserHint(hint);
    error.AttachErrorInfo(std::make_shared<AuxillaryLogData>(UrlLogText(url)));
    // Replaces the Error kind from construction, so an AbstractError can also stand for a warning.
    error.SetExceptionType(type);
    // Throws a copy with the static type AbstractError, so nothing is sliced off.
    throw error;
}

}  // namespace detail
}  // namespace ovra::rpc
