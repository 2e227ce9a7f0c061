// Password maps: the value of a configuration parameter of kind 102, a JSON object from
// login to password text.
//
//   #include "base/values/hash_table.h"
//   std::wstring text = L"{\"admin\": \"s3cret\"}";
//   std::vector<std::wstring> messages;
//   ovra::HashTable logins;
//   if (!ovra::PasswordMapParse(text, &messages, &logins)) { /* messages say what is wrong */ }
//   ovra::HashTable checked = ovra::PasswordMapParseOrThrow(text);
//
// The empty text (after trimming) is the empty map. No message shows a password: where the
// JSON reader quotes the text it read, the text is replaced by "***".
#pragma once

#include <string>
#include <vector>

#include "base/text/string_view.h"

namespace ovra {

class HashTable;

// Whether the text is a valid password map. Appends one message per fault to `messages`
// (when given) and stores the map in `result` (when given, the text is valid and not
// empty); an invalid text leaves `result` untouched. Never throws for bad text.
bool PasswordMapParse(const StringView& text, std::vector<std::wstring>* messages,
                      HashTable* result);
bool PasswordMapParse(const std::wstring& text, std::vector<std::wstring>* messages,
                      HashTable* result);
inline bool PasswordMapParse(const wchar_t* text, std::vector<std::wstring>* messages,
                             HashTable* result) {
    return PasswordMapParse(StringView(text), messages, result);
}

// The map (empty for an empty text). An invalid text raises the internal error
// "Ошибки разрбора строкового значения таблицы паролей:\n" + the messages joined by ";\n"
// (logged, then ovra::Exception with code -1).
HashTable PasswordMapParseOrThrow(const StringView& text);
HashTable PasswordMapParseOrThrow(const std::wstring& text);
HashTable PasswordMapParseOrThrow(const wchar_t* text);

}  // namespace ovra
