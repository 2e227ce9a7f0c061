/*
 * Checks the guess in three stages: the built-in scoring on short byte strings, decoding in the
 * guessed code page, and the effect of other providers. A provider is registered for the length of
 * a block by a Factory::TemplateItem object, so the checks after a block rely on the item leaving
 * the shared factory when the block ends.
 */
#include "base/text/encoding_detector.h"

#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>

namespace ovra {
namespace {

using Hint = boost::optional<Encoding::Type>;

// Where a case notes three scores with slashes, they are Windows-1251, CP866 and UTF-8 in that
// order. For E2 84 96, the first byte splits 41775 to 58225, and 84 and 96 add 100000 each to
// CP866, which gives 258225 against 200000 for the one UTF-8 character.
TEST(EncodingDetectorTest, Heuristic) {
    const struct {
        std::string bytes;
        Hint hint;
        Encoding::Type expected;
    } cases[] = {
        {"", boost::none, Encoding::ASCII},
        {"", Encoding::UTF8, Encoding::ASCII},
        {"plain text", Encoding::CP866, Encoding::ASCII},
        // привет: UTF-8 scores 1200000 against 700000 and 200000.
        {"\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", boost::none, Encoding::UTF8},
        // Windows-1251: 480754 / 119246 / 0.
        {"\xEF\xF0\xE8\xE2\xE5\xF2", boost::none, Encoding::Windows1251},
        // CP866: 204534 / 495466 / 0.
        {"\xAF\xE0\xA8\xA2\xA5\xE2", boost::none, Encoding::CP866},
        // KOI8-R is never answered; the word reads as Windows-1251.
        {"\xD0\xD2\xC9\xD7\xC5\xD4", boost::none, Encoding::Windows1251},
        {"\xC0", boost::none, Encoding::Windows1251},
        // 125518 against 124482 with the CP866 hint: still Windows-1251.
        {"\xE0\xE0", Encoding::CP866, Encoding::Windows1251},
        // №: 41775 / 258225 / 200000.
        {"\xE2\x84\x96", boost::none, Encoding::CP866},
    };
    for (const auto& c : cases) {
        const Hint detected = EncodingDetector::DetectEncoding(BinaryStringView(c.bytes), c.hint);
        // Stops the test on an empty result, which the next line would dereference.
        ASSERT_TRUE(detected) << c.bytes;
        EXPECT_EQ(*detected, c.expected) << c.bytes;
    }
}

TEST(EncodingDetectorTest, DecodeString) {
    EXPECT_EQ(EncodingDetector::DecodeString(BinaryStringView(""), boost::none), L"");
    EXPECT_EQ(
        EncodingDetector::DecodeString(BinaryStringView("\xEF\xF0\xE8\xE2\xE5\xF2"), boost::none),
        L"привет");
    EXPECT_EQ(
        EncodingDetector::DecodeString(
            BinaryStringView("\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"), boost::none),
        L"привет");
}

// A provider that declines every guess, and one that always answers KOI8-R.
class DecliningProvider : public EncodingDetectorProvider {
protected:
    Hint DetectEncodingImpl(bool& accept, const BinaryStringView&, Hint) const override {
        accept = false;
        return Encoding::UTF8;  // ignored once the flag is cleared
    }
};

class Koi8Provider : public EncodingDetectorProvider {
protected:
    Hint DetectEncodingImpl(bool&, const BinaryStringView&, Hint) const override {
        return Encoding::KOI8R;
    }
};

TEST(EncodingDetectorTest, RegisteredProviderTakesPrecedence) {
    const BinaryStringView cyrillic("\xEF\xF0\xE8\xE2\xE5\xF2");
    {
        // From here to the end of the block this item is the newest, unless another is added, so
        // its provider answers in place of the library's.
        Factory::TemplateItem<EncodingDetectorProvider, DecliningProvider> item(
            GetEncodingDetectorLoaderFactory());
        EXPECT_FALSE(EncodingDetector::DetectEncoding(cyrillic, boost::none));
        EXPECT_EQ(EncodingDetector::DetectEncoding(cyrillic, Encoding::CP866),
                  Hint(Encoding::CP866));
        // Pure ASCII is settled before the provider is asked, so its refusal has no effect.
        EXPECT_EQ(EncodingDetector::DetectEncoding(BinaryStringView("abc"), boost::none),
                  Hint(Encoding::ASCII));
        EXPECT_EQ(EncodingDetector::DecodeString(BinaryStringView("\xAF\xE0"), Encoding::CP866),
                  L"пр");
        // A refusal without a hint leaves no code page, which DecodeString turns into an
        // exception.
        try {
            EncodingDetector::DecodeString(cyrillic, boost::none);
            FAIL() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.ErrorMessage(), L"Не удалось определить кодировку");
        }
        {
            // Registered later, this one wins over the declining provider, which is still
            // registered.
            Factory::TemplateItem<EncodingDetectorProvider, Koi8Provider> newer(
                GetEncodingDetectorLoaderFactory());
            EXPECT_EQ(EncodingDetector::DecodeString(BinaryStringView("\xD0\xD2\xC9"), boost::none),
                      L"при");
        }
    }
    // Both gone: the library's own provider answers again.
    EXPECT_EQ(EncodingDetector::DetectEncoding(cyrillic, boost::none), Hint(Encoding::Windows1251));
}

}  // namespace
}  // namespace ovra
