/*
 * Checks the per-thread confidential mark and the masking of e-mails, phone numbers, headers,
 * cookies and URLs. The mark tests open ConfidentialScope objects and look at IsActive from the
 * same thread, from a plain std::thread and from a thread that runs the ThreadInitializer actions.
 * The masking tests are mostly tables that pair an input with its exact expected output, so a
 * change of a masking rule shows up as a changed row. Header cases go through the Hide helper,
 * which also compares the returned view with the text written to the target.
 */
#include "base/text/private_data_masking.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/process/thread_initializer.h"
#include "base/text/confidential_scope.h"
#include "base/text/destringify.h"
#include "base/text/session_id.h"

namespace ovra {
namespace {

TEST(ConfidentialScopeTest, NestedScopes) {
    EXPECT_FALSE(ConfidentialScope::IsActive());
    {
        ConfidentialScope outer;
        // The inner scope must not clear the mark when it ends: only leaving the outermost scope
        // does, so nesting has to be tracked rather than kept as a flag that each destructor
        // resets.
        EXPECT_TRUE(ConfidentialScope::IsActive());
        {
            ConfidentialScope inner;
            EXPECT_TRUE(ConfidentialScope::IsActive());
        }
        EXPECT_TRUE(ConfidentialScope::IsActive());
    }
    EXPECT_FALSE(ConfidentialScope::IsActive());
}

TEST(ConfidentialScopeTest, MarkIsPerThread) {
    ConfidentialScope scope;
    // Starts as true so that the expectation fails if the lambda never stores its answer. The join
    // before the check makes the plain bool readable without a lock.
    bool other_thread_active = true;
    std::thread([&] { other_thread_active = ConfidentialScope::IsActive(); }).join();
    EXPECT_FALSE(other_thread_active);
}

// What the library's thread start-up does: initialiser actions made on the starting
// thread, run on the new one before its work, de-initialisers after it.
bool RunLikeLibraryThread() {
    // Both lists are taken here, on the starting thread, because the mark is per thread: the
    // actions have to carry the starter's state across. Asking for them inside the lambda would
    // look at the new thread instead.
    const auto init = ThreadInitializer::Instance().Callbacks();
    const auto deinit = ThreadInitializer::Instance().DeinitCallbacks();
    bool during = false;
    // Starts as true, so the later EXPECT_FALSE proves that the de-initialisers ran and took the
    // mark off again.
    bool after = true;
    std::thread([&] {
        for (const auto& action : init) action();
        during = ConfidentialScope::IsActive();
        for (const auto& action : deinit) action();
        after = ConfidentialScope::IsActive();
    }).join();
    EXPECT_FALSE(after);
    return during;
}

// The same helper runs outside and inside a scope, which shows that the initialiser passes on the
// starter's state at that moment and does not mark every new thread.
TEST(ConfidentialScopeTest, NewThreadsInheritTheMark) {
    EXPECT_FALSE(RunLikeLibraryThread());
    ConfidentialScope scope;
    EXPECT_TRUE(RunLikeLibraryThread());
}

TEST(ConfidentialScopeTest, ThreadEndingWithoutDeinitialisersIsSafe) {
    ConfidentialScope scope;
    const auto init = ThreadInitializer::Instance().Callbacks();
    std::thread([&] {
        for (const auto& action : init) action();
        EXPECT_TRUE(ConfidentialScope::IsActive());
    }).join();  // the thread's values are destroyed by the storage
}

TEST(PrivateDataMaskingTest, Emails) {
    const struct {
        std::wstring text;
        std::wstring masked;
    } cases[] = {
        {L"", L""},
        {L"no at sign", L"no at sign"},
        {L"someone@example.com", L"***one@example.com"},
        {L"abcdefghijk@mail.ru", L"***ijk@mail.ru"},
        {L"abc@mail.ru", L"***abc@mail.ru"},
        {L"abcd@mail.ru", L"***bcd@mail.ru"},
        {L"@mail.ru", L"***@mail.ru"},
        {L"first@second@x", L"***rst@second@x"},
    };
    for (const auto& c : cases) EXPECT_EQ(HideEmail(c.text), c.masked) << c.text;
}

// Only digits count. With more than ten of them, the last ten split into three shown, five hidden
// and two shown, and what precedes them is the prefix: the 13 digits of "+44 20 7946 0958 1" give
// 442, 079, five hidden digits and 81. With ten or fewer, at most the first two are shown. A
// leading 7 gains a "+", a leading 8 does not.
TEST(PrivateDataMaskingTest, Phones) {
    const struct {
        std::wstring text;
        std::wstring masked;
    } cases[] = {
        {L"", L""},
        {L"+7 (912) 345-67-89", L"+7(912)***-**-89"},
        {L"8 912 345 67 89", L"8(912)***-**-89"},
        {L"79123456789", L"+7(912)***-**-89"},
        {L"12345", L"12-**-**"},
        {L"1234567890", L"12-**-**"},
        {L"7", L"+7-**-**"},
        {L"no digits", L"-**-**"},
        {L"+44 20 7946 0958 1", L"+442(079)***-**-81"},
    };
    for (const auto& c : cases) EXPECT_EQ(HidePhone(c.text), c.masked) << c.text;
}

TEST(PrivateDataMaskingTest, PrivateHeaderSet) {
    PrivateHeaderSet set;
    set.Add(L"x-secret");
    // An empty name is accepted by Add but must not make the empty header name private, as the
    // lookup below shows.
    set.Add(L"");
    EXPECT_TRUE(set.Contains(StringView(L"X-SECRET")));
    EXPECT_TRUE(set.Contains(StringView(L"X-Secret")));
    EXPECT_FALSE(set.Contains(StringView(L"X-SECRET2")));
    EXPECT_FALSE(set.Contains(StringView(L"")));
    set.Clear();
    EXPECT_FALSE(set.Contains(StringView(L"x-secret")));
}

// Runs the masking into an empty string, where the returned view and the whole target must be
// equal, and hands back the text for comparison. Without a set only the built-in header rules
// apply.
std::wstring Hide(const std::wstring& name, const std::wstring& value,
                  const PrivateHeaderSet* set = nullptr) {
    std::wstring out;
    const StringView view = HideHeaderIfPrivate(StlContainerAllocator<std::wstring>(out),
                                                StringView(name), StringView(value), set);
    EXPECT_EQ(view.to_string(), out);
    return out;
}

// Has the exact shape that gets its secret part hashed. The expected values call HashSidSecretPart
// instead of spelling out the hash, and one extra character at the end is enough to get the fixed
// "***SID***" instead.
const std::wstring kMaskedSid = L"0000001f-0000002a-abcd-0123456789abcdef";

// Replacement texts in cookies are fitted to the length of the value: 12 characters of sid give
// "***SID***" plus three stars, and 14 of a token give "***token***" plus three. A shorter value
// cuts the text, so the token "abcde" is logged as "***to". Cookies also come out ordered by name,
// which is why lang precedes sid in the result.
TEST(PrivateDataMaskingTest, HeaderRules) {
    PrivateHeaderSet set;
    set.Add(L"X-Secret");
    const std::wstring token60(60, L't');
    // Long tokens show their first 30 characters. The 60-character one keeps its length with 30
    // stars, but this one stops at 89 stars, 119 characters in total, so its real length is not
    // logged.
    const std::wstring token200(200, L't');
    const struct {
        std::wstring name;
        std::wstring value;
        std::wstring logged;
    } cases[] = {
        {L"x-secret", L"abc", L"***value hidden***"},
        {L"Authorization", L"Bearer abc.def", L"***value hidden***"},
        {L"proxy-authorization", L"Basic dXNlcjpwYXNz", L"***value hidden***"},
        {L"Set-Cookie", L"sid=abc; path=/", L"***value hidden***"},
        {L"X-OVRAACCESSTOKEN", L"abcde", L"***to"},
        {L"x-ovraaccesstoken", L"", L""},
        {L"X-OVRAACCESSTOKEN", token60, std::wstring(30, L't') + std::wstring(30, L'*')},
        {L"X-OVRAACCESSTOKEN", token200, std::wstring(30, L't') + std::wstring(89, L'*')},
        {L"x-asyncsid", kMaskedSid, HashSidSecretPart(kMaskedSid)},
        {L"X-OVRASessionId", kMaskedSid + L"0", L"***SID***"},
        {L"X-OVRASESSIONID", L"abc", L"***"},
        {L"Content-Type", L"text/plain", L"text/plain"},
        {L"Cookie", L"lang=ru; theme=dark", L"lang=ru; theme=dark"},
        {L"cookie", L"sid=123456789012; lang=ru", L"lang=ru; sid=***SID******"},
        {L"Cookie", L"SID=123456789012", L"SID=123456789012"},  // names are case-sensitive
        {L"Cookie", L"o3sid_x=" + kMaskedSid, L"o3sid_x=" + HashSidSecretPart(kMaskedSid)},
        {L"Cookie", L"o3tok1=abcdefghijklmn", L"o3tok1=***token******"},
        {L"Cookie", L"o3tok=" + token60,
         L"o3tok=" + std::wstring(30, L't') + std::wstring(30, L'*')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Hide(c.name, c.value, &set), c.logged) << c.name << c.value;
}

TEST(PrivateDataMaskingTest, RewrittenCookieHeaderIsCut) {
    // Re-written with "; " where the original had ";": longer than the original, so cut back
    // to its length.
    EXPECT_EQ(Hide(L"Cookie", L"a=1;b=2;c=3;d=4;sid=xy"), L"a=1; b=2; c=3; d=4; si");
    // Short headers may grow up to 18 characters.
    EXPECT_EQ(Hide(L"Cookie", L"a=1;sid=xy"), L"a=1; sid=**");
    // The 17 input characters would be rewritten as 20, "a=1; b=2; c=3; sid=*". The limit here is
    // 18, the larger of 18 and the input length, so the cut falls right after the cookie name.
    EXPECT_EQ(Hide(L"Cookie", L"b=2;a=1;c=3;sid=x"), L"a=1; b=2; c=3; sid");
}

// The masked value is appended to what the target already holds, and the view covers just the new
// part. Passing no set still hides Authorization.
TEST(PrivateDataMaskingTest, HeaderIntoTargetWithText) {
    std::wstring target = L"Authorization: ";
    const StringView view =
        HideHeaderIfPrivate(StlContainerAllocator<std::wstring>(target),
                            StringView(L"Authorization"), StringView(L"x"), nullptr);
    EXPECT_EQ(target, L"Authorization: ***value hidden***");
    EXPECT_EQ(view.to_string(), L"***value hidden***");
}

// User information is what stands between "://" and an "@" in the host part, with or without a
// password. An "@" after the first slash of the path, or in text without a scheme, is left alone.
TEST(HideUrlCredentialsInTextTest, MasksTheUserInformationOfEveryUrl) {
    const std::pair<const wchar_t*, const wchar_t*> cases[] = {
        {L"a https://u:p@h:1/x and ftp://v@g 'http://w@k'",
         L"a https://***@h:1/x and ftp://***@g 'http://***@k'"},
        {L"see http://h/a@b", L"see http://h/a@b"},
        {L"postgresql://app:s3cret@db?sslmode=require", L"postgresql://***@db?sslmode=require"},
        {L"mail me@example.org", L"mail me@example.org"},
        {L"", L""},
    };
    for (const auto& [text, masked] : cases) EXPECT_EQ(HideUrlCredentialsInText(text), masked);
}

// Signed addresses (mirrors, content networks) carry their token in the query: every value
// is masked, the path and the parameter names stay, in one address and wherever an address
// stands in a text (a request line, a relative or absolute "Location", curl's own lines).
TEST(HideUrlSecretsTest, MasksUserInformationAndQueryValues) {
    // Parameters without "=" and empty values gain no stars, and a fragment after "#" survives.
    // The last row has no scheme, so a relative address is masked too.
    const std::pair<const wchar_t*, const wchar_t*> urls[] = {
        {L"https://h/xq/a.rpm?sig=TOKENSECRET", L"https://h/xq/a.rpm?sig=***"},
        {L"https://u:p@h/a?X-Amz-Signature=S&X-Amz-Date=D&flag",
         L"https://***@h/a?X-Amz-Signature=***&X-Amz-Date=***&flag"},
        {L"https://h/a?sig=S#part", L"https://h/a?sig=***#part"},
        {L"https://h/a?empty=&x=1", L"https://h/a?empty=&x=***"},
        {L"https://h/a", L"https://h/a"},
        {L"a.rpm?token=T", L"a.rpm?token=***"},
    };
    for (const auto& [url, shown] : urls) EXPECT_EQ(HideUrlSecrets(url), shown) << url;

    // In running text a value ends at a space, a quote or a closing bracket, so the surrounding
    // words survive. A full stop does not end it: "b=2." turns into "b=***" without the stop. A
    // "?" followed by a space starts no query.
    const std::pair<const wchar_t*, const wchar_t*> texts[] = {
        {L"GET /xq/a.rpm?sig=TOKENSECRET&e=1 HTTP/1.1", L"GET /xq/a.rpm?sig=***&e=*** HTTP/1.1"},
        {L"Location: https://u:p@m/a?sig=T", L"Location: https://***@m/a?sig=***"},
        {L"Location: /a?sig=T", L"Location: /a?sig=***"},
        {L"h2h3 [:path: /a?sig=T]", L"h2h3 [:path: /a?sig=***]"},
        {L"url 'https://[::1]:8/a?sig=T' failed", L"url 'https://[::1]:8/a?sig=***' failed"},
        {L"Cannot follow redirect url http://h/?a=1&b=2.",
         L"Cannot follow redirect url http://h/?a=***&b=***"},
        {L"what? why=not", L"what? why=not"},
        {L"{\"download_name\": \"a.rpm?sig=T\"}", L"{\"download_name\": \"a.rpm?sig=***\"}"},
        {L"", L""},
    };
    for (const auto& [text, masked] : texts) EXPECT_EQ(HideUrlSecretsInText(text), masked) << text;
}

}  // namespace
}  // namespace ovra
