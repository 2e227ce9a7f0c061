// ovra::Decimal, an exact decimal number: an integer of unlimited size and a scale (how many
// of its last digits lie after the point), with a flag telling whether that scale is a
// fixed precision. Only part of its interface exists so far: construction, assignment from
// text and from whole and fraction digits, the integer and fraction parts, rescaling and the
// plain text.
//
//   ovra::Decimal seconds(ovra::Decimal::DecimalPrecision(6));
//   seconds.From(std::wstring(L"4.5"));      // 4.500000
//   int whole = seconds;                     // 4
//   seconds.IntFract();                      // 500000
//
// Failures are ovra::Exception (code -1), logged as errors.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ovra {

// How a value is rounded to fewer fractional digits; 3 is the default.
enum DecimalRounding : int {
    drCEILING = 0,
    drFLOOR = 1,
    drTRUNCATE = 2,
    drHALF_AWAY_FROM_ZERO = 3,
    drHALF_TOWARD_ZERO = 4,
};

class Decimal {
public:
    // A precision: a non-negative number of fractional digits that the number keeps, or a
    // negative value for a precision that is not fixed.
    enum DecimalPrecision : int {};
    class Impl;

    // Zero; scale max(p, 0), fixed when p >= 0.
    explicit Decimal(DecimalPrecision precision);
    Decimal(const Decimal& other);
    Decimal(Decimal&& other) noexcept;
    Decimal& operator=(const Decimal& other);
    Decimal& operator=(Decimal&& other) noexcept;
    ~Decimal();

    // Decimal text: blanks around it, an optional sign, digits with an optional "." or ","
    // separator, an optional exponent ("e" or "E", at most four digits). A fixed precision is
    // kept, rounding half away from zero. Text that is no number throws, leaving the value.
    void From(const std::wstring& text);
    // Whole and fraction digits; the fraction takes the sign of the whole part. At a fixed
    // precision p a fraction of at most p digits counts units of the p-th digit (at p = 3,
    // (4, 5) is 4.005 and (4, 500) is 4.500); a longer one is rounded to p digits.
    void From(long whole, unsigned long fraction);

    // The whole part, the fraction dropped toward zero; throws when it does not fit an int.
    operator int() const;
    // The digits of the non-negative fraction (the number minus its floor) as an integer:
    // 12.345 at scale 6 gives 345000, -12.345 at scale 3 gives 655.
    uint64_t IntFract() const;

    // Rescales to `precision` fractional digits (at most 1024; negative releases the fixed
    // precision without dropping digits) with the given rounding.
    void SetPrecision(int precision, DecimalRounding rounding);
    // `scale` when fixed, else -1.
    int Precision() const;
    int64_t Scale() const;

    // "-" for a negative number, the whole digits, "." and exactly `scale` fractional digits.
    std::wstring ToString() const;

private:
    std::unique_ptr<Impl> impl_;
};

template <class T>
class Allocator;
template <class T, class Enable>
struct Stringify;

// The text of ToString, for the positional formatter and the other text forms.
template <>
struct Stringify<Decimal, void> {
    static void ToString(const Allocator<wchar_t>& out, const Decimal& value);
};

}  // namespace ovra
