// The object-tree image of ovra::Decimal: a bare number, or a text where a peer could lose
// digits in a floating-point parse (protocol 4 on, precision 4 or more, or a money field
// that asks for exact text with option bit 14) or could not parse the number at all (beyond
// the range of a double). Reading accepts both.
//
//   void Pay(ovra::IObjectWriter& writer, const ovra::IFldFormat& moneyFormat) {
//       ovra::Decimal amount(ovra::StringView(L"1234.50"), 2);
//       ovra::Serialization<ovra::Decimal>::Write(writer, moneyFormat, amount);
//   }
#pragma once

#include "base/serialization/object_reader.h"
#include "base/serialization/object_writer.h"
#include "base/serialization/serialization.h"
#include "base/values/decimal.h"

namespace ovra {

class IFldFormat;

template <>
struct Serialization<Decimal> {
    // A bare number below protocol 4 or below precision 4, else a text; always a text beyond
    // the range of a double.
    static void Write(IObjectWriter& writer, const Decimal& value);
    // The field's type must be money or an array of money, else ovra::Exception (logged,
    // traced); the field's precision and option bit 14 choose the form.
    static void Write(IObjectWriter& writer, const IFldFormat& format, const Decimal& value);
    // Any scalar, through its text; the value keeps the digits it was written with.
    static void Read(const IObjectReader& reader, Decimal& value);
};

namespace detail {

// A decimal's text (Decimal::ToString) as a text element when asText or when readers could
// not take it as a bare number (beyond the range of a double), else as a bare number.
void WriteDecimalText(IObjectWriter& writer, const std::wstring& text, bool asText);

// The scalar's text as a decimal; with a format, rounded half away from zero to the field's
// precision. Uses the calling thread's locale as it is.
void ReadDecimalAsString(Decimal& target, const IObjectReader& reader, const IFldFormat* format);

}  // namespace detail
}  // namespace ovra
