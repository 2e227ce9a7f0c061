/*
 * Runs one table of texts through email_validate, covering the at sign, the permitted characters
 * and the length limits.
 */
#include "base/text/email_validate.h"

#include <gtest/gtest.h>

#include <string>

namespace ovra {
namespace {

TEST(EmailValidateTest, Syntax) {
    struct Case {
        std::wstring text;
        bool valid;
    };
    // Limits are tested on both sides: either part passes with 255 characters and fails with 256,
    // and U+040F and U+0450 are the direct neighbours of the Cyrillic range.
    const Case cases[] = {
        {L"a@b", true},
        {L"a@", true},  // the part after the at sign may be empty
        {L"@b", false},
        {L"@", false},
        {L"", false},
        {L"ab", false},
        {L"a@b@c", false},
        {L"a@@b", false},
        {L"first.last-name_1@mail.example.org", true},
        {L"Иван@почта.рф", true},
        {L"АЯая@аяАЯ", true},
        {L"Ёж@b", false},
        {L"a@ёж", false},
        {L"a b@c", false},
        {L"a@b c", false},
        {L" a@b", false},
        {L"a+tag@b", false},
        {L"a@b!", false},
        {L"ä@b", false},
        {L"a@\u0450", false},  // past я
        {L"a@\u040F", false},  // before А
        {std::wstring(255, L'a') + L"@" + std::wstring(255, L'b'), true},
        {std::wstring(256, L'a') + L"@b", false},
        {L"a@" + std::wstring(256, L'b'), false},
    };
    for (const auto& c : cases) {
        // The printed length tells the long generated cases apart when one fails.
        EXPECT_EQ(email_validate(c.text), c.valid) << c.text.size() << ": " << c.text;
    }
}

}  // namespace
}  // namespace ovra
