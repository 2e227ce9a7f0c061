// Hiding secrets in texts that go to the log: configuration values shown in change records,
// warnings and error messages. Every masked part becomes "***", as the store's password
// filters write it.
//
//   ovra::HideSecrets(L"db.Пароль", L"s3cret", ovra::CloudUntyped);          // L"***"
//   ovra::detail::MaskPasswordMembers(L"[{\"master\":\"m\",\"password\":\"p\"}]");
//   // L"[{\"master\":\"m\",\"password\":\"***\"}]"
#pragma once

#include <string>

#include "base/config/cloud_config_type.h"
#include "base/text/string_view.h"

namespace ovra {

// The value as it may be logged: the store's password filters (MakeSafetyConfigValueImpl)
// and then these fixed rules, which hold whatever the filters are configured to. A name that
// contains "пароль" or "password" (any letter case), or the kind 3, gives "***". In a
// password map (kind 102, or a run-time value that reads as one) every text value after a
// colon becomes "***"; a broken map becomes "***" as a whole. In every text, JSON members
// whose name contains one of those words keep their name and get the value "***" (cluster
// descriptions carry their passwords so), and the user information of URLs
// ("http://***@host") and the values of connection-string keys that hold one of those words
// or are "Pwd" ("Password=***;") become "***".
// The empty text stays empty. Never throws for a text it cannot read.
std::wstring HideSecrets(StringView name, StringView value, CloudConfigType type);

namespace detail {

// Whether the name contains "пароль" or "password", ignoring letter case.
bool NameMarksPassword(StringView name);

// The values of connection-string keys ("k=v;k=v", also after "&", "?" or a blank) whose
// name contains "пароль" or "password" (any letter case) or is "Pwd" become "***"; quoted
// ('"' or "'") and braced values are masked whole, even when cut off by the end of the text.
std::wstring MaskConnectionStringPasswords(StringView text);

// JSON members (also in broken JSON) whose name contains "пароль" or "password" get the
// value "***"; a value cut off by the end of the text is masked to the end.
std::wstring MaskPasswordMembers(StringView text);

// Every quoted text that follows a colon becomes "***" (the values of a JSON object of
// texts); a quoted text cut off by the end of the text is masked to the end.
std::wstring MaskJsonTextValues(StringView text);

}  // namespace detail
}  // namespace ovra
