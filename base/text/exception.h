// The exception family: ovra::Exception, the base of every error the libraries and the
// installer raise, with an integer code, a technical message, a user message, a hint and a
// class signature; ovra::WarningException (kind 1) and ovra::CommonException.
//
//   try {
//       throw ovra::Exception(42, L"disk is full", L"Недостаточно места");
//   } catch (const ovra::Exception& e) {
//       std::wcerr << e.FullInfo();   // " : error 42 disk is full"
//   }
//
// Derived classes get the six constructors and their signature from OVRA_EXCEPTION_CLASS.
// The member order and the order of the virtual operations are an interface: other
// libraries derive their error classes from these.
#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "base/process/program_exit_step.h"

namespace ovra {

// Identity of a class, ordered as std::type_index orders types.
using TypeIndex = std::type_index;

// Base of items that can be attached to an exception (at most one per class).
class ErrorInfoBase {
public:
    virtual ~ErrorInfoBase() = default;
};

// One attached value, told apart from others by its tag.
template <class Tag, class Value>
class ErrorInfo : public ErrorInfoBase {
public:
    explicit ErrorInfo(Value value) : value_(std::move(value)) {}
    const Value& value() const { return value_; }

private:
    Value value_;
};

class ErrorInfoContainer {
public:
    // Adds the item unless one of that class is present (the present one stays).
    void Insert(TypeIndex type, const std::shared_ptr<ErrorInfoBase>& item);
    // The item of that class, or null.
    ErrorInfoBase* Find(TypeIndex type) const;

private:
    std::map<TypeIndex, std::shared_ptr<ErrorInfoBase>> items_;
};

class Exception : public std::exception {
public:
    enum ExceptionType : int32_t { Error = 0, Warning = 1 };

    // The code is -1 when none is given; user message and hint are empty unless given.
    Exception(int code, const std::wstring& message);
    Exception(int code, const std::wstring& message, const std::wstring& user_message);
    Exception(int code, const std::wstring& message, const std::wstring& user_message,
              const std::wstring& hint);
    explicit Exception(const std::wstring& message);
    Exception(const std::wstring& message, const std::wstring& user_message);
    Exception(const std::wstring& message, const std::wstring& user_message,
              const std::wstring& hint);
    // Copies share the attached error information.
    Exception(const Exception& other) = default;
    Exception& operator=(const Exception& other) = default;
    ~Exception() override;

    // The message as UTF-8 (unencodable characters become "?"); valid until the next call.
    const char* what() const noexcept override;
    virtual const std::wstring& ErrorMessage() const;
    virtual std::vector<TypeIndex> ClassSignature() const;
    static std::vector<TypeIndex> StaticClassSignature();

    int ErrorCode() const { return code_; }
    const std::wstring& ErrorMessageSafe() const { return message_; }
    const std::wstring& ErrorUserMessage() const { return userMessage_; }
    const std::wstring& ErrorUserHint() const { return userHint_; }
    bool HasErrorCode() const { return code_ != 0; }
    bool HasErrorMessage() const { return !message_.empty(); }
    bool HasErrorUserMessage() const { return !userMessage_.empty(); }
    bool HasErrorUserHint() const { return !userHint_.empty(); }

    Exception& SetErrorCode(int code);
    Exception& SetErrorMsg(const std::wstring& message);
    Exception& SetErrorUserMsg(const std::wstring& user_message);
    Exception& SetErrorUserHint(const std::wstring& hint);

    ExceptionType GetExceptionType() const { return type_; }
    void SetExceptionType(ExceptionType type) { type_ = type; }

    // " : error[ code][ message| no error info specified]" for both kinds.
    std::wstring FormatErrorMessage() const;
    std::wstring FullInfo() const { return FormatErrorMessage(); }

    // Attached information, keyed by the item's dynamic class; the container is made on
    // first use and shared between copies.
    void AttachErrorInfo(const std::shared_ptr<ErrorInfoBase>& item);
    ErrorInfoBase* FindErrorInfo(TypeIndex type) const;
    template <class Item>
    Item* GetErrorInfo() const {
        return static_cast<Item*>(FindErrorInfo(typeid(Item)));
    }

private:
    mutable std::string what_;
    ExceptionType type_ = Error;
    int32_t code_ = -1;
    std::wstring message_;
    std::wstring userMessage_;
    std::wstring userHint_;
    std::shared_ptr<ErrorInfoContainer> errorInfo_;
};

// Gives a class of the family the six constructors of its base and a class signature that
// appends the class to its base's signature.
#define OVRA_EXCEPTION_CLASS(Class, Base)                                         \
public:                                                                           \
    using Base::Base;                                                             \
    std::vector<::ovra::TypeIndex> ClassSignature() const override {              \
        return StaticClassSignature();                                            \
    }                                                                             \
    static std::vector<::ovra::TypeIndex> StaticClassSignature() {                \
        auto signature = Base::StaticClassSignature();                            \
        signature.emplace_back(typeid(Class));                                    \
        return signature;                                                         \
    }

// The warning kind: every constructor sets the kind to 1, and so do those of classes that
// derive from it.
class WarningException : public Exception {
public:
    WarningException(int code, const std::wstring& message);
    WarningException(int code, const std::wstring& message, const std::wstring& user_message);
    WarningException(int code, const std::wstring& message, const std::wstring& user_message,
                     const std::wstring& hint);
    explicit WarningException(const std::wstring& message);
    WarningException(const std::wstring& message, const std::wstring& user_message);
    WarningException(const std::wstring& message, const std::wstring& user_message,
                     const std::wstring& hint);

    std::vector<TypeIndex> ClassSignature() const override;
    static std::vector<TypeIndex> StaticClassSignature();
};

class CommonException : public Exception {
    OVRA_EXCEPTION_CLASS(CommonException, Exception)
};

// "error" for 0, "warning" for 1, empty for anything else.
const wchar_t* ExceptionTypeName(Exception::ExceptionType type);
// Exactly "warning" gives the warning kind; every other text gives the error kind.
Exception::ExceptionType ExceptionTypeFromString(const wchar_t* text);

}  // namespace ovra
