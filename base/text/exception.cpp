/*
 * Carries an error's code, technical message, user message, hint and kind, and turns them into
 * text. Constructors without a code delegate to those that take one, and WarningException runs the
 * same ones before switching the kind. Attached information sits in a container keyed by dynamic
 * class, which copies share through a shared pointer. Signatures grow by appending a class to its
 * base's list.
 */
#include "base/text/exception.h"

#include <cwchar>

#include "base/text/utf8.h"

namespace ovra {

// emplace does not replace an entry, so a pointer that Find gave out earlier stays valid while the
// container lives.
void ErrorInfoContainer::Insert(TypeIndex type, const std::shared_ptr<ErrorInfoBase>& item) {
    items_.emplace(type, item);
}

ErrorInfoBase* ErrorInfoContainer::Find(TypeIndex type) const {
    const auto it = items_.find(type);
    return it == items_.end() ? nullptr : it->second.get();
}

Exception::Exception(int code, const std::wstring& message) : code_(code), message_(message) {}

Exception::Exception(int code, const std::wstring& message, const std::wstring& user_message)
    : code_(code), message_(message), userMessage_(user_message) {}

Exception::Exception(int code, const std::wstring& message, const std::wstring& user_message,
                     const std::wstring& hint)
    : code_(code), message_(message), userMessage_(user_message), userHint_(hint) {}

Exception::Exception(const std::wstring& message) : Exception(-1, message) {}

Exception::Exception(const std::wstring& message, const std::wstring& user_message)
    : Exception(-1, message, user_message) {}

Exception::Exception(const std::wstring& message, const std::wstring& user_message,
                     const std::wstring& hint)
    : Exception(-1, message, user_message, hint) {}

Exception::~Exception() = default;

const char* Exception::what() const noexcept {
    // Encoded again on each call because SetErrorMsg may have changed the text; what_ keeps the
    // bytes alive for the returned pointer.
    what_ = detail::EncodeUtf8Replacing(message_.data(), message_.size(), '?');
    return what_.c_str();
}

const std::wstring& Exception::ErrorMessage() const { return message_; }

std::vector<TypeIndex> Exception::ClassSignature() const { return StaticClassSignature(); }

std::vector<TypeIndex> Exception::StaticClassSignature() { return {TypeIndex(typeid(Exception))}; }

// Returns Exception&, so throwing a chained result throws a plain Exception even when the object
// is of a derived class.
Exception& Exception::SetErrorCode(int code) {
    code_ = code;
    return *this;
}

Exception& Exception::SetErrorMsg(const std::wstring& message) {
    message_ = message;
    return *this;
}

Exception& Exception::SetErrorUserMsg(const std::wstring& user_message) {
    userMessage_ = user_message;
    return *this;
}

Exception& Exception::SetErrorUserHint(const std::wstring& hint) {
    userHint_ = hint;
    return *this;
}

std::wstring Exception::FormatErrorMessage() const {
    std::wstring text;
    text.reserve(256);
    // Each later part brings its own leading blank, so a skipped code leaves no double space: code
    // 0 with "x" gives " : error x".
    text += L" : error";
    if (code_ != 0) {
        text += L' ';
        text += std::to_wstring(code_);
    }
    if (!message_.empty()) {
        text += L' ';
        text += message_;
    } else {
        text += L" no error info specified";
    }
    return text;
}

void Exception::AttachErrorInfo(const std::shared_ptr<ErrorInfoBase>& item) {
    if (!item) return;
    // A copy made before this first attach has no container and will not see the item; later
    // copies share it.
    if (!errorInfo_) errorInfo_ = std::make_shared<ErrorInfoContainer>();
    // typeid of a reference to a polymorphic class gives the dynamic class, which is the key
    // GetErrorInfo looks up.
    const ErrorInfoBase& value = *item;
    errorInfo_->Insert(TypeIndex(typeid(value)), item);
}

ErrorInfoBase* Exception::FindErrorInfo(TypeIndex type) const {
    return errorInfo_ ? errorInfo_->Find(type) : nullptr;
}

// The kind is set in the body because the base constructors leave it at Error. The parenthesised
// lists pass through the macro as single arguments despite their commas.
#define OVRA_WARNING_CTOR(params, args) \
    WarningException::WarningException params : Exception args { SetExceptionType(Warning); }

OVRA_WARNING_CTOR((int code, const std::wstring& m), (code, m))
OVRA_WARNING_CTOR((int code, const std::wstring& m, const std::wstring& u), (code, m, u))
OVRA_WARNING_CTOR((int code, const std::wstring& m, const std::wstring& u, const std::wstring& h),
                  (code, m, u, h))
OVRA_WARNING_CTOR((const std::wstring& m), (m))
OVRA_WARNING_CTOR((const std::wstring& m, const std::wstring& u), (m, u))
OVRA_WARNING_CTOR((const std::wstring& m, const std::wstring& u, const std::wstring& h), (m, u, h))

#undef OVRA_WARNING_CTOR

std::vector<TypeIndex> WarningException::ClassSignature() const { return StaticClassSignature(); }

std::vector<TypeIndex> WarningException::StaticClassSignature() {
    auto signature = Exception::StaticClassSignature();
    signature.emplace_back(typeid(WarningException));
    return signature;
}

const wchar_t* ExceptionTypeName(Exception::ExceptionType type) {
    switch (type) {
        case Exception::Error:
            return L"error";
        case Exception::Warning:
            return L"warning";
    }
    return L"";
}

Exception::ExceptionType ExceptionTypeFromString(const wchar_t* text) {
    // Null is tested first because wcscmp needs a valid string.
    return text && std::wcscmp(text, L"warning") == 0 ? Exception::Warning : Exception::Error;
}

}  // namespace ovra
