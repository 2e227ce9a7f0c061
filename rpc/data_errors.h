// The RPC errors that carry data of their own, written and read through the object writer
// and reader when the error travels between processes:
//
//   throw ovra::rpc::NotComplexityPassword(L"weak", L"Слабый пароль", 3, L"", 8);
//   // data: {"Complexity":3,"MinPasswordLength":8}
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "rpc/rpc_errors.h"

namespace ovra::rpc {

// Its data is the bare error code (an integer, not an object).
class UserControlSerializableException : public BaseSerializableException {
    OVRA_RPC_CLASS_ID
public:
    explicit UserControlSerializableException(const std::wstring& message);
    UserControlSerializableException(const std::wstring& message, const std::wstring& user_message);
    UserControlSerializableException(const std::wstring& message, const std::wstring& user_message,
                                     int error_code);
    int ErrCode() const { return errCode_; }
    void SerializeData(IObjectWriter& writer) const override;
    // Reads a 64-bit integer and keeps its low 32 bits.
    void DeserializeData(const IObjectReader& reader) override;

private:
    int errCode_ = 0;
};

// A second confirmation is required (e-mail, SMS, push or call).
class ValidationException : public BaseSerializableException {
    OVRA_RPC_CLASS_ID
public:
    // Every field empty or false, CodeLength 4, Call from the configuration value
    // "Безопасность.Подтверждения.ПодтверждениеЧерезЗвонок" (default false).
    ValidationException(const std::wstring& message, const std::wstring& user_message);
    // The text is both message and user message.
    ValidationException(const std::wstring& text, const std::wstring& message,
                        const std::wstring& email, const std::wstring& phone,
                        const std::wstring& resource_id, const std::wstring& method_to_send,
                        const std::wstring& method_to_validate, bool store_option, bool push,
                        const std::wstring& push_device, bool call);
    // With `mask` the e-mail address and the phone number are kept masked.
    ValidationException(const std::wstring& text, const std::wstring& select_message,
                        const std::wstring& email_validation_message,
                        const std::wstring& sms_validation_message, const std::wstring& email,
                        const std::wstring& phone, const std::wstring& resource_id,
                        const std::wstring& method_to_send, const std::wstring& method_to_validate,
                        bool store_option, bool mask, bool push, bool call);

    std::pair<int, StringView> HttpCode() const override {
        return {200, L"200 Validation required"};
    }
    // Every value as text. The code length is the session value "ValidationCodeLength" when
    // that is set and not empty (a value that is no integer throws), else CodeLength.
    void SerializeData(IObjectWriter& writer) const override;
    // Each member only when present; "Call" is true only for the exact text "true".
    void DeserializeData(const IObjectReader& reader) override;

    void SetSid(const std::wstring& sid) { sessionId_ = sid; }
    // Every text field and the flags StoreOption and Push by name; not Call and CodeLength.
    std::map<std::wstring, std::wstring> GetValidationDescription() const;

    const std::wstring& Message() const { return message_; }
    const std::wstring& Email() const { return email_; }
    const std::wstring& Phone() const { return phone_; }
    const std::wstring& SessionId() const { return sessionId_; }
    bool StoreOption() const { return storeOption_; }
    bool Push() const { return push_; }
    bool Call() const { return call_; }
    long CodeLength() const { return codeLength_; }

private:
    std::wstring message_;
    std::wstring selectMessage_;
    std::wstring emailValidationMessage_;
    std::wstring smsValidationMessage_;
    std::wstring email_;
    std::wstring phone_;
    std::wstring resourceId_;
    std::wstring methodToSend_;
    std::wstring methodToValidate_;
    std::wstring pushDevice_;
    std::wstring sessionId_;
    bool storeOption_ = false;
    bool push_ = false;
    bool call_ = false;
    long codeLength_ = 4;
};

enum PushValidationStatus : int32_t {};

// Data: {"Status": "<decimal status>"}.
class StatusValidationException : public BaseSerializableException {
    OVRA_RPC_CLASS_ID
public:
    explicit StatusValidationException(const std::wstring& message);
    StatusValidationException(const std::wstring& message, const std::wstring& user_message);
    StatusValidationException(const std::wstring& message, const std::wstring& user_message,
                              const PushValidationStatus& status);
    int GetStatus() const { return status_; }
    void SerializeData(IObjectWriter& writer) const override;
    // A missing "Status" or a text that is no decimal int fails.
    void DeserializeData(const IObjectReader& reader) override;

private:
    int status_ = 0;
};

// Data: {"Complexity": n, "MinPasswordLength": n[, "TempSession": text]}.
class NotComplexityPassword : public BaseSerializableException {
    OVRA_RPC_CLASS_ID
public:
    // Message "Пароль должен быть безопасным!".
    explicit NotComplexityPassword(long complexity);
    explicit NotComplexityPassword(const std::wstring& message);
    NotComplexityPassword(const std::wstring& message, const std::wstring& user_message);
    NotComplexityPassword(const std::wstring& message, const std::wstring& user_message,
                          long complexity);
    NotComplexityPassword(const std::wstring& message, const std::wstring& user_message,
                          long complexity, const std::wstring& temp_session);
    NotComplexityPassword(const std::wstring& message, const std::wstring& user_message,
                          long complexity, const std::wstring& temp_session,
                          int min_password_length);

    std::pair<int, StringView> HttpCode() const override {
        return {200, L"200 Not complexity password"};
    }
    void SerializeData(IObjectWriter& writer) const override;
    void DeserializeData(const IObjectReader& reader) override;

    long Complexity() const { return complexity_; }
    long MinPasswordLength() const { return minPasswordLength_; }
    const std::wstring& TempSession() const { return tempSession_; }

private:
    long complexity_ = 1;
    std::wstring tempSession_;
    long minPasswordLength_ = 6;
};

}  // namespace ovra::rpc
