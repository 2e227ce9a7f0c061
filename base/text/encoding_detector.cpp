/*
 * Guesses the code page by asking the current provider and, when it has no answer, by scoring the
 * bytes. DetectEncoding settles pure ASCII first, then calls the virtual DetectEncodingImpl, and
 * reaches Heuristic only if that step accepts without giving a value. The heuristic keeps three
 * running scores and picks the largest. The provider comes from one factory shared by the whole
 * program, where the newest registered item wins.
 */
#include "base/text/encoding_detector.h"

#include <cstdint>

#include "base/text/error_log.h"
#include "base/text/utf8.h"

namespace ovra {

namespace {

// The Windows-1251 share (of 100000) of the bytes E0..F1, which are letters in both
// Windows-1251 (а..с) and CP866 (р..я, Ё, ё); CP866 gets the rest. Taken from letter
// frequencies of Russian text.
constexpr int32_t kLetterWeights[18] = {
    62759, 22534, 41775, 39214, 91769, 89777, 65919, 53090, 91119,
    76992, 98950, 69588, 64864, 95292, 94502, 58356, 99727, 99763,
};

// Half the score of one unambiguous byte, so a hint tips only close calls: a single E0 gives
// Windows-1251 62759 to 37241, and a CP866 hint turns that into 62759 to 87241.
constexpr int64_t kHintBonus = 50000;
constexpr int64_t kByteScore = 100000;
// A Russian letter takes two bytes in UTF-8, so it weighs as much as two full byte scores.
constexpr int64_t kUtf8LetterScore = 200000;

bool IsRussianCodePoint(wchar_t c) {
    return (c >= 0x0410 && c <= 0x044F) || c == 0x0401 || c == 0x0451 || c == 0x2116;
}

Encoding::Type Heuristic(const BinaryStringView& text, boost::optional<Encoding::Type> hint) {
    // At up to 100000 per byte, a 32-bit sum could overflow after about 21 KB of text.
    int64_t cp1251 = 0;
    int64_t cp866 = 0;
    int64_t utf8 = 0;
    if (hint) {
        if (*hint == Encoding::Windows1251) cp1251 += kHintBonus;
        if (*hint == Encoding::CP866) cp866 += kHintBonus;
        if (*hint == Encoding::UTF8) utf8 += kHintBonus;
    }
    for (char ch : text) {
        const unsigned char b = static_cast<unsigned char>(ch);
        if (b < 0x80) continue;
        if (b >= 0xE0 && b <= 0xF1) {
            const int32_t weight = kLetterWeights[b - 0xE0];
            cp1251 += weight;
            cp866 += kByteScore - weight;
            continue;
        }
        // E0..F1 are already handled, so the first test means C0..DF and F2..FF. A byte may count
        // for both pages, as A8 and FC do, or for neither, as B0 does.
        if (b > 0xBF || b == 0xA8 || b == 0xB8 || b == 0xB9) cp1251 += kByteScore;
        if (b < 0xB0 || b == 0xFC) cp866 += kByteScore;
    }
    // Rejected sequences become U+FFFD, which scores nothing, so a few stray bytes do not rule
    // UTF-8 out.
    for (wchar_t c : detail::DecodeUtf8Replacing(text.data(), text.size()))
        if (IsRussianCodePoint(c)) utf8 += kUtf8LetterScore;
    if (utf8 > cp1251 && utf8 > cp866) return Encoding::UTF8;
    if (cp866 > cp1251) return Encoding::CP866;
    return Encoding::Windows1251;
}

bool IsAscii(const BinaryStringView& text) {
    for (char ch : text)
        if (static_cast<unsigned char>(ch) >= 0x80) return false;
    return true;
}

// The library's provider is registered before program code can register its own.
[[maybe_unused]] const bool detector_registered = (GetEncodingDetectorLoaderFactory(), true);

}  // namespace

boost::optional<Encoding::Type> EncodingDetectorProvider::DetectEncoding(
    const BinaryStringView& text, boost::optional<Encoding::Type> hint) const {
    if (IsAscii(text)) return Encoding::ASCII;
    bool accept = true;
    const boost::optional<Encoding::Type> answer = DetectEncodingImpl(accept, text, hint);
    if (!accept) return hint;
    if (answer) return answer;
    return Heuristic(text, hint);
}

boost::optional<Encoding::Type> EncodingDetectorProvider::DetectEncodingImpl(
    bool&, const BinaryStringView&, boost::optional<Encoding::Type>) const {
    return boost::none;
}

Factory::AbstractFactory& GetEncodingDetectorLoaderFactory() {
    static Factory::AbstractFactory factory;
    // Defined after the factory, so it is destroyed before the factory it registers with.
    static Factory::TemplateItem<EncodingDetectorProvider, EncodingDetectorProvider> default_item(
        factory);
    return factory;
}

boost::optional<Encoding::Type> EncodingDetector::DetectEncoding(
    const BinaryStringView& text, boost::optional<Encoding::Type> hint) {
    const EncodingDetectorProvider* provider =
        Factory::CurrentObject<EncodingDetectorProvider>(GetEncodingDetectorLoaderFactory());
    if (!provider) return EncodingDetectorProvider().DetectEncoding(text, hint);
    return provider->DetectEncoding(text, hint);
}

std::wstring EncodingDetector::DecodeString(const BinaryStringView& text,
                                            boost::optional<Encoding::Type> hint) {
    if (text.empty()) return std::wstring();
    const boost::optional<Encoding::Type> type = DetectEncoding(text, hint);
    if (!type) detail::ThrowInternalError(-1, StringView(L"Не удалось определить кодировку"));
    return ovra::DecodeString(text.data(), text.size(), *type, ExceptionThrowPolicy());
}

}  // namespace ovra
