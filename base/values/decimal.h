// ovra::Decimal, an exact decimal number: an integer of unlimited size and a scale (how many
// of its last digits lie after the point), with a flag telling whether that scale is a
// fixed precision. A fixed precision keeps every new value at exactly that many fractional
// digits; an unlimited one never drops digits.
//
//   #include "base/text/string_view.h"
//   ovra::Decimal price(L"19.99", 2);
//   ovra::Decimal total = price.Mul(ovra::Decimal(L"3", 2), ovra::dsAUTO);   // 59.97
//   ovra::Decimal share =
//       total.Div(ovra::Decimal(L"7", -1), ovra::dsLEFT, ovra::drFLOOR);   // 8.56
//
// The operations (Add, Div, Abs, ...) leave their operands as they are and return the
// result as a new number, which must not be dropped.
//
// Failures are ovra::Exception (code -1), logged as errors; a failing operation leaves its
// target unchanged. Equal numbers compare equal and hash equally whatever their scales.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

#include "base/process/program_exit_step.h"

namespace ovra {

template <class C>
class Allocator;
class StringView;
class BinaryStringView;

// How a value is rounded to fewer fractional digits; 3 is the default. Any value outside
// 0..4 truncates.
enum DecimalRounding : int {
    drCEILING = 0,
    drFLOOR = 1,
    drTRUNCATE = 2,
    drHALF_AWAY_FROM_ZERO = 3,
    drHALF_TOWARD_ZERO = 4,
};

// Whose precision the result of an operation takes when the operands' scales differ (equal
// scales give the left operand's): dsAUTO the left one when it is fixed, otherwise the one
// with the larger scale; dsLEFT (and any value outside 0..3) the left; dsRIGHT the right;
// dsMAX the one with the larger scale.
enum DecimalScaling : int {
    dsAUTO = 0,
    dsLEFT = 1,
    dsRIGHT = 2,
    dsMAX = 3,
};

class Decimal {
public:
    // A precision: a non-negative number of fractional digits that the number keeps, or a
    // negative value for a precision that is not fixed.
    enum DecimalPrecision : int {};
    class Impl;

    // Zero; scale max(p, 0), fixed when p >= 0.
    explicit Decimal(DecimalPrecision precision);
    // Precision p, then the text assigned as by From; bad text throws.
    Decimal(const StringView& text, int precision);
    Decimal(const BinaryStringView& text, int precision);
    Decimal(const Decimal& other);
    // The source is left without a block: it may only be destroyed or assigned to.
    Decimal(Decimal&& other) noexcept;
    explicit Decimal(const Impl& impl);
    explicit Decimal(Impl&& impl);
    Decimal& operator=(const Decimal& other);
    Decimal& operator=(Decimal&& other) noexcept;
    Decimal& operator=(Impl&& impl);
    ~Decimal();

    // Rescales to `precision` fractional digits (at most 1024; negative releases the fixed
    // precision without dropping digits) with the given rounding.
    void SetPrecision(int precision, DecimalRounding rounding = drHALF_AWAY_FROM_ZERO);
    // `scale` when fixed, else -1.
    int Precision() const;
    int64_t Scale() const;

    // Parts. IntegerPart: toward zero, scale 0, not fixed. FractionPart: the rest with the
    // number's sign (-1.25 gives -0.25). Fract: the number minus its floor, in [0, 1).
    // IntFract: the digits of that fraction (-12.345 gives 655). FloorValue, CeilValue: whole
    // numbers kept at the number's scale. Floor, Ceil: as 64-bit integers.
    [[nodiscard]] Decimal IntegerPart() const;
    [[nodiscard]] Decimal FractionPart() const;
    double Fract() const;
    uint64_t IntFract() const;
    [[nodiscard]] Decimal FloorValue() const;
    [[nodiscard]] Decimal CeilValue() const;
    int64_t Floor() const;
    int64_t Ceil() const;
    [[nodiscard]] Decimal Abs() const;
    [[nodiscard]] Decimal operator-() const;
    [[nodiscard]] Decimal operator+() const;
    // 1 / the number at its own scale (1/8 at scale 2 gives 0.13); zero throws.
    [[nodiscard]] Decimal Reverse() const;
    bool IsZero() const;
    bool operator!() const;
    bool IsNegative() const;
    bool ToBool() const;
    explicit operator bool() const;

    // Whole numbers: ToInteger rounds a tie toward positive infinity (2.5 gives 3, -2.5
    // gives -2); ToUInteger refuses a negative number. Both throw when out of range.
    int64_t ToInteger() const;
    uint64_t ToUInteger() const;
    operator long() const;
    operator int() const;
    operator unsigned int() const;
    // The nearest double the digits give; throws when it is infinite.
    double ToDouble() const;
    operator double() const;
    operator float() const;

    // New values; a fixed precision is kept by rounding half away from zero, otherwise the
    // number takes the new value's scale. A double keeps 15 significant digits (NaN and the
    // infinities throw).
    void From(double value);
    void From(float value);
    // Whole and fraction digits; the fraction takes the sign of the whole part. At a fixed
    // precision p a fraction of at most p digits counts units of the p-th digit (at p = 3,
    // (4, 5) is 4.005 and (4, 500) is 4.500); a longer one is rounded to p digits.
    void From(long whole, unsigned long fraction);
    void From(bool negative, unsigned long whole, unsigned long fraction);
    // Decimal text: blanks around it, an optional sign, digits with an optional "." or ","
    // separator, an optional exponent ("e" or "E", at most four digits). Bad text throws.
    void From(const std::wstring& text);
    void FromString(const std::wstring& text);
    void From(const StringView& text);
    void From(const wchar_t* text);
    void From(const std::string& text);
    void From(const BinaryStringView& text);
    void From(const char* text);

    // Exact arithmetic; `s` chooses the result's precision, which Add, Sub, Mul and Mod
    // reach by rounding half away from zero and Div with its own rounding. Mul rounds the
    // product to the larger of the operands' scales; Mod is never negative (-7 mod 3 is 2).
    // Div and Mod by zero throw "Decimal: Division by zero!".
    [[nodiscard]] Decimal Add(const Decimal& b, DecimalScaling s = dsAUTO) const;
    [[nodiscard]] Decimal Sub(const Decimal& b, DecimalScaling s = dsAUTO) const;
    [[nodiscard]] Decimal Mul(const Decimal& b, DecimalScaling s = dsAUTO) const;
    [[nodiscard]] Decimal Mod(const Decimal& b, DecimalScaling s = dsAUTO) const;
    [[nodiscard]] Decimal Div(const Decimal& b, DecimalScaling s = dsAUTO,
                              DecimalRounding r = drHALF_AWAY_FROM_ZERO) const;

    // Numeric comparison, whatever the scales and fixed flags.
    bool operator==(const Decimal& other) const;
    bool operator!=(const Decimal& other) const;
    bool operator<(const Decimal& other) const;
    bool operator<=(const Decimal& other) const;
    bool operator>(const Decimal& other) const;
    bool operator>=(const Decimal& other) const;
    // Equal numbers hash equally (1.5 and 1.50 alike).
    size_t Hash() const;

    // Plain text: "-" for a negative number, the whole digits, "." and exactly `scale`
    // fractional digits; never an exponent or "+".
    StringView ToString(const Allocator<wchar_t>& out) const;
    BinaryStringView ToString(const Allocator<char>& out) const;
    std::wstring ToString() const;
    // Exponent text with n fractional digits of the mantissa (cut, not rounded; n < 0 all
    // significant ones): 123.45 gives 1.23E2 for n = 2; zero gives "0".
    StringView ToExpString(const Allocator<wchar_t>& out, int n) const;
    BinaryStringView ToExpString(const Allocator<char>& out, int n) const;
    std::wstring ToExpString(int n) const;

    const Impl& GetImpl() const { return *impl_; }

private:
    // The block lives inside the object, so that a new number costs no allocation of its
    // own; impl_ points at it, or is null once the block was moved away.
    static constexpr size_t kBlockSize = 32;
    Impl* EmplaceBlock(const Impl& impl);
    Impl* EmplaceBlock(Impl&& impl);
    void ReleaseBlock() noexcept;

    Impl* impl_;
    alignas(8) unsigned char block_[kBlockSize];
};

template <class T, class Enable>
struct Stringify;
template <class T, class Enable>
struct DeStringify;

// The plain text, for the positional formatter and the other text forms.
template <>
struct Stringify<Decimal, void> {
    static void ToString(const Allocator<wchar_t>& out, const Decimal& value);
    static void ToString(const Allocator<char>& out, const Decimal& value);
};

// A number of fixed precision 2 ("2.675" gives 2.68).
template <>
struct DeStringify<Decimal, void> {
    static Decimal FromString(const StringView& text);
    static Decimal FromString(const BinaryStringView& text);
};

}  // namespace ovra

template <>
struct std::hash<ovra::Decimal> {
    size_t operator()(const ovra::Decimal& value) const { return value.Hash(); }
};
