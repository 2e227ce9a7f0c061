/*
 * Carries out the integer work beneath decimal numbers: rounded division, conversion from and to
 * text, powers of ten, and the rescaling, arithmetic and comparison of scaled values. A binary
 * operation starts in Combine, which brings both operands to one scale, and continues in Apply on
 * the bare integers, where sums and products first try a short path over a few machine words
 * before GNU MP takes over. Rescale follows when the chosen precision has another scale. Powers
 * above 10^19 come from a process-wide cache guarded by a mutex.
 */
#include <gmp.h>

#include <cmath>
#include <string>

#include "base/text/error_log.h"
#include "base/text/format.h"
#include "base/values/decimal_impl.h"

namespace ovra {
namespace detail {
namespace {

// mpz_sizeinbase leaves out the sign and may be one too high in base 10, so two bytes are added
// for "-" and the terminator, and the text is then cut at the terminator.
std::wstring MpzText(const mpz_t v) {
    std::string digits(mpz_sizeinbase(v, 10) + 2, '\0');
    mpz_get_str(digits.data(), 10, v);
    digits.resize(std::char_traits<char>::length(digits.c_str()));
    return std::wstring(digits.begin(), digits.end());
}

// Blank or empty text gives zero. The sign comes from `negative` alone: a "-" or "+" within the
// text is refused like any other non-digit.
template <class C>
BigInteger DigitsToInteger(const detail::BasicStringView<C>& text, bool negative) {
    const auto digits = text.trimmed();
    BigInteger result;
    const uint64_t n = digits.size();
    if (n == 0 || (n == 1 && digits.data()[0] == C('0'))) return result;
    // Eighteen digits stay below 10^18 and can't overflow 64 bits, so short texts skip the string
    // copy. Text that isn't wholly digits falls through to the slow path, which reports it.
    if (n <= (negative ? 17u : 18u)) {
        size_t used = 0;
        const uint64_t magnitude = digits.to_uint64(&used);
        if (used == n && digits.data()[0] != C('+') && digits.data()[0] != C('-')) {
            mpz_set_ui(result.v, magnitude);
            if (negative) mpz_neg(result.v, result.v);
            return result;
        }
    }
    std::string bytes;
    bytes.reserve(n + 1);
    if (negative) bytes.push_back('-');
    std::wstring shown;
    for (uint64_t i = 0; i < n; ++i) {
        // The check can't be left to mpz_set_str, which skips white space and would read "1 2" as
        // 12.
        const C c = digits.data()[i];
        if (c < C('0') || c > C('9')) {
            // The whole text is shown in the message. Going through the unsigned type keeps a byte
            // such as 0xE9 at 233 instead of sign-extending it.
            for (uint64_t k = 0; k < n; ++k)
                shown.push_back(
                    static_cast<wchar_t>(static_cast<std::make_unsigned_t<C>>(digits.data()[k])));
            ThrowInternalErrorFormat(
                L"BigInteger: Failed to parse from string \"%1%\": The string must contain only "
                L"digits",
                shown);
        }
        bytes.push_back(static_cast<char>(c));
    }
    if (mpz_set_str(result.v, bytes.c_str(), 10) != 0) {
        for (uint64_t k = 0; k < n; ++k) shown.push_back(static_cast<wchar_t>(digits.data()[k]));
        ThrowInternalErrorFormat(L"BigInteger: Failed to parse from string \"%1%\"", shown);
    }
    return result;
}

bool IsMinusOneOrBelow(const mpz_t v) { return mpz_sgn(v) < 0; }

}  // namespace

// The quotient may share storage with n but not with d, which is still read after the division.
// For -7 / 2 the modes give: ceiling -3, floor -4, truncate -3, half away from zero -4, half
// toward zero -3.
void BigInteger::Divide(mpz_t quotient, const mpz_t n, const mpz_t d, DecimalRounding r) {
    if (mpz_sgn(d) == 0) ThrowInternalError(L"BigInteger: Division by zero!");
    // Taken first: the quotient may be the dividend itself.
    const bool negative_quotient = (mpz_sgn(n) < 0) != (mpz_sgn(d) < 0);
    switch (r) {
        case drCEILING:
            mpz_cdiv_q(quotient, n, d);
            return;
        case drFLOOR:
            mpz_fdiv_q(quotient, n, d);
            return;
        case drHALF_AWAY_FROM_ZERO:
        case drHALF_TOWARD_ZERO: {
            if (mpz_sgn(d) > 0 && mpz_fits_ulong_p(d)) {
                // Powers of ten up to 10^19: the remainder fits a machine word.
                const unsigned long divisor = mpz_get_ui(d);
                // The returned remainder is a magnitude, whatever the sign of n.
                const unsigned long rest = mpz_tdiv_q_ui(quotient, n, divisor);
                // Comparing rest with divisor - rest asks whether 2 * rest reaches the divisor
                // without doubling, which could overflow near 10^19. For 25 / 10 both are 5, a
                // tie: 3 away from zero, 2 toward it.
                const unsigned long other = divisor - rest;
                if (rest != 0 && (r == drHALF_AWAY_FROM_ZERO ? rest >= other : rest > other)) {
                    // The truncated quotient can't supply the sign: -5 / 10 truncates to 0, yet
                    // half away from zero must give -1.
                    if (negative_quotient) {
                        mpz_sub_ui(quotient, quotient, 1);
                    } else {
                        mpz_add_ui(quotient, quotient, 1);
                    }
                }
                return;
            }
            mpz_t remainder, twice;
            mpz_init(remainder);
            mpz_init(twice);
            // The remainder takes the sign of n, so its double is compared with d by magnitude.
            mpz_tdiv_qr(quotient, remainder, n, d);
            if (mpz_sgn(remainder) != 0) {
                mpz_mul_2exp(twice, remainder, 1);
                const int c = mpz_cmpabs(twice, d);
                if (r == drHALF_AWAY_FROM_ZERO ? c >= 0 : c > 0) {
                    // One unit in the direction of the exact quotient.
                    if (negative_quotient) {
                        mpz_sub_ui(quotient, quotient, 1);
                    } else {
                        mpz_add_ui(quotient, quotient, 1);
                    }
                }
            }
            mpz_clear(twice);
            mpz_clear(remainder);
            return;
        }
        default:
            mpz_tdiv_q(quotient, n, d);
            return;
    }
}

BigInteger BigInteger::Divide(const BigInteger& n, const BigInteger& d, DecimalRounding r) {
    BigInteger q;
    Divide(q.v, n.v, d.v, r);
    return q;
}

int64_t BigInteger::ToInt64(const BigInteger& x) {
    // Checked first because mpz_get_si would silently return just the low bits of a larger value.
    if (!mpz_fits_slong_p(x.v))
        ThrowInternalErrorFormat(L"BigInteger: The value \"%1%\" doesn't fit to Int64",
                                 MpzText(x.v));
    return mpz_get_si(x.v);
}

uint64_t BigInteger::ToUInt64(const BigInteger& x) {
    // A negative value would fail the range check below as well; testing it first gives it a
    // message of its own.
    if (IsMinusOneOrBelow(x.v))
        ThrowInternalErrorFormat(L"BigInteger: Can't cast signed value \"%1%\" to UInt64",
                                 MpzText(x.v));
    if (!mpz_fits_ulong_p(x.v))
        ThrowInternalErrorFormat(L"BigInteger: The value \"%1%\" doesn't fit to UInt64",
                                 MpzText(x.v));
    return mpz_get_ui(x.v);
}

BinaryStringView BigInteger::ToText(const BigInteger& x, const Allocator<char>& out) {
    AllocatorRef hold(out);
    // An upper bound with room for the sign and the terminator; the true length is measured after
    // writing.
    const uint64_t room = mpz_sizeinbase(x.v, 10) + 2;
    char* dst = EnsureStorage(out, out.start + room) + out.start;
    mpz_get_str(dst, 10, x.v);
    const uint64_t n = std::char_traits<char>::length(dst);
    // The terminator was written but stays outside the range the allocator reports.
    out.end = out.start + n;
    return BinaryStringView(out.Buffer() + out.start, n);
}

StringView BigInteger::ToText(const BigInteger& x, const Allocator<wchar_t>& out) {
    // GNU MP writes bytes, so the digits are made here and then widened. The array serves numbers
    // of up to 62 digits; longer ones use the heap.
    char stack[64];
    std::string heap;
    const uint64_t room = mpz_sizeinbase(x.v, 10) + 2;
    char* bytes = stack;
    if (room > sizeof(stack)) {
        heap.resize(room);
        bytes = heap.data();
    }
    mpz_get_str(bytes, 10, x.v);
    const uint64_t n = std::char_traits<char>::length(bytes);
    wchar_t* dst = WriteUninitialized(out, n);
    for (uint64_t i = 0; i < n; ++i) dst[i] = static_cast<unsigned char>(bytes[i]);
    return StringView(out.Buffer() + out.start, n);
}

std::wstring BigInteger::ToText(const BigInteger& x) { return MpzText(x.v); }

BigInteger BigInteger::FromDigits(StringView digits, bool negative) {
    return DigitsToInteger(digits, negative);
}

BigInteger BigInteger::FromDigits(BinaryStringView digits, bool negative) {
    return DigitsToInteger(digits, negative);
}

BigInteger BigInteger::FromMagnitude(bool negative, unsigned long magnitude) {
    BigInteger result;
    mpz_set_ui(result.v, magnitude);
    if (negative) mpz_neg(result.v, result.v);
    return result;
}

Pow10Util::Pow10Util() {
    uint64_t p = 1;
    for (int n = 0; n < 20; ++n) {
        doubles_[n] = static_cast<double>(p);
        mpz_set_ui(integers_[n].v, p);
        // The last step is skipped since 10^20 would wrap in 64 bits. All twenty powers are also
        // exact as doubles.
        if (n < 19) p *= 10;
    }
}

Pow10Util& Pow10Util::Instance() {
    // C++ makes this initialization thread-safe, and the tables aren't written afterwards, so they
    // are read without the mutex.
    static Pow10Util instance;
    return instance;
}

Pow10Util::Power Pow10Util::Get(unsigned long n) {
    // A negative int64 difference passed in arrives as a huge unsigned number; reading it as
    // signed again catches it.
    if (static_cast<long>(n) < 0)
        ThrowInternalErrorFormat(L"Pow10Util: Negative exponent %1% is not allowed!",
                                 static_cast<long>(n));
    Power power;
    // Table entries live as long as the process, so the handle needs no share in their ownership.
    if (n < 20) {
        power.integer_ = &integers_[n];
        power.value_ = &integers_[n].v;
        return power;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A full cache is emptied before the search, so this call computes its power anew. Handles
        // already given out keep their own powers alive.
        if (cache_.size() >= kMaxCached) {
            cache_.clear();
        } else {
            const auto found = cache_.find(n);
            if (found != cache_.end()) power.keep_ = found->second;
        }
    }
    if (!power.keep_) {
        // Computed outside the lock: a large power must not hold up the other threads.
        auto computed = std::make_shared<BigInteger>();
        mpz_ui_pow_ui(computed->v, 10, n);
        std::lock_guard<std::mutex> lock(mutex_);
        // The size is tested again, as other threads may have filled the cache while the lock was
        // released.
        if (cache_.size() >= kMaxCached) cache_.clear();
        // If another thread has stored the same power meanwhile, emplace keeps that entry and
        // returns it, and this thread's copy is dropped.
        power.keep_ = cache_.emplace(n, std::move(computed)).first->second;
    }
    power.integer_ = power.keep_.get();
    power.value_ = &power.keep_->v;
    return power;
}

double Pow10Util::PowerAsDouble(unsigned long n) {
    if (static_cast<long>(n) < 0)
        ThrowInternalErrorFormat(L"Pow10Util: Negative exponent %1% is not allowed!",
                                 static_cast<long>(n));
    if (n < 20) return doubles_[n];
    // 10^308 is the largest power of ten a double can hold.
    if (n > 308)
        ThrowInternalErrorFormat(L"Pow10Util: Exponent value %1% is too big for Double!", n);
    return std::pow(10.0, static_cast<double>(n));
}

size_t Pow10Util::CacheSize() {
    std::lock_guard<std::mutex> lock(mutex_);
    return cache_.size();
}

const BigInteger& ConstantOne() {
    static const BigInteger one = BigInteger::FromMagnitude(false, 1);
    return one;
}

}  // namespace detail

using detail::BigInteger;
using detail::Pow10Util;

// Changes the number of fractional digits while keeping the value, up to rounding. 1.5 is 15 at
// scale 1 and becomes 1500 at scale 3; 1.25 is 125 at scale 2 and becomes 13 at scale 1 when
// rounded half away from zero.
void Decimal::Impl::Rescale(int64_t target_scale, bool target_fixed, DecimalRounding r) {
    if (target_scale == scale) {
        fixed = target_fixed;
        return;
    }
    // Without a fixed precision no digits may be lost, so the larger scale stays.
    if (target_scale < scale && !target_fixed) {
        fixed = false;
        return;
    }
    // Zero has the same integer at every scale, so no power is fetched.
    if (mpz_sgn(value.v) != 0) {
        if (target_scale > scale) {
            const auto power =
                Pow10Util::Instance().Get(static_cast<uint64_t>(target_scale - scale));
            mpz_mul(value.v, value.v, power.Get());
        } else {
            const auto power =
                Pow10Util::Instance().Get(static_cast<uint64_t>(scale - target_scale));
            // A separate quotient, swapped in after the division, leaves the value whole if the
            // division throws.
            BigInteger quotient;
            BigInteger::Divide(quotient.v, value.v, power.Get(), r);
            value.Swap(quotient);
        }
    }
    // Set last, so that a failure above can't leave a new scale on an old value.
    scale = target_scale;
    fixed = target_fixed;
}

namespace {

// AddShort joins two limbs into 128 bits, and the table below holds 10^19, which needs all 64 bits
// of a limb.
static_assert(GMP_LIMB_BITS == 64 && GMP_NAIL_BITS == 0, "a limb must be a plain 64-bit word");

// 10^0..10^19: the powers of ten that fit one limb.
constexpr mp_limb_t kLimbPowers[20] = {1ul,
                                       10ul,
                                       100ul,
                                       1000ul,
                                       10000ul,
                                       100000ul,
                                       1000000ul,
                                       10000000ul,
                                       100000000ul,
                                       1000000000ul,
                                       10000000000ul,
                                       100000000000ul,
                                       1000000000000ul,
                                       10000000000000ul,
                                       100000000000000ul,
                                       1000000000000000ul,
                                       10000000000000000ul,
                                       100000000000000000ul,
                                       1000000000000000000ul,
                                       10000000000000000000ul};

// Divides the n limbs in place by d, returning the remainder. GNU MP's own division works out
// an inverse of d first, which costs more than the division of a few limbs itself.
mp_limb_t DivideLimbs(mp_limb_t* limbs, size_t n, mp_limb_t d) {
#if defined(__x86_64__)
    // Long division from the highest limb down: each step divides rest * 2^64 + limb by d and
    // hands its remainder to the next. Starting from 0 keeps rest below d, which must not be zero;
    // otherwise the instruction would trap.
    mp_limb_t rest = 0;
    for (size_t i = n; i-- > 0;) {
        mp_limb_t quotient;
        // rest < d, so the quotient fits one limb.
        asm("divq %4" : "=a"(quotient), "=d"(rest) : "a"(limbs[i]), "d"(rest), "rm"(d));
        limbs[i] = quotient;
    }
    return rest;
#else
    return mpn_divrem_1(limbs, 0, limbs, static_cast<mp_size_t>(n), d);
#endif
}

// a * b / 10^c rounded half away from zero, worked out on the stack for operands of a few
// limbs and a divisor of one, so that the common case makes no temporary integer; false
// (result untouched) when they are larger.
bool MultiplyShort(mpz_t result, const mpz_t a, const mpz_t b, int64_t c) {
    constexpr size_t kMaxLimbs = 4;
    const size_t an = mpz_size(a);
    const size_t bn = mpz_size(b);
    // From c = 20 on, the divisor no longer fits one limb.
    if (c < 0 || c >= 20 || an > kMaxLimbs || bn > kMaxLimbs) return false;
    if (an == 0 || bn == 0) {
        mpz_set_ui(result, 0);
        return true;
    }
    // Room for the longest product and one more limb for a carry out of the rounding.
    mp_limb_t product[2 * kMaxLimbs + 1];
    // mpn_mul requires its first operand to be at least as long as its second.
    if (an >= bn) {
        mpn_mul(product, mpz_limbs_read(a), an, mpz_limbs_read(b), bn);
    } else {
        mpn_mul(product, mpz_limbs_read(b), bn, mpz_limbs_read(a), an);
    }
    size_t n = an + bn;
    if (c > 0) {
        // Two numbers of scale c multiply to scale 2c, and dividing by 10^c brings that back. At
        // scale 2, 1.25 * 0.50 is 125 * 50 = 6250; divided by 100 it leaves 62 and rest 50, a tie
        // that rounds to 63, or 0.63.
        const mp_limb_t divisor = kLimbPowers[c];
        const mp_limb_t rest = DivideLimbs(product, n, divisor);
        if (rest != 0 && rest >= divisor - rest) {
            // One unit away from zero: the magnitude grows whatever the sign.
            product[n] = mpn_add_1(product, product, static_cast<mp_size_t>(n), 1);
            // The carry limb is counted even when it is zero; the loop below strips zero limbs
            // from the top.
            ++n;
        }
    }
    while (n > 0 && product[n - 1] == 0) --n;
    // A product can round away entirely: 0.1 * 0.1 at scale 1 is 1 / 10, which gives 0.
    if (n == 0) {
        mpz_set_ui(result, 0);
        return true;
    }
    mp_limb_t* limbs = mpz_limbs_write(result, static_cast<mp_size_t>(n));
    for (size_t i = 0; i < n; ++i) limbs[i] = product[i];
    const bool negative = (mpz_sgn(a) < 0) != (mpz_sgn(b) < 0);
    // GNU MP keeps the sign in the size, so a negative count makes the number negative.
    mpz_limbs_finish(result, negative ? -static_cast<mp_size_t>(n) : static_cast<mp_size_t>(n));
    return true;
}

// a (op) b on aligned integers of common scale c.
void Apply(mpz_t result, const mpz_t a, const mpz_t b, int64_t c, DecimalRounding r,
           Decimal::Impl::Operation operation) {
    using Operation = Decimal::Impl::Operation;
    // Sums and remainders of integers at scale c are already at scale c. A product comes out at 2c
    // and a quotient at 0, so those two cases correct by 10^c.
    switch (operation) {
        case Operation::kAdd:
            // AddShort leaves the result untouched when it declines, so the general routine can
            // start afresh.
            if (!detail::AddShort(result, a, b, false)) mpz_add(result, a, b);
            return;
        case Operation::kSub:
            if (!detail::AddShort(result, a, b, true)) mpz_sub(result, a, b);
            return;
        case Operation::kMul:
            if (MultiplyShort(result, a, b, c)) return;
            mpz_mul(result, a, b);
            if (c > 0 && mpz_sgn(result) != 0) {
                const auto power = Pow10Util::Instance().Get(static_cast<uint64_t>(c));
                // Products round half away from zero whatever r says; r governs division here.
                BigInteger::Divide(result, result, power.Get(), drHALF_AWAY_FROM_ZERO);
            }
            return;
        case Operation::kMod:
            // GNU MP would raise a fatal arithmetic error on a zero divisor instead of throwing.
            if (mpz_sgn(b) == 0) detail::ThrowInternalError(L"BigInteger: Division by zero!");
            // mpz_mod ignores the divisor's sign and never returns a negative: -7.00 mod 3.00 is
            // -700 mod 300 = 200, or 2.00.
            mpz_mod(result, a, b);
            return;
        case Operation::kDiv:
            // The dividend is widened first so that the quotient lands at scale c: 1.00 / 8.00 is
            // 100 * 100 / 800 = 12.5, which gives 13, or 0.13, when rounded half away from zero. A
            // zero dividend needs no widening, but its divisor is still checked.
            if (c > 0 && mpz_sgn(a) != 0) {
                const auto power = Pow10Util::Instance().Get(static_cast<uint64_t>(c));
                BigInteger widened;
                mpz_mul(widened.v, a, power.Get());
                BigInteger::Divide(result, widened.v, b, r);
            } else {
                BigInteger::Divide(result, a, b, r);
            }
            return;
    }
}

}  // namespace

Decimal::Impl Decimal::Impl::Combine(const Impl& left, const Impl& right, DecimalScaling s,
                                     DecimalRounding r, Operation operation) {
    Impl result;
    Combine(result, left, right, s, r, operation);
    return result;
}

namespace {

// Combine for operands of different scales; kept apart so that the common case of equal
// scales carries none of its weight.
[[gnu::noinline]] void CombineWidened(Decimal::Impl& result, const Decimal::Impl& left,
                                      const Decimal::Impl& right, DecimalScaling s,
                                      DecimalRounding r, Decimal::Impl::Operation operation) {
    using Impl = Decimal::Impl;
    // The operand with fewer digits is widened to the other's scale; only a multiplication.
    const bool left_smaller = left.scale < right.scale;
    const Impl& wider = left_smaller ? right : left;
    const Impl& narrower = left_smaller ? left : right;
    BigInteger widened;
    // A zero operand needs no power: the fresh integer already holds 0.
    if (mpz_sgn(narrower.value.v) != 0) {
        const auto power =
            Pow10Util::Instance().Get(static_cast<uint64_t>(wider.scale - narrower.scale));
        mpz_mul(widened.v, narrower.value.v, power.Get());
    }
    const int64_t c = wider.scale;
    // The operands keep their order, which subtraction, remainder and division depend on. 1.5 -
    // 0.25 becomes 150 - 25 = 125 at scale 2.
    if (left_smaller) {
        Apply(result.value.v, widened.v, right.value.v, c, r, operation);
        result.fixed = right.fixed;
    } else {
        Apply(result.value.v, left.value.v, widened.v, c, r, operation);
        result.fixed = left.fixed;
    }
    result.scale = c;

    const Impl* source = &left;
    switch (s) {
        case dsMAX:
            source = &wider;
            break;
        case dsRIGHT:
            source = &right;
            break;
        case dsAUTO:
            source = left.fixed ? &left : &wider;
            break;
        default:
            break;
    }
    // Equal scales here mean the source is the wider operand, whose flag the result already has.
    // Otherwise a fixed source rounds, so 1.25 becomes 1.3 at precision 1, while an unfixed one
    // keeps all digits and only clears the flag.
    if (source->scale != result.scale) result.Rescale(source->scale, source->fixed, r);
}

}  // namespace

void Decimal::Impl::Combine(Impl& result, const Impl& left, const Impl& right, DecimalScaling s,
                            DecimalRounding r, Operation operation) {
    if (left.scale != right.scale) {
        CombineWidened(result, left, right, s, r, operation);
        return;
    }
    // With equal scales every choice of s leads to the same scale, so s isn't consulted.
    Apply(result.value.v, left.value.v, right.value.v, left.scale, r, operation);
    result.scale = left.scale;
    result.fixed = left.fixed;
}

int Decimal::Impl::Compare(const Impl& left, const Impl& right) {
    if (left.scale == right.scale) return mpz_cmp(left.value.v, right.value.v);
    // Different signs decide without widening.
    const int ls = mpz_sgn(left.value.v);
    const int rs = mpz_sgn(right.value.v);
    if (ls != rs) return ls < rs ? -1 : 1;
    // Two zeros are equal at any scales.
    if (ls == 0) return 0;
    const bool left_smaller = left.scale < right.scale;
    const Impl& wider = left_smaller ? right : left;
    const Impl& narrower = left_smaller ? left : right;
    const auto power =
        Pow10Util::Instance().Get(static_cast<uint64_t>(wider.scale - narrower.scale));
    BigInteger widened;
    // Widening is exact, so nothing is rounded before comparing: 1.5 against 1.45 becomes 150
    // against 145.
    mpz_mul(widened.v, narrower.value.v, power.Get());
    const int c = mpz_cmp(widened.v, wider.value.v);
    // c tells how the narrower operand compares with the wider, so it is negated when left is the
    // wider one.
    return left_smaller ? c : -c;
}

}  // namespace ovra
