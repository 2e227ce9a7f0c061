/*
 * Checks a login-to-password JSON text in two stages: the first character and the JSON reader
 * decide whether it is an object, then the type of each member is looked at. The PasswordMapParse
 * overloads end in the StringView one, which reports faults by appending messages and validity by
 * its result, so it works without a list or a table. The throwing forms run it with a list and a
 * fresh table of their own, which is why blank text gives an empty map, and turn false into one
 * error.
 */
#include "base/config/password_map.h"

#include "base/text/error_log.h"
#include "base/text/format.h"
#include "base/values/any_value.h"

namespace ovra {

namespace {

void Append(std::vector<std::wstring>* messages, std::wstring message) {
    if (messages) messages->push_back(std::move(message));
}

// The JSON reader quotes the whole text it read; that text holds the passwords.
std::wstring WithoutText(std::wstring message, const StringView& text) {
    // An empty search text would be found at every position, and the loop below would insert masks
    // without end.
    if (text.size() == 0) return message;
    const std::wstring secret = text.to_string();
    // The search resumes behind the three characters of the mask just written, so replaced text is
    // not scanned again.
    for (auto at = message.find(secret); at != std::wstring::npos;
         at = message.find(secret, at + 3))
        message.replace(at, secret.size(), L"***");
    return message;
}

}  // namespace

bool PasswordMapParse(const StringView& text, std::vector<std::wstring>* messages,
                      HashTable* result) {
    const StringView trimmed = text.trimmed();
    if (trimmed.size() == 0) return true;
    if (trimmed[0] != L'{') {
        Append(messages, L"Ожидался \"JSON-объект\"");
        return false;
    }
    AnyValue value;
    const auto syntaxError = [&](const std::wstring& error) {
        Append(messages, L"Синтаксическая ошибка разбора: " + WithoutText(error, trimmed));
    };
    // Preset to NPOS because an exception leaves it unassigned: both kinds of syntax error then
    // take the same return.
    unsigned long end = AnyValue::NPOS;
    try {
        end = value.FromString(trimmed, syntaxError);
    } catch (const Exception& e) {
        // A malformed Unicode escape is raised by the reader instead of reported: still a syntax
        // error of the text, which this function never throws for.
        syntaxError(e.ErrorMessage());
    }
    if (end == AnyValue::NPOS) return false;
    if (value.GetType() != AnyValue::Object) return false;
    const HashTable& table = value.ObjectRef();
    bool valid = true;
    for (const auto& [login, password] : table) {
        if (password.GetType() == AnyValue::Text) continue;
        Append(
            messages,
            Format(L"Тип значения пароля [%1%] записи с логином \"%2%\" отличен от типа \"Текст\"",
                   static_cast<int>(password.GetType()), login));
        // The loop goes on after a fault, so {"a":1,"b":true} yields two messages, which name the
        // login and the type number but not the value.
        valid = false;
    }
    // Copied only once all entries have passed, so the caller cannot receive part of a map.
    if (valid && result) *result = table;
    return valid;
}

bool PasswordMapParse(const std::wstring& text, std::vector<std::wstring>* messages,
                      HashTable* result) {
    return PasswordMapParse(StringView(text), messages, result);
}

HashTable PasswordMapParseOrThrow(const StringView& text) {
    std::vector<std::wstring> messages;
    HashTable result;
    if (!PasswordMapParse(text, &messages, &result)) {
        detail::ThrowInternalErrorFormat(
            L"Ошибки разрбора строкового значения таблицы паролей:\n%1%",
            detail::Joined(messages, L";\n"));
    }
    return result;
}

HashTable PasswordMapParseOrThrow(const std::wstring& text) {
    return PasswordMapParseOrThrow(StringView(text));
}

HashTable PasswordMapParseOrThrow(const wchar_t* text) {
    return PasswordMapParseOrThrow(StringView(text));
}

}  // namespace ovra
