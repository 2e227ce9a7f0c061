/*
 * Defines serializable error classes that carry extra data to the other side of a call: a numeric
 * code, the details of a confirmation request, a push status, or password requirements. Each class
 * has a class id, constructors that fill its data, and a SerializeData and DeserializeData pair
 * that must agree on member names and value forms. The small helpers at the top keep those forms
 * uniform. Most readers skip absent members, so a partly filled object still loads.
 * ValidationException also draws on the configuration and the current session.
 */
#include "rpc/data_errors.h"

#include "base/config/config.h"
#include "base/http/session.h"
#include "base/text/destringify.h"
#include "base/text/private_data_masking.h"

namespace ovra::rpc {

// The number selects the class id, by which the receiving side picks the class to rebuild. Each
// class here uses a different number; a shared one would make two classes indistinguishable.
const boost::uuids::uuid& UserControlSerializableException::StaticId() {
    return detail::ErrorClassId(11);
}
const boost::uuids::uuid& ValidationException::StaticId() { return detail::ErrorClassId(17); }
const boost::uuids::uuid& StatusValidationException::StaticId() { return detail::ErrorClassId(18); }
const boost::uuids::uuid& NotComplexityPassword::StaticId() { return detail::ErrorClassId(19); }

namespace {

// Read only by the two-argument ValidationException constructor, with false as the default.
const wchar_t kCallByPhoneKey[] = L"Безопасность.Подтверждения.ПодтверждениеЧерезЗвонок";

// Flags are written as these words, and reading "Call" back compares with exactly "true", so the
// spelling is part of the format.
const wchar_t* BoolText(bool value) { return value ? L"true" : L"false"; }

// Writes the value as a text element, so numbers and flags must be turned into text by the caller.
// The begin and end calls must name the same member.
void WriteMember(IObjectWriter& writer, const wchar_t* name, const std::wstring& value) {
    writer.BeginWriteObjectElem(name);
    writer.WriteElem(StringView(value));
    writer.EndWriteObjectElem(name);
}

// Reads the member with `read` when the reader has it.
template <class Read>
void ReadIfPresent(const IObjectReader& reader, const wchar_t* name, Read&& read) {
    // An absent member leaves the target untouched, so whatever the object held before the read
    // survives.
    if (reader.HasMember(name)) read(*reader[name]);
}

void ReadTextIfPresent(const IObjectReader& reader, const wchar_t* name, std::wstring& field) {
    ReadIfPresent(reader, name, [&](const IObjectReader& member) { member.ReadString(field); });
}

}  // namespace

UserControlSerializableException::UserControlSerializableException(const std::wstring& message)
    : BaseSerializableException(message) {}

UserControlSerializableException::UserControlSerializableException(const std::wstring& message,
                                                                   const std::wstring& user_message)
    : BaseSerializableException(message, user_message) {}

UserControlSerializableException::UserControlSerializableException(const std::wstring& message,
                                                                   const std::wstring& user_message,
                                                                   int error_code)
    : BaseSerializableException(message, user_message), errCode_(error_code) {}

// The whole class data is one bare number, not an object with members; DeserializeData reads it
// the same way.
void UserControlSerializableException::SerializeData(IObjectWriter& writer) const {
    writer.WriteElem(static_cast<long>(errCode_));
}

void UserControlSerializableException::DeserializeData(const IObjectReader& reader) {
    long value = 0;
    reader.Read(value);
    // Going through uint32_t keeps the low 32 bits, so a code sent as unsigned returns to its
    // signed value: where long has 64 bits, 4294967295 becomes -1.
    errCode_ = static_cast<int>(static_cast<uint32_t>(value));
}

// The call flag is taken from the configuration at construction, so a later configuration change
// does not affect this object. The longer constructors take the flag from the caller instead.
ValidationException::ValidationException(const std::wstring& message,
                                         const std::wstring& user_message)
    : BaseSerializableException(message, user_message),
      call_(Config::Instance().GetBool(kCallByPhoneKey, false)) {}

// `text` becomes both the message and the user message of the base class, while `message` is
// separate class data. When `message` is not empty, SerializeData sends it alone in place of the
// three texts for choosing a method.
ValidationException::ValidationException(const std::wstring& text, const std::wstring& message,
                                         const std::wstring& email, const std::wstring& phone,
                                         const std::wstring& resource_id,
                                         const std::wstring& method_to_send,
                                         const std::wstring& method_to_validate, bool store_option,
                                         bool push, const std::wstring& push_device, bool call)
    : BaseSerializableException(text, text),
      message_(message),
      email_(email),
      phone_(phone),
      resourceId_(resource_id),
      methodToSend_(method_to_send),
      methodToValidate_(method_to_validate),
      pushDevice_(push_device),
      storeOption_(store_option),
      push_(push),
      call_(call) {}

// Leaves message_ empty, which makes SerializeData write the three separate texts. With `mask`
// set, only the masked email and phone are stored, so neither the serialized data nor the
// description can give the full values.
ValidationException::ValidationException(
    const std::wstring& text, const std::wstring& select_message,
    const std::wstring& email_validation_message, const std::wstring& sms_validation_message,
    const std::wstring& email, const std::wstring& phone, const std::wstring& resource_id,
    const std::wstring& method_to_send, const std::wstring& method_to_validate, bool store_option,
    bool mask, bool push, bool call)
    : BaseSerializableException(text, text),
      selectMessage_(select_message),
      emailValidationMessage_(email_validation_message),
      smsValidationMessage_(sms_validation_message),
      email_(mask ? HideEmail(email) : email),
      phone_(mask ? HidePhone(phone) : phone),
      resourceId_(resource_id),
      methodToSend_(method_to_send),
      methodToValidate_(method_to_validate),
      storeOption_(store_option),
      push_(push),
      call_(call) {}

void ValidationException::SerializeData(IObjectWriter& writer) const {
    long codeLength = codeLength_;
    // A non-empty session value takes precedence over the member: with codeLength_ 6 and "4" in
    // the session, "4" is written. The member itself stays 6, since only the local copy changes.
    const wchar_t* sessionLength = Session::Get(L"ValidationCodeLength");
    if (sessionLength && *sessionLength)
        codeLength = DeStringify<long>::FromString(StringView(sessionLength));

    writer.BeginWriteObject();
    // Either the single message or the three texts are written, never both. The three are written
    // even when empty.
    if (!message_.empty()) {
        WriteMember(writer, L"Message", message_);
    } else {
        WriteMember(writer, L"SelectMessage", selectMessage_);
        WriteMember(writer, L"EmailValidationMessage", emailValidationMessage_);
        WriteMember(writer, L"SmsValidationMessage", smsValidationMessage_);
    }
    WriteMember(writer, L"Email", email_);
    WriteMember(writer, L"Phone", phone_);
    WriteMember(writer, L"ResourceID", resourceId_);
    WriteMember(writer, L"Push", BoolText(push_));
    WriteMember(writer, L"PushDevice", pushDevice_);
    WriteMember(writer, L"MethodToSend", methodToSend_);
    WriteMember(writer, L"MethodToValidate", methodToValidate_);
    WriteMember(writer, L"StoreOption", BoolText(storeOption_));
    WriteMember(writer, L"Call", BoolText(call_));
    // The length goes out as text, such as "6", like the other members of this object.
    WriteMember(writer, L"CodeLength", std::to_wstring(codeLength));
    // Left out when empty, so a reader then keeps the session id it already had.
    if (!sessionId_.empty()) WriteMember(writer, L"SessionID", sessionId_);
    writer.EndWriteObject();
}

// Each member is read independently and may be missing, which suits both message forms that
// SerializeData writes. Reading into an object already in use keeps its old values for the absent
// members.
void ValidationException::DeserializeData(const IObjectReader& reader) {
    ReadTextIfPresent(reader, L"Message", message_);
    ReadTextIfPresent(reader, L"SelectMessage", selectMessage_);
    ReadTextIfPresent(reader, L"EmailValidationMessage", emailValidationMessage_);
    ReadTextIfPresent(reader, L"SmsValidationMessage", smsValidationMessage_);
    ReadTextIfPresent(reader, L"Email", email_);
    ReadTextIfPresent(reader, L"Phone", phone_);
    ReadTextIfPresent(reader, L"ResourceID", resourceId_);
    ReadTextIfPresent(reader, L"MethodToSend", methodToSend_);
    ReadTextIfPresent(reader, L"MethodToValidate", methodToValidate_);
    ReadTextIfPresent(reader, L"SessionID", sessionId_);
    ReadIfPresent(reader, L"StoreOption", [&](const IObjectReader& m) { m.Read(storeOption_); });
    ReadIfPresent(reader, L"Push", [&](const IObjectReader& m) { m.Read(push_); });
    ReadIfPresent(reader, L"Call", [&](const IObjectReader& m) {
        // Cleared first, so the flag is off if the read throws. After that only the exact text
        // "true" turns it on; "True" or "1" gives false.
        call_ = false;
        std::wstring text;
        m.Read(text);
        call_ = text == L"true";
    });
    ReadIfPresent(reader, L"CodeLength", [&](const IObjectReader& m) { m.Read(codeLength_); });
    ReadIfPresent(reader, L"PushDevice", [&](const IObjectReader& m) { m.Read(pushDevice_); });
}

// Returns a fresh map of copies, ordered by key, which later changes to the error do not affect.
// Unlike SerializeData it includes both message forms and an empty SessionID, and it has no
// entries for Call and CodeLength.
std::map<std::wstring, std::wstring> ValidationException::GetValidationDescription() const {
    return {{L"Message", message_},
            {L"SelectMessage", selectMessage_},
            {L"EmailValidationMessage", emailValidationMessage_},
            {L"SmsValidationMessage", smsValidationMessage_},
            {L"Email", email_},
            {L"Phone", phone_},
            {L"ResourceID", resourceId_},
            {L"MethodToSend", methodToSend_},
            {L"MethodToValidate", methodToValidate_},
            {L"StoreOption", BoolText(storeOption_)},
            {L"Push", BoolText(push_)},
            {L"PushDevice", pushDevice_},
            {L"SessionID", sessionId_}};
}

StatusValidationException::StatusValidationException(const std::wstring& message)
    : BaseSerializableException(message) {}

StatusValidationException::StatusValidationException(const std::wstring& message,
                                                     const std::wstring& user_message)
    : BaseSerializableException(message, user_message) {}

StatusValidationException::StatusValidationException(const std::wstring& message,
                                                     const std::wstring& user_message,
                                                     const PushValidationStatus& status)
    : BaseSerializableException(message, user_message), status_(status) {}

// The status is sent as decimal text inside an object: 2 becomes "2".
void StatusValidationException::SerializeData(IObjectWriter& writer) const {
    writer.BeginWriteObject();
    WriteMember(writer, L"Status", std::to_wstring(status_));
    writer.EndWriteObject();
}

void StatusValidationException::DeserializeData(const IObjectReader& reader) {
    std::wstring text;
    ReadTextIfPresent(reader, L"Status", text);
    // Runs even when "Status" is absent, then on an empty text, so the conversion decides the
    // status in that case too instead of the old value being kept.
    status_ = ovra::detail::DeStringifyImpl<int>(StringView(text));
}

// The only constructor here with a built-in message; the caller supplies just the complexity.
NotComplexityPassword::NotComplexityPassword(long complexity)
    : BaseSerializableException(L"Пароль должен быть безопасным!"), complexity_(complexity) {}

NotComplexityPassword::NotComplexityPassword(const std::wstring& message)
    : BaseSerializableException(message) {}

NotComplexityPassword::NotComplexityPassword(const std::wstring& message,
                                             const std::wstring& user_message)
    : BaseSerializableException(message, user_message) {}

NotComplexityPassword::NotComplexityPassword(const std::wstring& message,
                                             const std::wstring& user_message, long complexity)
    : BaseSerializableException(message, user_message), complexity_(complexity) {}

// A non-empty temp_session is what makes SerializeData add the TempSession member.
NotComplexityPassword::NotComplexityPassword(const std::wstring& message,
                                             const std::wstring& user_message, long complexity,
                                             const std::wstring& temp_session)
    : BaseSerializableException(message, user_message),
      complexity_(complexity),
      tempSession_(temp_session) {}

// The only constructor that sets the minimum length; after the others it changes only when
// DeserializeData finds the member.
NotComplexityPassword::NotComplexityPassword(const std::wstring& message,
                                             const std::wstring& user_message, long complexity,
                                             const std::wstring& temp_session,
                                             int min_password_length)
    : BaseSerializableException(message, user_message),
      complexity_(complexity),
      tempSession_(temp_session),
      minPasswordLength_(min_password_length) {}

// Both numbers are written as numeric elements, unlike ValidationException, which sends its length
// as text. They are always present, while TempSession appears only when there is one.
void NotComplexityPassword::SerializeData(IObjectWriter& writer) const {
    writer.BeginWriteObject();
    writer.BeginWriteObjectElem(L"Complexity");
    writer.WriteElem(complexity_);
    writer.EndWriteObjectElem(L"Complexity");
    writer.BeginWriteObjectElem(L"MinPasswordLength");
    writer.WriteElem(minPasswordLength_);
    writer.EndWriteObjectElem(L"MinPasswordLength");
    if (!tempSession_.empty()) WriteMember(writer, L"TempSession", tempSession_);
    writer.EndWriteObject();
}

// Members are found by name, so their order in the data is free, and a missing TempSession leaves
// the current one in place.
void NotComplexityPassword::DeserializeData(const IObjectReader& reader) {
    ReadIfPresent(reader, L"MinPasswordLength",
                  [&](const IObjectReader& m) { m.Read(minPasswordLength_); });
    ReadIfPresent(reader, L"Complexity", [&](const IObjectReader& m) { m.Read(complexity_); });
    ReadIfPresent(reader, L"TempSession", [&](const IObjectReader& m) { m.Read(tempSession_); });
}

}  // namespace ovra::rpc
