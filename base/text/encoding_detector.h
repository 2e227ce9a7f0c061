// Guessing the code page of byte text that carries no statement of it (entry names of ZIP
// archives, for one) among ASCII, UTF-8, Windows-1251 and CP866.
//
//   void Read(const ovra::BinaryStringView& bytes) {
//       auto type = ovra::EncodingDetector::DetectEncoding(bytes, boost::none);
//       std::wstring name = ovra::EncodingDetector::DecodeString(bytes, ovra::Encoding::CP866);
//   }
//
// The guess comes from the provider of the newest item registered in
// GetEncodingDetectorLoaderFactory(); the library registers its own at load, whose
// heuristic scores the text as Russian in each candidate code page. Thread-safe.
#pragma once

#include <boost/optional.hpp>
#include <string>

#include "base/http/factory.h"
#include "base/text/encoding.h"
#include "base/text/string_view.h"

namespace ovra {

class EncodingDetectorProvider {
public:
    virtual ~EncodingDetectorProvider() = default;

    // Text without a byte of 0x80 or above is ASCII, whatever the hint and the provider.
    // Otherwise DetectEncodingImpl is asked with the flag set: when it clears the flag the
    // answer is the hint (or nothing); when it returns a value, that value; else the
    // built-in heuristic, which answers Windows-1251, CP866 or UTF-8 (ties go to
    // Windows-1251; a hint of one of these three weighs in).
    boost::optional<Encoding::Type> DetectEncoding(const BinaryStringView& text,
                                                   boost::optional<Encoding::Type> hint) const;

protected:
    // The step a derived provider replaces. The library's own leaves `accept` set and
    // returns nothing, which leaves the answer to the heuristic.
    virtual boost::optional<Encoding::Type> DetectEncodingImpl(
        bool& accept, const BinaryStringView& text, boost::optional<Encoding::Type> hint) const;
};

class EncodingDetector {
public:
    // The current provider's answer.
    static boost::optional<Encoding::Type> DetectEncoding(const BinaryStringView& text,
                                                          boost::optional<Encoding::Type> hint);
    // The text decoded in the detected code page; empty text gives an empty string. Throws
    // EncodeException for bytes invalid in that code page, and ovra::Exception
    // "Не удалось определить кодировку" (logged) when no code page was detected.
    static std::wstring DecodeString(const BinaryStringView& text,
                                     boost::optional<Encoding::Type> hint);
};

// The registration factory of providers (items of
// Factory::TemplateItem<EncodingDetectorProvider, Impl>).
Factory::AbstractFactory& GetEncodingDetectorLoaderFactory();

}  // namespace ovra
