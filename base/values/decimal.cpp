#include "base/values/decimal.h"

#include <gmp.h>

#include <limits>
#include <string>
#include <utility>

#include "base/text/destringify.h"
#include "base/text/error_log.h"
#include "base/text/format.h"
#include "base/text/string_view.h"

namespace ovra {

// value / 10^scale; `fixed` when the scale is a declared precision.
class Decimal::Impl {
public:
    Impl() { mpz_init(value); }
    Impl(const Impl& other) : scale(other.scale), fixed(other.fixed) {
        mpz_init_set(value, other.value);
    }
    Impl& operator=(const Impl&) = delete;
    ~Impl() { mpz_clear(value); }

    void Swap(Impl& other) {
        mpz_swap(value, other.value);
        std::swap(scale, other.scale);
        std::swap(fixed, other.fixed);
    }

    void Rescale(int64_t target_scale, bool target_fixed, DecimalRounding rounding);

    mpz_t value;
    int64_t scale = 0;
    bool fixed = false;
};

namespace {

constexpr int kMaxPrecision = 1024;

// An integer of GNU MP, cleared at scope exit.
class BigInteger {
public:
    BigInteger() { mpz_init(v); }
    BigInteger(const BigInteger&) = delete;
    BigInteger& operator=(const BigInteger&) = delete;
    ~BigInteger() { mpz_clear(v); }
    mpz_t v;
};

void Pow10(mpz_t target, uint64_t n) { mpz_ui_pow_ui(target, 10, n); }

// n / d (d > 0) rounded by the mode.
void Divide(mpz_t quotient, const mpz_t n, const mpz_t d, DecimalRounding rounding) {
    switch (rounding) {
        case drCEILING:
            mpz_cdiv_q(quotient, n, d);
            return;
        case drFLOOR:
            mpz_fdiv_q(quotient, n, d);
            return;
        case drHALF_AWAY_FROM_ZERO:
        case drHALF_TOWARD_ZERO: {
            BigInteger remainder, twice;
            mpz_tdiv_qr(quotient, remainder.v, n, d);
            mpz_mul_2exp(twice.v, remainder.v, 1);
            mpz_abs(twice.v, twice.v);
            const int c = mpz_cmpabs(twice.v, d);
            const bool away = rounding == drHALF_AWAY_FROM_ZERO ? c >= 0 : c > 0;
            if (away && mpz_sgn(remainder.v) != 0) {
                if (mpz_sgn(n) < 0) {
                    mpz_sub_ui(quotient, quotient, 1);
                } else {
                    mpz_add_ui(quotient, quotient, 1);
                }
            }
            return;
        }
        default:
            mpz_tdiv_q(quotient, n, d);
            return;
    }
}

uint64_t ToUInt64(const mpz_t v) {
    if (mpz_sgn(v) < 0 || mpz_sizeinbase(v, 2) > 64) {
        std::string digits(mpz_sizeinbase(v, 10) + 2, '\0');
        mpz_get_str(digits.data(), 10, v);
        digits.resize(std::char_traits<char>::length(digits.c_str()));
        detail::ThrowInternalErrorFormat(L"BigInteger: The value \"%1%\" doesn't fit to UInt64",
                                         std::wstring(digits.begin(), digits.end()));
    }
    uint64_t result = 0;
    mpz_export(&result, nullptr, -1, sizeof(result), 0, 0, v);
    return result;
}

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// Decimal text by the grammar: [-+]?\d* [.,]? \d* ([eE][-+]?\d+)? with at least one digit
// before the exponent and at most four exponent digits (leading zeros aside).
struct ParsedText {
    bool negative = false;
    std::string integer;
    std::string fraction;
    int64_t exponent = 0;
};

bool ParseDecimalText(const StringView& text, ParsedText& out) {
    const wchar_t* p = text.data();
    const wchar_t* const end = p + text.size();
    if (p < end && (*p == L'-' || *p == L'+')) out.negative = *p++ == L'-';
    while (p < end && IsDigit(*p)) out.integer.push_back(static_cast<char>(*p++));
    if (p < end && (*p == L'.' || *p == L',')) {
        ++p;
        while (p < end && IsDigit(*p)) out.fraction.push_back(static_cast<char>(*p++));
    }
    if (out.integer.empty() && out.fraction.empty()) return false;
    if (p < end && (*p == L'e' || *p == L'E')) {
        ++p;
        bool negative_exponent = false;
        if (p < end && (*p == L'-' || *p == L'+')) negative_exponent = *p++ == L'-';
        const wchar_t* digits = p;
        while (p < end && IsDigit(*p)) ++p;
        if (p == digits) return false;
        while (digits < p - 1 && *digits == L'0') ++digits;
        if (p - digits > 4) return false;
        for (; digits < p; ++digits) out.exponent = out.exponent * 10 + (*digits - L'0');
        if (negative_exponent) out.exponent = -out.exponent;
    }
    return p == end;
}

}  // namespace

void Decimal::Impl::Rescale(int64_t target_scale, bool target_fixed, DecimalRounding rounding) {
    if (target_scale == scale) {
        fixed = target_fixed;
        return;
    }
    if (target_scale < scale && !target_fixed) {
        fixed = false;
        return;
    }
    if (mpz_sgn(value) != 0) {
        BigInteger power;
        if (target_scale > scale) {
            Pow10(power.v, static_cast<uint64_t>(target_scale - scale));
            mpz_mul(value, value, power.v);
        } else {
            Pow10(power.v, static_cast<uint64_t>(scale - target_scale));
            BigInteger quotient;
            Divide(quotient.v, value, power.v, rounding);
            mpz_swap(value, quotient.v);
        }
    }
    scale = target_scale;
    fixed = target_fixed;
}

Decimal::Decimal(DecimalPrecision precision) : impl_(std::make_unique<Impl>()) {
    impl_->scale = precision < 0 ? 0 : precision;
    impl_->fixed = precision >= 0;
}

Decimal::Decimal(const Decimal& other) : impl_(std::make_unique<Impl>(*other.impl_)) {}

Decimal::Decimal(Decimal&& other) noexcept = default;

Decimal& Decimal::operator=(const Decimal& other) {
    if (this != &other) {
        Impl copy(*other.impl_);
        if (!impl_) impl_ = std::make_unique<Impl>();
        impl_->Swap(copy);
    }
    return *this;
}

Decimal& Decimal::operator=(Decimal&& other) noexcept {
    impl_.swap(other.impl_);
    return *this;
}

Decimal::~Decimal() = default;

void Decimal::From(const std::wstring& text) {
    if (text.empty())
        detail::ThrowInternalError(-1,
                                   StringView(L"Decimal: Failed to initialize from empty string"));
    ParsedText parsed;
    if (!ParseDecimalText(StringView(text).trimmed(), parsed))
        detail::ThrowInternalErrorFormat(L"Decimal: Failed to parse from string \"%1%\"", text);
    // Leading zeros of the whole part and trailing zeros of the fraction carry nothing.
    const size_t first = parsed.integer.find_first_not_of('0');
    parsed.integer = first == std::string::npos ? std::string() : parsed.integer.substr(first);
    const size_t last = parsed.fraction.find_last_not_of('0');
    parsed.fraction =
        last == std::string::npos ? std::string() : parsed.fraction.substr(0, last + 1);

    Impl result;
    const std::string digits = parsed.integer + parsed.fraction;
    if (!digits.empty()) mpz_set_str(result.value, digits.c_str(), 10);
    if (parsed.negative) mpz_neg(result.value, result.value);
    const int64_t c = static_cast<int64_t>(parsed.fraction.size());
    const int64_t e = parsed.exponent;
    if (e > c) {
        BigInteger power;
        Pow10(power.v, static_cast<uint64_t>(e - c));
        mpz_mul(result.value, result.value, power.v);
        result.scale = 0;
    } else {
        result.scale = c - e;
    }
    if (impl_->fixed) result.Rescale(impl_->scale, true, drHALF_AWAY_FROM_ZERO);
    impl_->Swap(result);
}

void Decimal::From(long whole, unsigned long fraction) {
    const bool negative = whole < 0;
    const unsigned long magnitude =
        negative ? 0ul - static_cast<unsigned long>(whole) : static_cast<unsigned long>(whole);
    Impl result;
    result.fixed = impl_->fixed;
    if (magnitude == 0 && fraction == 0) {
        result.scale = impl_->fixed ? impl_->scale : 0;
        impl_->Swap(result);
        return;
    }
    int64_t m = 0;
    for (unsigned long f = fraction; f != 0; f /= 10) ++m;
    BigInteger power, part;
    mpz_set_ui(part.v, fraction);
    if (impl_->fixed) {
        const int64_t t = impl_->scale;
        Pow10(power.v, static_cast<uint64_t>(t));
        mpz_mul_ui(result.value, power.v, magnitude);
        if (fraction != 0 && t > 0) {
            if (m > t) {
                BigInteger divisor, rounded;
                Pow10(divisor.v, static_cast<uint64_t>(m - t));
                Divide(rounded.v, part.v, divisor.v, drHALF_AWAY_FROM_ZERO);
                mpz_add(result.value, result.value, rounded.v);
            } else {
                mpz_add(result.value, result.value, part.v);
            }
        }
        result.scale = t;
    } else {
        Pow10(power.v, static_cast<uint64_t>(m));
        mpz_mul_ui(result.value, power.v, magnitude);
        mpz_add(result.value, result.value, part.v);
        result.scale = m;
    }
    if (negative) mpz_neg(result.value, result.value);
    impl_->Swap(result);
}

Decimal::operator int() const {
    BigInteger power, whole;
    Pow10(power.v, static_cast<uint64_t>(impl_->scale));
    mpz_tdiv_q(whole.v, impl_->value, power.v);
    if (!mpz_fits_sint_p(whole.v)) detail::ThrowOutOfRange();
    return static_cast<int>(mpz_get_si(whole.v));
}

uint64_t Decimal::IntFract() const {
    BigInteger power, fraction;
    Pow10(power.v, static_cast<uint64_t>(impl_->scale));
    mpz_fdiv_r(fraction.v, impl_->value, power.v);
    return ToUInt64(fraction.v);
}

void Decimal::SetPrecision(int precision, DecimalRounding rounding) {
    if (precision > kMaxPrecision)
        detail::ThrowInternalErrorFormat(L"Maximal precision is %1% but try to set %2%",
                                         kMaxPrecision, precision);
    impl_->Rescale(precision < 0 ? 0 : precision, precision >= 0, rounding);
}

int Decimal::Precision() const { return impl_->fixed ? static_cast<int>(impl_->scale) : -1; }

int64_t Decimal::Scale() const { return impl_->scale; }

std::wstring Decimal::ToString() const {
    std::string digits(mpz_sizeinbase(impl_->value, 10) + 2, '\0');
    mpz_get_str(digits.data(), 10, impl_->value);
    digits.resize(std::char_traits<char>::length(digits.c_str()));
    const bool negative = !digits.empty() && digits[0] == '-';
    if (negative) digits.erase(0, 1);
    const uint64_t n = digits.size();
    const uint64_t s = static_cast<uint64_t>(impl_->scale);
    std::wstring text;
    text.reserve(n + s + 3);
    if (negative) text.push_back(L'-');
    if (n > s) {
        text.append(digits.begin(), digits.end() - static_cast<std::ptrdiff_t>(s));
        if (s > 0) {
            text.push_back(L'.');
            text.append(digits.end() - static_cast<std::ptrdiff_t>(s), digits.end());
        }
    } else {
        text.append(L"0");
        if (s > 0) {
            text.push_back(L'.');
            text.append(s - n, L'0');
            text.append(digits.begin(), digits.end());
        }
    }
    return text;
}

void Stringify<Decimal, void>::ToString(const Allocator<wchar_t>& out, const Decimal& value) {
    const std::wstring text = value.ToString();
    detail::WriteText(out, text.data(), text.size());
}

}  // namespace ovra
