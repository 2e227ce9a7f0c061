/*
 * Implements decimal numbers held as a GMP integer and a scale: 1.25 is 125 with scale 2. The
 * fixed flag marks a scale that is a set precision, to which assigned values are fitted. Each
 * number keeps its Impl in a block inside itself; impl_ points there, or may be null after a move.
 * Arithmetic adds short operands directly or calls Combine, conversions divide the scale out, and
 * assignments from doubles or integers build a separate Impl and swap it in last.
 */
#include "base/values/decimal.h"

#include <bits/functional_hash.h>
#include <gmp.h>

#include <cmath>
#include <limits>
#include <new>
#include <utility>

#include "base/text/destringify.h"
#include "base/text/error_log.h"
#include "base/text/format.h"
#include "base/values/decimal_impl.h"
#include "base/values/decimal_text.h"

namespace ovra {

using detail::BigInteger;
using detail::Pow10Util;
using Operation = Decimal::Impl::Operation;

namespace {

constexpr int kMaxPrecision = 1024;
// The largest scale whose power of ten a double can hold.
constexpr int64_t kMaxDoubleScale = 308;

[[noreturn]] void ThrowDivisionByZero() {
    detail::ThrowInternalError(L"Decimal: Division by zero!");
}

// Counts decimal digits by dividing by ten: 305 gives 3 and 0 gives 0. The callers need that zero,
// as an absent fraction must add no digits to the scale.
int DigitCount(uint64_t v) {
    int n = 0;
    for (; v != 0; v /= 10) ++n;
    return n;
}

// value / 10^scale rounded by r to a whole number.
BigInteger WholePart(const Decimal::Impl& impl, DecimalRounding r) {
    // A zero or a scale of 0 needs no division. Otherwise 12.34 is 1234 over 100: truncation gives
    // 12, and for -12.34 the floor is -13.
    if (impl.scale == 0 || mpz_sgn(impl.value.v) == 0) return impl.value;
    const auto power = Pow10Util::Instance().Get(static_cast<uint64_t>(impl.scale));
    BigInteger whole;
    BigInteger::Divide(whole.v, impl.value.v, power.Get(), r);
    return whole;
}

// value mod 10^scale: with the number's sign (truncating) or never negative (flooring).
BigInteger Remainder(const Decimal::Impl& impl, bool floored) {
    BigInteger rest;
    if (impl.scale == 0 || mpz_sgn(impl.value.v) == 0) return rest;
    const auto power = Pow10Util::Instance().Get(static_cast<uint64_t>(impl.scale));
    // For -1.25, which is -125 over 100, flooring leaves 75 and truncation leaves -25.
    if (floored) {
        mpz_fdiv_r(rest.v, impl.value.v, power.Get());
    } else {
        mpz_tdiv_r(rest.v, impl.value.v, power.Get());
    }
    return rest;
}

// left (op) right, built straight in the new number's block.
Decimal Combined(const Decimal::Impl& left, const Decimal::Impl& right, DecimalScaling s,
                 DecimalRounding r, Operation operation) {
    // A precision of -1 gives an unfixed zero whose block then receives the result. The object
    // itself is not const, so writing through the cast is allowed.
    Decimal result(Decimal::DecimalPrecision(-1));
    Decimal::Impl::Combine(const_cast<Decimal::Impl&>(result.GetImpl()), left, right, s, r,
                           operation);
    return result;
}

// left + right or left - right. Operands of one scale and at most two limbs, the common case,
// are summed right here; that is what Combine does for them too, in one call less.
Decimal Summed(const Decimal::Impl& left, const Decimal::Impl& right, DecimalScaling s,
               Operation operation) {
    Decimal result(Decimal::DecimalPrecision(-1));
    auto& impl = const_cast<Decimal::Impl&>(result.GetImpl());
    // With equal scales the integers add directly: 1.50 + 2.25 is 150 + 225 = 375 at scale 2. A
    // false return from AddShort leaves the work to Combine.
    if (left.scale == right.scale &&
        detail::AddShort(impl.value.v, left.value.v, right.value.v, operation == Operation::kSub)) {
        impl.scale = left.scale;
        impl.fixed = left.fixed;
    } else {
        Decimal::Impl::Combine(impl, left, right, s, drHALF_AWAY_FROM_ZERO, operation);
    }
    return result;
}

[[noreturn]] void ThrowNotADouble(const Decimal& d) {
    detail::ThrowInternalErrorFormat(L"Decimal: Failed to convert value %1% to double",
                                     d.ToString());
}

// The number as the nearest double the digits allow; a fraction beyond 308 digits is first
// rounded to 308, carrying into the whole part when it rounds to one.
double ToDoubleOf(const Decimal& d) {
    const Decimal::Impl& impl = d.GetImpl();
    // Truncation gives whole and fraction the same sign: -1.25 becomes -1 and -25, and the two
    // doubles can simply be added.
    BigInteger whole = WholePart(impl, drTRUNCATE);
    BigInteger fraction = Remainder(impl, false);
    int64_t scale = impl.scale;
    if (scale > kMaxDoubleScale && mpz_sgn(fraction.v) != 0) {
        const auto drop = Pow10Util::Instance().Get(static_cast<uint64_t>(scale - kMaxDoubleScale));
        BigInteger rounded;
        BigInteger::Divide(rounded.v, fraction.v, drop.Get(), drHALF_AWAY_FROM_ZERO);
        fraction.Swap(rounded);
        scale = kMaxDoubleScale;
        const auto unit = Pow10Util::Instance().Get(static_cast<uint64_t>(scale));
        // Rounding can fill the fraction up to a full unit: 309 nines lose one digit and round to
        // 10^308, which is one whole.
        if (mpz_cmpabs(fraction.v, unit.Get()) == 0) {
            // The sign is taken from the fraction, since the whole part may be 0 and then has
            // none.
            if (mpz_sgn(fraction.v) < 0) {
                mpz_sub_ui(whole.v, whole.v, 1);
            } else {
                mpz_add_ui(whole.v, whole.v, 1);
            }
            mpz_set_ui(fraction.v, 0);
        }
    }
    const double integral = mpz_get_d(whole.v);
    // More than 1024 bits means at least 2^1024, beyond the largest double; the bit count settles
    // this without relying on how mpz_get_d reports an overflow.
    if (std::isinf(integral) || mpz_sizeinbase(whole.v, 2) > 1024) ThrowNotADouble(d);
    double result = integral;
    if (scale != 0 && mpz_sgn(fraction.v) != 0) {
        const double digits = mpz_get_d(fraction.v);
        if (std::isinf(digits)) ThrowNotADouble(d);
        result += digits / Pow10Util::Instance().PowerAsDouble(static_cast<uint64_t>(scale));
    }
    if (std::isinf(result)) ThrowNotADouble(d);
    return result;
}

}  // namespace

static_assert(sizeof(Decimal::Impl) <= 32 && alignof(Decimal::Impl) <= 8,
              "the block must fit the room Decimal keeps for it");

// Placement new does not destroy what is already there, so the block must hold no live Impl: the
// callers are constructors or assignments that found impl_ null.
Decimal::Impl* Decimal::EmplaceBlock(const Impl& impl) {
    impl_ = new (block_) Impl(impl);
    return impl_;
}

Decimal::Impl* Decimal::EmplaceBlock(Impl&& impl) {
    impl_ = new (block_) Impl(std::move(impl));
    return impl_;
}

// Runs the destructor only, as the memory belongs to this object. Clearing impl_ makes a second
// call do nothing and tells the assignments to build a new Impl.
void Decimal::ReleaseBlock() noexcept {
    if (impl_) impl_->~Impl();
    impl_ = nullptr;
}

Decimal::Decimal(DecimalPrecision precision) {
    impl_ = new (block_) Impl();
    impl_->scale = precision < 0 ? 0 : precision;
    impl_->fixed = precision >= 0;
}

Decimal::Decimal(const Decimal& other) { EmplaceBlock(*other.impl_); }

// The source is left without an Impl. Until it is assigned again it must not be read or copied,
// since those follow impl_ unchecked.
Decimal::Decimal(Decimal&& other) noexcept : impl_(nullptr) {
    if (other.impl_) {
        EmplaceBlock(std::move(*other.impl_));
        other.ReleaseBlock();
    }
}

Decimal::Decimal(const Impl& impl) { EmplaceBlock(impl); }

Decimal::Decimal(Impl&& impl) { EmplaceBlock(std::move(impl)); }

Decimal& Decimal::operator=(const Decimal& other) {
    if (this != &other) {
        if (impl_) {
            *impl_ = *other.impl_;
        } else {
            EmplaceBlock(*other.impl_);
        }
    }
    return *this;
}

Decimal& Decimal::operator=(Decimal&& other) noexcept {
    if (this == &other) return *this;
    if (impl_ && other.impl_) {
        // Swapping hands over the integer without copying it. The source ends with this number's
        // old integer beside its own scale, so its value must not be relied on.
        impl_->value.Swap(other.impl_->value);
        impl_->fixed = other.impl_->fixed;
        impl_->scale = other.impl_->scale;
    } else if (other.impl_) {
        // Without a block: takes the source's, which is left with none.
        EmplaceBlock(std::move(*other.impl_));
        other.ReleaseBlock();
    } else if (impl_) {
        // The blocks trade places: the source takes this one's, this one is left with none.
        other.EmplaceBlock(std::move(*impl_));
        ReleaseBlock();
    }
    return *this;
}

Decimal& Decimal::operator=(Impl&& impl) {
    if (impl_) {
        impl_->value.Swap(impl.value);
        impl_->fixed = impl.fixed;
        impl_->scale = impl.scale;
    } else {
        EmplaceBlock(std::move(impl));
    }
    return *this;
}

Decimal::~Decimal() {
    // Not ReleaseBlock(): an exported function is called through the PLT, not inlined.
    if (impl_) impl_->~Impl();
}

void Decimal::SetPrecision(int precision, DecimalRounding rounding) {
    if (precision > kMaxPrecision)
        detail::ThrowInternalErrorFormat(L"Maximal precision is %1% but try to set %2%",
                                         kMaxPrecision, precision);
    // Rescaling a copy and swapping it in afterwards keeps the number unchanged if Rescale throws.
    Impl result(*impl_);
    result.Rescale(precision < 0 ? 0 : precision, precision >= 0, rounding);
    impl_->Swap(result);
}

int Decimal::Precision() const { return impl_->fixed ? static_cast<int>(impl_->scale) : -1; }

int64_t Decimal::Scale() const { return impl_->scale; }

Decimal Decimal::IntegerPart() const {
    Impl result;
    result.value = WholePart(*impl_, drTRUNCATE);
    return Decimal(std::move(result));
}

Decimal Decimal::FractionPart() const {
    Impl result;
    // Keeps the sign, so -1.25 gives -0.25, and adding the integer part gives the number again.
    result.value = Remainder(*impl_, false);
    result.scale = impl_->scale;
    result.fixed = impl_->fixed;
    return Decimal(std::move(result));
}

double Decimal::Fract() const {
    Impl result;
    // Measured from the floor and so never negative: -1.25 gives 0.75.
    result.value = Remainder(*impl_, true);
    result.scale = impl_->scale;
    return Decimal(std::move(result)).ToDouble();
}

// The floored fraction's digits as a plain integer: 1.05 gives 5 and 1.50 gives 50, so a caller
// needs Scale to place them.
uint64_t Decimal::IntFract() const { return BigInteger::ToUInt64(Remainder(*impl_, true)); }

Decimal Decimal::FloorValue() const {
    Impl result(*impl_);
    result.value = WholePart(*impl_, drFLOOR);
    // The integer now counts whole units, so the scale must say 0 before Rescale restores the old
    // one: 1.25 goes from 125 to 1 and then to 100 at scale 2.
    result.scale = 0;
    result.Rescale(impl_->scale, impl_->fixed, drHALF_AWAY_FROM_ZERO);
    return Decimal(std::move(result));
}

Decimal Decimal::CeilValue() const {
    Impl result(*impl_);
    result.value = WholePart(*impl_, drCEILING);
    result.scale = 0;
    result.Rescale(impl_->scale, impl_->fixed, drHALF_AWAY_FROM_ZERO);
    return Decimal(std::move(result));
}

int64_t Decimal::Floor() const { return BigInteger::ToInt64(WholePart(*impl_, drFLOOR)); }

int64_t Decimal::Ceil() const { return BigInteger::ToInt64(WholePart(*impl_, drCEILING)); }

Decimal Decimal::Abs() const {
    Decimal result(*this);
    mpz_abs(result.impl_->value.v, result.impl_->value.v);
    return result;
}

Decimal Decimal::operator-() const {
    Decimal result(*this);
    mpz_neg(result.impl_->value.v, result.impl_->value.v);
    return result;
}

Decimal Decimal::operator+() const { return *this; }

Decimal Decimal::Reverse() const {
    if (IsZero()) detail::ThrowInternalError(L"Decimal: Inversion of zero!");
    Impl one;
    one.value = detail::ConstantOne();
    // The one takes this number's scale and fixed flag, so for 4.00 the dividend is 1.00.
    one.Rescale(impl_->scale, impl_->fixed, drHALF_AWAY_FROM_ZERO);
    return Decimal(Impl::Combine(one, *impl_, dsMAX, drHALF_AWAY_FROM_ZERO, Operation::kDiv));
}

bool Decimal::IsZero() const { return mpz_sgn(impl_->value.v) == 0; }
bool Decimal::operator!() const { return IsZero(); }
bool Decimal::IsNegative() const { return mpz_sgn(impl_->value.v) < 0; }
bool Decimal::ToBool() const { return !IsZero(); }
Decimal::operator bool() const { return !IsZero(); }

int64_t Decimal::ToInteger() const {
    // Ties go upward on both sides of zero: 2.5 gives 3 and -2.5 gives -2.
    return BigInteger::ToInt64(
        WholePart(*impl_, IsNegative() ? drHALF_TOWARD_ZERO : drHALF_AWAY_FROM_ZERO));
}

uint64_t Decimal::ToUInteger() const {
    // The sign alone decides, so -0.2 is refused although it would round to 0.
    if (IsNegative())
        detail::ThrowInternalErrorFormat(L"Decimal: Can't cast signed value \"%1%\" to UInt64",
                                         ToString());
    return BigInteger::ToUInt64(WholePart(*impl_, drHALF_AWAY_FROM_ZERO));
}

Decimal::operator long() const { return ToInteger(); }

Decimal::operator int() const { return detail::CheckedNarrow<int>(ToInteger()); }

Decimal::operator unsigned int() const { return detail::CheckedNarrow<unsigned int>(ToUInteger()); }

double Decimal::ToDouble() const { return ToDoubleOf(*this); }

Decimal::operator double() const { return ToDouble(); }

Decimal::operator float() const {
    const double value = ToDouble();
    // Checked before the cast, because converting a double beyond the range of float is undefined
    // behaviour.
    if (std::fabs(value) > std::numeric_limits<float>::max()) detail::ThrowOutOfRange();
    return static_cast<float>(value);
}

void Decimal::From(double x) {
    if (!std::isfinite(x))
        detail::ThrowInternalErrorFormat(
            L"Decimal: Failed to convert double value \"%1%\": It has non-numeric value!", x);
    Impl result;
    // Zero is handled apart because its logarithm is not finite. A fixed number keeps its scale,
    // so at precision 2 it becomes 0.00.
    if (x == 0) {
        result.scale = impl_->fixed ? impl_->scale : 0;
        result.fixed = impl_->fixed;
        impl_->Swap(result);
        return;
    }
    Pow10Util& powers = Pow10Util::Instance();
    const double a = std::fabs(x);
    int64_t k = 0;
    double w = a;
    if (a < 1) {
        // k is the power of ten taken out, leaving one digit before the point: 0.00125 gives k =
        // -3 and w = 1.25.
        k = static_cast<int64_t>(std::floor(std::log10(a)));
        w = a * powers.PowerAsDouble(static_cast<uint64_t>(-k));
        // log10 may land one off near exact powers of ten.
        if (w >= 10) {
            ++k;
            w = k < 0 ? a * powers.PowerAsDouble(static_cast<uint64_t>(-k)) : a;
        } else if (w < 1) {
            --k;
            w = a * powers.PowerAsDouble(static_cast<uint64_t>(-k));
        }
    } else if (a > 1e15) {
        const int64_t n = static_cast<int64_t>(std::floor(std::log10(a))) + 1;
        // A 16-digit number keeps 15 digits before the point, so 1234567890123456 gives k = 1 and
        // ends as 1234567890123460. Longer ones keep 17 digits there, so 17 digits give k = 0.
        k = n == 16 ? 1 : n - 17;
        if (k > 0) w = a / powers.PowerAsDouble(static_cast<uint64_t>(k));
    }
    double whole_part = 0;
    const double f = std::modf(w, &whole_part);
    uint64_t whole = static_cast<uint64_t>(whole_part);
    int d = 0;
    uint64_t g = 0;
    if (f != 0) {
        // Whole and fraction together keep 15 digits. The fraction of 1.1 arrives as about
        // 0.10000000000000009; with d = 14, g is 10000000000000, and the loop below strips it to 1
        // with d = 1, so the noise of the binary form is gone.
        d = std::max(0, 15 - DigitCount(whole));
        g = static_cast<uint64_t>(
            std::floor(f * powers.PowerAsDouble(static_cast<uint64_t>(d)) + 0.5));
        // More digits than d mean the fraction rounded up to one: with d = 2, 0.999 gives g = 100,
        // so one is carried into whole.
        if (DigitCount(g) > d) {
            ++whole;
            g = 0;
            d = 0;
        } else {
            while (g != 0 && g % 10 == 0) {
                g /= 10;
                --d;
            }
        }
        if (g == 0) d = 0;
    }
    BigInteger n = BigInteger::FromMagnitude(false, whole);
    if (d > 0) {
        mpz_mul(n.v, n.v, powers.Get(static_cast<uint64_t>(d)).Get());
        mpz_add_ui(n.v, n.v, g);
    }
    if (x < 0) mpz_neg(n.v, n.v);
    // A positive k multiplies the removed power back in at scale 0. Otherwise it joins the scale:
    // 0.00125 is 125 with d = 2 and k = -3, so scale 5.
    if (k > 0) {
        mpz_mul(n.v, n.v, powers.Get(static_cast<uint64_t>(k)).Get());
        result.scale = 0;
    } else {
        result.scale = d - k;
    }
    result.value.Swap(n);
    if (impl_->fixed) result.Rescale(impl_->scale, true, drHALF_AWAY_FROM_ZERO);
    impl_->Swap(result);
}

void Decimal::From(float value) { From(static_cast<double>(value)); }

void Decimal::From(long whole, unsigned long fraction) {
    const bool negative = whole < 0;
    // Subtracting from unsigned zero gives the magnitude even of the smallest long, whose plain
    // negation overflows. A whole of 0 carries no sign, so -0.5 needs the overload with the flag.
    From(negative, negative ? 0ul - static_cast<unsigned long>(whole) : whole, fraction);
}

void Decimal::From(bool negative, unsigned long whole, unsigned long fraction) {
    Impl result;
    result.fixed = impl_->fixed;
    if (whole == 0 && fraction == 0) {
        result.scale = impl_->fixed ? impl_->scale : 0;
        impl_->Swap(result);
        return;
    }
    const int64_t m = DigitCount(fraction);
    Pow10Util& powers = Pow10Util::Instance();
    BigInteger n = BigInteger::FromMagnitude(false, whole);
    if (impl_->fixed) {
        const int64_t t = impl_->scale;
        if (t > 0 && mpz_sgn(n.v) != 0)
            mpz_mul(n.v, n.v, powers.Get(static_cast<uint64_t>(t)).Get());
        if (fraction != 0 && t > 0) {
            BigInteger part = BigInteger::FromMagnitude(false, fraction);
            // Excess digits are rounded away: at scale 2 a fraction of 345 becomes 35, and 999
            // becomes 100, which the addition carries into the whole part.
            if (m > t) {
                BigInteger rounded;
                BigInteger::Divide(rounded.v, part.v,
                                   powers.Get(static_cast<uint64_t>(m - t)).Get(),
                                   drHALF_AWAY_FROM_ZERO);
                part.Swap(rounded);
            }
            mpz_add(n.v, n.v, part.v);
        }
        result.scale = t;
    } else {
        // The fraction's digits follow the point directly: 12 and 345 give 12 * 1000 + 345 = 12345
        // at scale 3.
        if (m > 0) mpz_mul(n.v, n.v, powers.Get(static_cast<uint64_t>(m)).Get());
        mpz_add_ui(n.v, n.v, fraction);
        result.scale = m;
    }
    if (negative) mpz_neg(n.v, n.v);
    result.value.Swap(n);
    impl_->Swap(result);
}

Decimal Decimal::Add(const Decimal& b, DecimalScaling s) const {
    return Summed(*impl_, *b.impl_, s, Operation::kAdd);
}

Decimal Decimal::Sub(const Decimal& b, DecimalScaling s) const {
    return Summed(*impl_, *b.impl_, s, Operation::kSub);
}

Decimal Decimal::Mul(const Decimal& b, DecimalScaling s) const {
    return Combined(*impl_, *b.impl_, s, drHALF_AWAY_FROM_ZERO, Operation::kMul);
}

Decimal Decimal::Mod(const Decimal& b, DecimalScaling s) const {
    if (b.IsZero()) ThrowDivisionByZero();
    return Combined(*impl_, *b.impl_, s, drHALF_AWAY_FROM_ZERO, Operation::kMod);
}

Decimal Decimal::Div(const Decimal& b, DecimalScaling s, DecimalRounding r) const {
    if (b.IsZero()) ThrowDivisionByZero();
    return Combined(*impl_, *b.impl_, s, r, Operation::kDiv);
}

bool Decimal::operator==(const Decimal& other) const {
    return Impl::Compare(*impl_, *other.impl_) == 0;
}
bool Decimal::operator!=(const Decimal& other) const { return !(*this == other); }
bool Decimal::operator<(const Decimal& other) const {
    return Impl::Compare(*impl_, *other.impl_) < 0;
}
bool Decimal::operator<=(const Decimal& other) const {
    return Impl::Compare(*impl_, *other.impl_) <= 0;
}
bool Decimal::operator>(const Decimal& other) const {
    return Impl::Compare(*other.impl_, *impl_) < 0;
}
bool Decimal::operator>=(const Decimal& other) const {
    return Impl::Compare(*other.impl_, *impl_) <= 0;
}

size_t Decimal::Hash() const {
    // Trailing decimal zeros are taken off first and the scale adjusted by as many, so that
    // numbers equal in value (1.5 and 1.50) hash alike, as equality demands.
    BigInteger stripped;
    int64_t exponent = 0;
    // Zero keeps no limbs and exponent 0, so 0 and 0.00 hash alike.
    if (mpz_sgn(impl_->value.v) != 0) {
        mpz_t ten;
        mpz_init_set_ui(ten, 10);
        const auto removed = mpz_remove(stripped.v, impl_->value.v, ten);
        mpz_clear(ten);
        // 1.50 is 150 with one zero removed, so 1 - 2 = -1; 1.5 is 15 with none removed, so 0 - 1
        // = -1.
        exponent = static_cast<int64_t>(removed) - impl_->scale;
    }
    const size_t limbs = mpz_size(stripped.v);
    size_t h = std::_Hash_bytes(mpz_limbs_read(stripped.v), limbs * sizeof(mp_limb_t),
                                static_cast<size_t>(0xc70f6907UL));
    // The limbs hold only the magnitude, so the sign is mixed in separately; otherwise 1.5 and
    // -1.5 would hash alike.
    if (mpz_sgn(stripped.v) < 0) h ^= (h << 6) + (h >> 2) + 0xc90fdaa22168c234UL;
    h ^= std::hash<int64_t>()(exponent) + 0x9e3779b97f4a7c15UL + (h << 6) + (h >> 2);
    return h;
}

void SetArrayDecimalPrecision(OptArray<Decimal>& array, int precision) {
    if (precision == -1) return;
    for (auto& element : array) {
        if (!element) continue;
        // Checked at the first set element, so an excessive precision changes none of them, and an
        // array with no set elements passes without an error.
        if (precision > kMaxPrecision)
            detail::ThrowInternalErrorFormat(L"Maximal precision is %1% but try to set %2%",
                                             kMaxPrecision, precision);
        element->SetPrecision(precision < 0 ? -1 : precision, drHALF_AWAY_FROM_ZERO);
    }
}

}  // namespace ovra
