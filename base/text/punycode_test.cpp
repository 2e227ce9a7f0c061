/*
 * Checks the encoder against known results, including RFC 3492 samples, then its output limit, its
 * errors and the host name conversion built on it. Some tests use the string-returning overloads
 * and others write into an allocator that already holds text, since the two host name and label
 * functions must append without disturbing it. The error tests compare the whole message, as it
 * has to name the text that failed.
 */
#include "base/text/punycode.h"

#include <gtest/gtest.h>

namespace ovra {
namespace {

// The rows cover a mix of basic and other code points, labels with only one kind, and the empty
// label. "abc" still gets its closing "-", because the delimiter is written whenever there are
// basic code points.
TEST(PunycodeTest, Labels) {
    const struct {
        std::wstring text;
        std::wstring encoded;
    } cases[] = {
        {L"bücher", L"bcher-kva"},
        {L"Mañana", L"Maana-pta"},  // basic code points keep their case
        {L"дом", L"d1aqf"},
        {L"сад", L"80ai1b"},  // no delimiter without basic code points
        {L"Дом", L"g0a4ff"},
        {L"abc", L"abc-"},
        {L"", L""},
        {std::wstring(1, L'\xDC00'), L"r49b"},  // low surrogates are encoded like others
        // RFC 3492 sample (A): Arabic (Egyptian).
        {L"\u0644\u064A\u0647\u0645\u0627\u0628\u062A\u0643\u0644\u0645\u0648\u0634\u0639\u0631"
         L"\u0628\u064A\u061F",
         L"egbpdaj6bu4bxfgehfvwxn"},
        // RFC 3492 sample (L): mixed ASCII and CJK.
        {L"3\u5E74B\u7D44\u91D1\u516B\u5148\u751F", L"3B-ww4c5e180e575a65lsy2b"},
    };
    for (const auto& c : cases) EXPECT_EQ(Punycode(StringView(c.text)), c.encoded);
}

TEST(PunycodeTest, NestedWriterAppendsAfterWhatTheTargetHolds) {
    std::wstring target;
    StlContainerAllocator<std::wstring> out(target);
    // Keeps the target in its enlarged state across both writes, so that start and end can be
    // examined before the release trims it.
    detail::AllocatorRef hold(out);
    detail::WriteText(out, L"xn--", 4);
    const StringView written = Punycode(out, StringView(L"дом"));
    EXPECT_EQ(written, StringView(L"d1aqf"));
    EXPECT_EQ(out.start, 0u);
    // Four characters of "xn--" and five of "d1aqf", not the 256 that were reserved.
    EXPECT_EQ(out.end, 9u);
    hold.Release();
    EXPECT_EQ(target, L"xn--d1aqf");  // the unused reservation is gone
}

TEST(PunycodeTest, OutputLimitOf256Characters) {
    // 255 letters plus the delimiter fill the limit exactly; one letter more leaves no place for
    // it.
    const std::wstring fits(255, L'a');
    EXPECT_EQ(Punycode(StringView(fits)), fits + L"-");
    const std::wstring too_long(256, L'a');
    EXPECT_THROW(Punycode(StringView(too_long)), PunycodeException);
    // Every non-basic code point costs at least one digit.
    EXPECT_THROW(Punycode(StringView(std::wstring(300, L'ж'))), PunycodeException);
}

TEST(PunycodeTest, BadInputIsReportedWithTheText) {
    // The surrogate follows a valid letter, which shows that nothing of the partly encoded label
    // is returned.
    const std::wstring high_surrogate = std::wstring(L"a") + L'\xD800';
    try {
        Punycode(StringView(high_surrogate));
        FAIL() << "no exception";
    } catch (const PunycodeException& e) {
        EXPECT_EQ(e.ErrorMessage(), L"Failed to convert '" + high_surrogate + L"' to punycode");
        EXPECT_EQ(e.ErrorCode(), -1);
        EXPECT_FALSE(e.ErrorUserMessage().empty());
    }
    // 0x110000 is the first value above the Unicode range.
    const wchar_t beyond_unicode[] = {L'a', static_cast<wchar_t>(0x110000), 0};
    EXPECT_THROW(Punycode(StringView(beyond_unicode)), PunycodeException);
    const wchar_t negative[] = {static_cast<wchar_t>(-1), 0};
    EXPECT_THROW(Punycode(StringView(negative)), PunycodeException);
}

// Empty labels and the final dot must survive in ASCII and converted names alike. A port is no
// label of its own: "сад:8080" is encoded as one, with its basic characters ":8080" in front.
TEST(PunycodeTest, HostNames) {
    const struct {
        std::wstring address;
        std::wstring idn;
    } cases[] = {
        {L"дом.сад", L"xn--d1aqf.xn--80ai1b"},
        {L"Дом.сад", L"xn--g0a4ff.xn--80ai1b"},  // no lower-casing
        {L"www.example.com", L"www.example.com"},
        {L"WWW.Example.COM", L"WWW.Example.COM"},
        {L"127.0.0.1", L"127.0.0.1"},
        {L"a..b.", L"a..b."},
        {L".a:80", L".a:80"},
        {L"дом..сад", L"xn--d1aqf..xn--80ai1b"},
        {L"дом.сад.", L"xn--d1aqf.xn--80ai1b."},
        {L".дом", L".xn--d1aqf"},
        {L"", L""},
        {L"дом.сад:8080", L"xn--d1aqf.xn--:8080-3ve2a6h"},
    };
    for (const auto& c : cases) EXPECT_EQ(ConvertAddressToIdn(StringView(c.address)), c.idn);
}

TEST(PunycodeTest, HostNameIntoAllocatorAndFailingLabel) {
    std::wstring target = L"https://";
    const StringView idn =
        ConvertAddressToIdn(StlContainerAllocator<std::wstring>(target), StringView(L"мир.рф"));
    EXPECT_EQ(idn, StringView(L"xn--h1ahn.xn--p1ai"));
    EXPECT_EQ(target, L"https://xn--h1ahn.xn--p1ai");
    std::wstring ascii = L"http://";
    // An ASCII address takes the direct copy, which must append and return a view just like the
    // converting path.
    EXPECT_EQ(ConvertAddressToIdn(StlContainerAllocator<std::wstring>(ascii), StringView(L"a.ru")),
              StringView(L"a.ru"));
    EXPECT_EQ(ascii, L"http://a.ru");

    // The bad label stands between good ones, and the message must quote that label alone, not the
    // address.
    const std::wstring bad = std::wstring(L"ok.") + L'\xD800' + L".ru";
    try {
        ConvertAddressToIdn(StringView(bad));
        FAIL() << "no exception";
    } catch (const PunycodeException& e) {
        EXPECT_EQ(e.ErrorMessage(),
                  std::wstring(L"Failed to convert '") + L'\xD800' + L"' to punycode");
    }
}

}  // namespace
}  // namespace ovra
