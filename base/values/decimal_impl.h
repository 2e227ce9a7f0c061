// The machinery beneath ovra::Decimal: integers over GNU MP with the five rounding modes, the
// process-wide powers of ten, and the implementation block with its rescaling, binary
// operations and aligned comparison. Internal to the base library.
#pragma once

#include <gmp.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "base/text/allocator.h"
#include "base/text/string_view.h"
#include "base/values/decimal.h"
#include "base/values/decimal_small_blocks.h"

namespace ovra {
namespace detail {

// One GNU MP integer, zero when created.
class BigInteger {
public:
    BigInteger() { mpz_init(v); }
    BigInteger(const BigInteger& other) { mpz_init_set(v, other.v); }
    // The source is left holding zero.
    BigInteger(BigInteger&& other) noexcept {
        mpz_init(v);
        mpz_swap(v, other.v);
    }
    BigInteger& operator=(const BigInteger& other) {
        mpz_set(v, other.v);
        return *this;
    }
    BigInteger& operator=(BigInteger&& other) noexcept {
        mpz_swap(v, other.v);
        return *this;
    }
    // A block of up to four limbs goes straight back to the thread's cache, where GNU MP's
    // free function would send it too.
    ~BigInteger() {
        if (static_cast<unsigned>(v->_mp_alloc) - 1u < kSmallBlockLimbs) {
            FreeSmallBlock(v->_mp_d);
        } else {
            mpz_clear(v);
        }
    }

    void Swap(BigInteger& other) noexcept { mpz_swap(v, other.v); }

    // n / d rounded by r; d = 0 throws "BigInteger: Division by zero!".
    static BigInteger Divide(const BigInteger& n, const BigInteger& d, DecimalRounding r);
    static void Divide(mpz_t quotient, const mpz_t n, const mpz_t d, DecimalRounding r);
    static int64_t ToInt64(const BigInteger& x);
    static uint64_t ToUInt64(const BigInteger& x);
    // Base-10 text with a leading "-" for a negative value.
    static BinaryStringView ToText(const BigInteger& x, const Allocator<char>& out);
    static StringView ToText(const BigInteger& x, const Allocator<wchar_t>& out);
    static std::wstring ToText(const BigInteger& x);
    // The number the digits write (blanks around them allowed), negated when `negative`.
    static BigInteger FromDigits(StringView digits, bool negative);
    static BigInteger FromDigits(BinaryStringView digits, bool negative);
    static BigInteger FromMagnitude(bool negative, unsigned long magnitude);

    mpz_t v;
};

// a + b (a - b when `subtract`) in 128-bit words for operands of at most two limbs; false
// (result untouched) when they are longer or the sum outgrows two limbs. Inline and writing
// the result's limbs itself, as mpz_limbs_write and mpz_limbs_finish would: a sum of amounts
// is mostly these few instructions, and GNU MP's entry points and reallocation would double
// them.
[[gnu::always_inline]] inline bool AddShort(mpz_t result, const mpz_t a, const mpz_t b,
                                            bool subtract) {
    const int an = a->_mp_size;
    const int bn = b->_mp_size;
    if (static_cast<unsigned>(an + 2) > 4u || static_cast<unsigned>(bn + 2) > 4u) return false;
    const auto magnitude = [](const mp_limb_t* limbs, int n) {
        n = n < 0 ? -n : n;
        const mp_limb_t low = n > 0 ? limbs[0] : 0;
        const mp_limb_t high = n > 1 ? limbs[1] : 0;
        return (static_cast<unsigned __int128>(high) << 64) | low;
    };
    const unsigned __int128 x = magnitude(a->_mp_d, an);
    const unsigned __int128 y = magnitude(b->_mp_d, bn);
    const bool x_negative = an < 0;
    const bool y_negative = (bn < 0) != subtract;
    unsigned __int128 sum;
    bool negative;
    if (x_negative == y_negative) {
        sum = x + y;
        if (sum < x) return false;
        negative = x_negative;
    } else if (x >= y) {
        sum = x - y;
        negative = x_negative;
    } else {
        sum = y - x;
        negative = y_negative;
    }
    const auto high = static_cast<mp_limb_t>(sum >> 64);
    const auto low = static_cast<mp_limb_t>(sum);
    const int n = high != 0 ? 2 : low != 0 ? 1 : 0;
    if (n == 0) {
        result->_mp_size = 0;
        return true;
    }
    mp_limb_t* limbs;
    if (result->_mp_alloc >= n) {
        limbs = result->_mp_d;
    } else if (result->_mp_alloc == 0) {
        // A fresh integer owns no block yet.
        limbs = static_cast<mp_limb_t*>(AllocateSmallBlock());
        result->_mp_d = limbs;
        result->_mp_alloc = kSmallBlockLimbs;
    } else {
        limbs = mpz_limbs_write(result, n);
    }
    limbs[0] = low;
    if (n == 2) limbs[1] = high;
    result->_mp_size = negative ? -n : n;
    return true;
}

// The powers of ten: 10^0..10^19 from tables, larger ones from a cache of at most 51 entries.
class Pow10Util {
public:
    // 10^n, valid while the handle lives (a cached power stays alive through its handle even
    // when another thread empties the cache).
    class Power {
    public:
        const mpz_t& Get() const { return *value_; }
        const BigInteger& Integer() const { return *integer_; }

    private:
        friend class Pow10Util;
        const BigInteger* integer_ = nullptr;
        const mpz_t* value_ = nullptr;
        std::shared_ptr<const BigInteger> keep_;
    };

    static Pow10Util& Instance();

    // Throws "Pow10Util: Negative exponent %1% is not allowed!" for n read as negative.
    Power Get(unsigned long n);
    // Also throws "Pow10Util: Exponent value %1% is too big for Double!" above 308.
    double PowerAsDouble(unsigned long n);
    // The number of cached powers (exponents above 19).
    size_t CacheSize();

    static constexpr size_t kMaxCached = 51;

private:
    Pow10Util();

    double doubles_[20];
    BigInteger integers_[20];
    std::map<unsigned long, std::shared_ptr<const BigInteger>> cache_;
    std::mutex mutex_;
};

// The constant integers, created on first use.
const BigInteger& ConstantOne();

}  // namespace detail

// value / 10^scale; `fixed` when the scale is a declared precision.
class Decimal::Impl {
public:
    enum class Operation { kAdd, kSub, kMul, kMod, kDiv };

    Impl() = default;
    Impl(const Impl&) = default;
    // The source keeps its scale and fixed flag and holds a fresh zero.
    Impl(Impl&& other) noexcept = default;
    Impl& operator=(const Impl&) = default;
    Impl& operator=(Impl&&) noexcept = default;

    void Swap(Impl& other) noexcept {
        value.Swap(other.value);
        std::swap(scale, other.scale);
        std::swap(fixed, other.fixed);
    }

    // Brings the block to the target scale and flag; a smaller scale that is not fixed only
    // clears `fixed`. A failure leaves the block as it was.
    void Rescale(int64_t target_scale, bool target_fixed, DecimalRounding r);
    // left (op) right at the common scale, then brought to the precision that s chooses.
    static Impl Combine(const Impl& left, const Impl& right, DecimalScaling s, DecimalRounding r,
                        Operation operation);
    // The same into `result`, a fresh block (zero at scale 0, not fixed).
    static void Combine(Impl& result, const Impl& left, const Impl& right, DecimalScaling s,
                        DecimalRounding r, Operation operation);
    // Negative, zero or positive as left <, =, > right; exact, whatever the scales.
    static int Compare(const Impl& left, const Impl& right);

    detail::BigInteger value;
    int64_t scale = 0;
    bool fixed = false;
};

}  // namespace ovra
