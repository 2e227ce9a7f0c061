#include "base/config/secret_masking.h"

#include "base/config/config.h"
#include "base/config/password_map.h"
#include "base/text/char_class.h"
#include "base/text/private_data_masking.h"
#include "base/text/regexp.h"

namespace ovra {

namespace {

constexpr wchar_t kMask[] = L"***";

// "password" or "пароль" in any letter case (the engine's ICASE does not cover Cyrillic).
constexpr wchar_t kPasswordWord[] =
    L"(?:[Pp][Aa][Ss][Ss][Ww][Oo][Rr][Dd]|[Пп][Аа][Рр][Оо][Лл][Ьь])";

// A JSON member name holding one of the words, then the value: a quoted text (possibly cut
// off by the end of the text) or a bare run up to the next delimiter.
const RegExp& PasswordMemberPattern() {
    static const RegExp pattern(std::wstring(L"(\"(?:[^\"\\\\]|\\\\.)*?") + kPasswordWord +
                                L"(?:[^\"\\\\]|\\\\.)*\"\\s*:\\s*)"
                                L"(\"(?:[^\"\\\\]|\\\\.)*\"?|[^\\s,\\]}]+)");
    return pattern;
}

// A connection-string key (at the start, or after ";", "&", "?" or a blank) that holds one of
// the words or is "Pwd", then "=" and the value: a text quoted with '"' or "'" (the quote
// doubled inside), one in braces ("}}" inside), each possibly cut off by the end of the text,
// or anything up to the next ";".
const RegExp& ConnectionPasswordPattern() {
    static const RegExp pattern(
        std::wstring(L"((?:^|[;&?\\s])\\s*(?:[^;=&?\\s\"']*") + kPasswordWord +
        L"[^;=&?\\s\"']*|[Pp][Ww][Dd])\\s*=\\s*)"
        L"(\"(?:[^\"]|\"\")*\"?|'(?:[^']|'')*'?|\\{(?:[^}]|\\}\\})*\\}?|[^;]+)");
    return pattern;
}

// A quoted text after a colon, possibly cut off by the end of the text.
const RegExp& TextValuePattern() {
    static const RegExp pattern(L"(\"\\s*:\\s*\")((?:[^\"\\\\]|\\\\.)*)(\"?)");
    return pattern;
}

bool ContainsWord(const std::wstring& lowered, const wchar_t* word) {
    return lowered.find(word) != std::wstring::npos;
}

// A run-time value is kept as a password map when it reads as one (and as nothing before it).
bool IsPasswordMapText(StringView text) {
    const StringView trimmed = text.trimmed();
    return trimmed.size() != 0 && trimmed[0] == L'{' && PasswordMapParse(trimmed, nullptr, nullptr);
}

}  // namespace

namespace detail {

bool NameMarksPassword(StringView name) {
    std::wstring lowered = name.to_string();
    to_lower(lowered.data(), lowered.size());
    return ContainsWord(lowered, L"пароль") || ContainsWord(lowered, L"password");
}

std::wstring MaskPasswordMembers(StringView text) {
    if (text.size() == 0) return std::wstring();
    return PasswordMemberPattern().Replace(text, StringView(L"$1\"***\""));
}

std::wstring MaskConnectionStringPasswords(StringView text) {
    if (text.size() == 0) return std::wstring();
    return ConnectionPasswordPattern().Replace(text, StringView(L"$1***"));
}

std::wstring MaskJsonTextValues(StringView text) {
    if (text.size() == 0) return std::wstring();
    return TextValuePattern().Replace(text, StringView(L"$1***$3"));
}

}  // namespace detail

std::wstring HideSecrets(StringView name, StringView value, CloudConfigType type) {
    if (value.size() == 0) return std::wstring();
    try {
        if (type == CloudPassword || detail::NameMarksPassword(name)) return kMask;
        std::wstring shown = MakeSafetyConfigValueImpl(name, value, type, StringView());
        if (type == CloudPasswordMap || (type == CloudUntyped && IsPasswordMapText(value))) {
            if (!PasswordMapParse(value, nullptr, nullptr)) return kMask;
            shown = detail::MaskJsonTextValues(shown);
        }
        shown = HideUrlCredentialsInText(detail::MaskPasswordMembers(shown));
        return detail::MaskConnectionStringPasswords(shown);
    } catch (...) {
        // A text that cannot be shown safely is not shown at all.
        return kMask;
    }
}

}  // namespace ovra
