/*
 * Checks each masking helper alone on small texts, then HideSecrets, which combines them with the
 * configured filters. The helper tests pair an input with its exact masked form, including texts
 * that must come back unchanged. Only the last test uses the configuration store, so it resets the
 * store before and after its work.
 */
#include "base/config/secret_masking.h"

#include <gtest/gtest.h>

#include "base/config/config_test_support.h"

namespace ovra {
namespace {

TEST(SecretMaskingTest, NamesThatMarkPasswords) {
    for (const wchar_t* name :
         {L"db.Пароль", L"ПАРОЛЬ", L"auth.пароль", L"smtp.Password", L"PASSWORD_FILE"})
        EXPECT_TRUE(detail::NameMarksPassword(name)) << name;
    // "pass" is only the beginning of a marking word, and the name must hold the whole word.
    for (const wchar_t* name : {L"db.Логин", L"pass", L"", L"clusters.db"})
        EXPECT_FALSE(detail::NameMarksPassword(name)) << name;
}

TEST(SecretMaskingTest, PasswordMembersOfJsonTexts) {
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"[{\"master\":\"m\",\"password\":\"p\\\"w\"}]",
         L"[{\"master\":\"m\",\"password\":\"***\"}]"},
        {L"{\"Пароль\" : \"x\", \"dbPassword\":12345}",
         L"{\"Пароль\" : \"***\", \"dbPassword\":\"***\"}"},
        {L"{\"password\":\"cut off", L"{\"password\":\"***\""},
        {L"{\"login\":\"password\"}", L"{\"login\":\"password\"}"},
        {L"no json at all", L"no json at all"},
        {L"", L""},
    };
    // The word counts in a member's name, not in its value, so {"login":"password"} stays. The
    // replacement brings its own quotes: the bare 12345 becomes "***" in quotes, and a value cut
    // off by the end gains a closing one.
    for (const auto& [text, masked] : cases)
        EXPECT_EQ(detail::MaskPasswordMembers(text), masked) << text;
    // Here the closing quote is copied from the input instead, so the cut-off "z becomes "*** and
    // stays open.
    EXPECT_EQ(detail::MaskJsonTextValues(L"{\"a\": \"x\\\"y\",\"b\":\"z"),
              L"{\"a\": \"***\",\"b\":\"***");
}

TEST(SecretMaskingTest, PasswordsOfConnectionStrings) {
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"Server=db;User Id=sa;Password=p;Pooling=true",
         L"Server=db;User Id=sa;Password=***;Pooling=true"},
        {L"server=db; password = p w ", L"server=db; password = ***"},
        {L"PASSWORD=\"a;b\"\"c\";x=1", L"PASSWORD=***;x=1"},
        {L"Password='a;b';x=1", L"Password=***;x=1"},
        {L"Driver={SQL};Pwd={a;b}}c};Uid=u", L"Driver={SQL};Pwd=***;Uid=u"},
        {L"db.Пароль=секрет;Сервер=s", L"db.Пароль=***;Сервер=s"},
        {L"Password=", L"Password="},
        {L"User=password;Mode=1", L"User=password;Mode=1"},
        {L"no password here", L"no password here"},
    };
    // An unquoted value runs to the next ";", so "p w " is masked with its blanks. Doubled closing
    // marks belong to the value: {a;b}}c} is one value, and its inner ";" does not end it.
    // "Password=" has nothing to mask and stays.
    for (const auto& [text, masked] : cases)
        EXPECT_EQ(detail::MaskConnectionStringPasswords(text), masked) << text;
}

TEST(SecretMaskingTest, HiddenValues) {
    testing::ResetStore();
    struct Case {
        const wchar_t* name;
        const wchar_t* value;
        CloudConfigType type;
        const wchar_t* shown;
    };
    // The empty value comes back empty even for the password kind, because that check precedes the
    // others. An untyped {"a":1} stays visible: its value is no text, so it does not read as a
    // password map. The same unclosed text that breaks a map of the declared kind is hidden whole.
    const Case cases[] = {
        {L"x", L"", CloudPassword, L""},
        {L"x", L"s", CloudPassword, L"***"},
        {L"auth.Пароль", L"s", CloudUntyped, L"***"},
        {L"users", L"{\"a\":\"s\"}", CloudPasswordMap, L"{\"a\":\"***\"}"},
        {L"users", L"{\"a\":\"s\"", CloudPasswordMap, L"***"},
        {L"users", L"{\"a\":\"s\"}", CloudUntyped, L"{\"a\":\"***\"}"},
        {L"clusters.db", L"[{\"password\":\"s\"}]", CloudUntyped, L"[{\"password\":\"***\"}]"},
        {L"plain", L"visible", CloudText, L"visible"},
        {L"json", L"{\"a\":1}", CloudUntyped, L"{\"a\":1}"},
        {L"update.url", L"http://u:s@h/p", CloudText, L"http://***@h/p"},
        {L"db.connection", L"Server=h;Password=s;", CloudUntyped, L"Server=h;Password=***;"},
    };
    for (const Case& c : cases) EXPECT_EQ(HideSecrets(c.name, c.value, c.type), c.shown) << c.name;

    // Configured rules replace the defaults of the listing, not these fixed rules.
    Config::Instance().Set(L"Управление облаком.Параметризация.СкрытиеПаролей",
                           L"[{\"filter\":\"nothing\"}]");
    // Shows that the configured filter really lets the password through, so the masks expected
    // next can come only from the fixed rules.
    EXPECT_EQ(Config::MakeSafetyValue(L"x", L"s", CloudPassword), L"s");
    EXPECT_EQ(HideSecrets(L"x", L"s", CloudPassword), L"***");
    EXPECT_EQ(HideSecrets(L"users", L"{\"a\":\"s\"}", CloudPasswordMap), L"{\"a\":\"***\"}");
    // EXPECT failures do not leave the test, so this reset still runs after them and removes the
    // filter set above.
    testing::ResetStore();
}

}  // namespace
}  // namespace ovra
