/*
 * Turns text into decimal numbers and back, with one set of templates for wide characters and
 * bytes. Reading goes through ParseDecimalText, which splits the text into views of its digits,
 * and Assemble, which makes a whole-number value and a scale of them; the result is then rounded
 * if the target's precision is fixed. The target is assigned last, so bad text leaves it
 * unchanged. Writing takes the digits of the value from Digits and places the point by the scale.
 * Streams and arrays of optional numbers use the same two paths.
 */
#include "base/values/decimal_text.h"

#include <gmp.h>

#include <istream>
#include <ostream>
#include <string>

#include "base/text/encoding.h"
#include "base/text/error_log.h"
#include "base/text/format.h"
#include "base/text/stringify.h"
#include "base/values/decimal_impl.h"
#include "base/values/encoding_stream_filter.h"

namespace ovra {

using detail::BigInteger;
using detail::Pow10Util;

namespace {

// The largest exponent of decimal text: four digits. Checked on the digits before any
// number is formed, so a long exponent costs nothing but its scan.
constexpr uint64_t kMaxExponentDigits = 4;

// Accepts the ten ASCII digits and no other Unicode digits, so subtracting '0' from an accepted
// character gives 0 to 9.
template <class C>
bool IsDecimalDigit(C c) {
    return c >= C('0') && c <= C('9');
}

// The parts of decimal text: [-+]?\d* [.,]? \d* ([eE][-+]?\d+)? with digits before the
// exponent. Digit views have their insignificant zeros taken off.
template <class C>
struct ParsedText {
    bool negative = false;
    const C* integer = nullptr;
    uint64_t integer_size = 0;
    const C* fraction = nullptr;
    uint64_t fraction_size = 0;
    int64_t exponent = 0;
};

// Scans once from left to right and copies nothing: the views in `out` point into the text, which
// must outlive them. `out` must come in fresh, since the exponent is added up from its initial 0,
// and after a failure it may be half filled. For example "-012,340e2" gives negative, "12", "34"
// and 2.
template <class C>
bool ParseDecimalText(const detail::BasicStringView<C>& whole, ParsedText<C>& out) {
    const auto text = whole.trimmed();
    const C* p = text.data();
    const C* const end = p + text.size();
    // Text of blanks alone ends here, as trimming leaves nothing of it.
    if (p == end) return false;
    if (*p == C('-') || *p == C('+')) out.negative = *p++ == C('-');
    out.integer = p;
    while (p < end && IsDecimalDigit(*p)) ++p;
    out.integer_size = static_cast<uint64_t>(p - out.integer);
    out.fraction = p;
    if (p < end && (*p == C('.') || *p == C(','))) {
        out.fraction = ++p;
        while (p < end && IsDecimalDigit(*p)) ++p;
        out.fraction_size = static_cast<uint64_t>(p - out.fraction);
    }
    // Either side of the point may be empty but not both: "5." and ",5" pass, while ".", "-" and
    // "e5" are refused.
    if (out.integer_size == 0 && out.fraction_size == 0) return false;
    if (p < end && (*p == C('e') || *p == C('E'))) {
        ++p;
        bool negative_exponent = false;
        if (p < end && (*p == C('-') || *p == C('+'))) negative_exponent = *p++ == C('-');
        const C* digits = p;
        while (p < end && IsDecimalDigit(*p)) ++p;
        // An "e" needs at least one digit after it and its sign, so "1e" and "1e+" are refused.
        if (p == digits) return false;
        while (digits < p - 1 && *digits == C('0')) ++digits;
        // Leading zeros are skipped by now, all but a last digit, so "e00012" counts two digits
        // and passes while "e10000" has five and is refused. The sum below therefore stays within
        // 9999.
        if (static_cast<uint64_t>(p - digits) > kMaxExponentDigits) return false;
        for (; digits < p; ++digits) out.exponent = out.exponent * 10 + (*digits - C('0'));
        if (negative_exponent) out.exponent = -out.exponent;
    }
    // Anything left over makes the whole text invalid, as in "1.2.3" or "12 a".
    if (p != end) return false;
    // Zeros may go only after the check for digits above, because "0.0" ends with both views empty
    // and is still a valid zero. Dropping the fraction's trailing zeros also means that a free
    // number read from "1.50" has scale 1.
    while (out.integer_size > 0 && *out.integer == C('0')) {
        ++out.integer;
        --out.integer_size;
    }
    while (out.fraction_size > 0 && out.fraction[out.fraction_size - 1] == C('0'))
        --out.fraction_size;
    return true;
}

std::wstring Shown(const StringView& text) { return text.to_string(); }
// Bytes that are not valid UTF-8 show as U+FFFD, so that the message about bad text can still be
// built.
std::wstring Shown(const BinaryStringView& text) {
    return DecodeString<Encoding::UTF8>(text.data(), text.size(),
                                        detail::BaseReplacePolicy<wchar_t>(L'\uFFFD'));
}

// The number the parts write, not fixed.
template <class C>
Decimal::Impl Assemble(const ParsedText<C>& parsed) {
    using View = typename detail::StringViewTypeHelper<C>::type;
    Decimal::Impl result;
    const int64_t c = static_cast<int64_t>(parsed.fraction_size);
    result.value =
        BigInteger::FromDigits(View(parsed.integer, parsed.integer_size), parsed.negative);
    // The integer part moves left by the length of the fraction to make room for it: "12.34"
    // becomes 12 * 100 + 34 = 1234 with scale 2.
    if (c > 0) {
        if (mpz_sgn(result.value.v) != 0)
            mpz_mul(result.value.v, result.value.v,
                    Pow10Util::Instance().Get(static_cast<uint64_t>(c)).Get());
        // The fraction carries the sign as well, so that adding it moves away from zero: -1200 +
        // -34 is -1234, where an unsigned 34 would give -1166.
        const BigInteger fraction =
            BigInteger::FromDigits(View(parsed.fraction, parsed.fraction_size), parsed.negative);
        mpz_add(result.value.v, result.value.v, fraction.v);
    }
    const int64_t e = parsed.exponent;
    // The scale must not become negative. An exponent up to the fraction's length only lowers the
    // scale, so "1.25e1" is 125 at scale 1; a larger one multiplies the value by the rest, so
    // "1.5e3" is 15 * 100 at scale 0. A negative exponent raises the scale: "5e-3" is 5 at scale
    // 3.
    if (e > c) {
        if (mpz_sgn(result.value.v) != 0)
            mpz_mul(result.value.v, result.value.v,
                    Pow10Util::Instance().Get(static_cast<uint64_t>(e - c)).Get());
        result.scale = 0;
    } else {
        result.scale = c - e;
    }
    return result;
}

// Reads only the precision of `target` and returns a new value, so when it throws the caller's
// number is untouched.
template <class C>
Decimal::Impl ParseOrThrow(const detail::BasicStringView<C>& text, const Decimal::Impl& target) {
    // Empty text has a message of its own; text of blanks fails in the parser and gets the general
    // one.
    if (text.size() == 0)
        detail::ThrowInternalError(L"Decimal: Failed to initialize from empty string");
    ParsedText<C> parsed;
    if (!ParseDecimalText(text, parsed))
        detail::ThrowInternalErrorFormat(
            L"Decimal: Failed to parse from string \"%1%\"",
            Shown(typename detail::StringViewTypeHelper<C>::type(text.data(), text.size())));
    Decimal::Impl result = Assemble(parsed);
    // The exact value is rounded once, after the exponent has been applied: "2.675" for a target
    // fixed at two digits becomes 2.68.
    if (target.fixed) result.Rescale(target.scale, true, drHALF_AWAY_FROM_ZERO);
    return result;
}

// The digits of the value into `digits` (sign taken off); checks what GNU MP wrote.
bool Digits(const Decimal::Impl& impl, std::string& digits, bool exp_form) {
    // mpz_sizeinbase counts neither the sign nor the terminating zero, hence the two extra
    // characters.
    digits.resize(mpz_sizeinbase(impl.value.v, 10) + 2);
    mpz_get_str(digits.data(), 10, impl.value.v);
    // The estimate for base 10 may be one too large and the sign may be absent, so the real length
    // is taken from the terminator.
    digits.resize(std::char_traits<char>::length(digits.c_str()));
    const bool negative = !digits.empty() && digits[0] == '-';
    if (negative) digits.erase(0, 1);
    if (digits.empty())
        detail::ThrowInternalError(
            exp_form ? L"Decimal: Error while converting to exp string: Zero length string "
                       L"representation"
                     : L"Decimal: Error while converting to string: Zero length string "
                       L"representation");
    for (const char c : digits)
        if (c < '0' || c > '9')
            detail::ThrowInternalErrorFormat(
                L"Decimal: Error while converting to string: Wrong char %1%",
                static_cast<wchar_t>(static_cast<unsigned char>(c)));
    return negative;
}

template <class C>
typename detail::StringViewTypeHelper<C>::type WritePlain(const Decimal::Impl& impl,
                                                          const Allocator<C>& out) {
    std::string digits;
    const bool negative = Digits(impl, digits, false);
    const uint64_t n = digits.size();
    const uint64_t s = static_cast<uint64_t>(impl.scale);
    // The length must match exactly what is written below, since the buffer starts uninitialized.
    // With digits before the point it is the digits plus a point if there is a scale: -1234 at
    // scale 2 takes 1 + 4 + 1 for "-12.34". Otherwise it is "0." plus the scale: 5 at scale 3
    // takes 2 + 3 for "0.005".
    const uint64_t length = negative + (n > s ? n + (s > 0) : 2 + s);
    C* dst = detail::WriteUninitialized(out, length);
    C* p = dst;
    if (negative) *p++ = C('-');
    if (n > s) {
        for (uint64_t i = 0; i < n - s; ++i) *p++ = C(digits[i]);
        if (s > 0) {
            *p++ = C('.');
            for (uint64_t i = n - s; i < n; ++i) *p++ = C(digits[i]);
        }
    } else {
        *p++ = C('0');
        *p++ = C('.');
        // Fills the places between the point and the first digit: 5 at scale 3 needs two zeros.
        // With as many digits as the scale, as in 0.25, there are none.
        for (uint64_t i = n; i < s; ++i) *p++ = C('0');
        for (uint64_t i = 0; i < n; ++i) *p++ = C(digits[i]);
    }
    return typename detail::StringViewTypeHelper<C>::type(out.Buffer() + out.start, length);
}

// A positive `n` asks for exactly that many digits after the point, cut without rounding or padded
// with zeros; 0 leaves the first digit alone; a negative `n` writes all digits but the trailing
// zeros. So 12.99 gives "1.29E1" for 2, "1E1" for 0 and "1.299E1" for -1.
template <class C>
typename detail::StringViewTypeHelper<C>::type WriteExp(const Decimal::Impl& impl,
                                                        const Allocator<C>& out, int n) {
    std::basic_string<C> text;
    // Zero has no leading digit to scale by, so it is a bare "0" whatever `n` and the scale are.
    if (mpz_sgn(impl.value.v) == 0) {
        text.push_back(C('0'));
    } else {
        std::string digits;
        const bool negative = Digits(impl, digits, true);
        if (negative) text.push_back(C('-'));
        text.push_back(C(digits[0]));
        if (n > 0) {
            text.push_back(C('.'));
            for (int i = 1; i <= n; ++i)
                text.push_back(static_cast<size_t>(i) < digits.size() ? C(digits[i]) : C('0'));
        } else if (n < 0) {
            // The value is not zero here, so a digit other than '0' is found. If it is the first
            // one, as in 500, no point is written.
            size_t last = digits.find_last_not_of('0');
            if (last != std::string::npos && last > 0) {
                text.push_back(C('.'));
                for (size_t i = 1; i <= last; ++i) text.push_back(C(digits[i]));
            }
        }
        // The exponent is the place of the first digit: 1299 at scale 2 gives 4 - 1 - 2 = 1, and 5
        // at scale 3 gives -3. An exponent of 0 is left out, so 1.5 stays "1.5".
        const int64_t e = static_cast<int64_t>(digits.size()) - 1 - impl.scale;
        if (e != 0) {
            text.push_back(C('E'));
            const std::string exponent = std::to_string(e);
            for (const char c : exponent) text.push_back(C(c));
        }
    }
    return detail::WriteText(out, text.data(), text.size());
}

template <class C>
int PrecisionOf(const detail::BasicStringView<C>& whole, bool ignore_trailing_zeros) {
    const auto text = whole.trimmed();
    if (text.size() == 0) return 2;
    const C point[] = {C('.'), C(0)};
    const C comma[] = {C(','), C(0)};
    uint64_t pos = text.find(point);
    // A comma counts only when the text has no point at all, so "1,234.5678" gives the four
    // characters after the point.
    if (pos == decltype(text)::npos) pos = text.find(comma);
    if (pos == decltype(text)::npos) return 2;
    // Characters are counted, not digits, and the text need not be a number: "1.5e10" gives 4.
    uint64_t k = text.size() - pos - 1;
    // The zeros go before the lower limit is applied: "1.500" gives 3 with them, but without them
    // one digit is left and the answer is 2. "1.23400" gives 5 or 3.
    if (ignore_trailing_zeros) {
        if (k == 0) return 2;
        while (k > 0 && text.data()[pos + k] == C('0')) --k;
        if (k == 0) return 2;
    }
    if (k < 3) return 2;
    if (k >= 1024) return 1024;
    return static_cast<int>(k);
}

// The same steps as ParseOrThrow with false in place of the exceptions for bad text; the two must
// stay in step for IsDecimal to accept just what From accepts.
template <class C>
bool IsDecimalText(const detail::BasicStringView<C>& text, Decimal* out) {
    ParsedText<C> parsed;
    if (text.size() == 0 || !ParseDecimalText(text, parsed)) return false;
    if (out) {
        Decimal::Impl result = Assemble(parsed);
        const Decimal::Impl& target = out->GetImpl();
        // Digits lost to the target's fixed precision do not make the text invalid: "2.675" into
        // two digits stores 2.68 and the answer is still true.
        if (target.fixed) result.Rescale(target.scale, true, drHALF_AWAY_FROM_ZERO);
        *out = std::move(result);
    }
    return true;
}

// Skips leading blanks and stops at the next one. At the end of the stream the word stays empty,
// which From then refuses as an empty string.
std::wstring ReadWord(std::wistream& in) {
    std::wstring word;
    in >> word;
    return word;
}

}  // namespace

// The precision is set by the delegated constructor first, because From rounds to whatever
// precision the number has when it is called.
Decimal::Decimal(const StringView& text, int precision) : Decimal(DecimalPrecision(precision)) {
    From(text);
}

Decimal::Decimal(const BinaryStringView& text, int precision)
    : Decimal(DecimalPrecision(precision)) {
    From(text);
}

// ParseOrThrow finishes before the assignment starts, so the number keeps its value if the text is
// bad.
void Decimal::From(const StringView& text) { *this = ParseOrThrow(text, *impl_); }
void Decimal::From(const std::wstring& text) { From(StringView(text)); }
void Decimal::FromString(const std::wstring& text) { From(StringView(text)); }
void Decimal::From(const BinaryStringView& text) { *this = ParseOrThrow(text, *impl_); }
void Decimal::From(const std::string& text) { From(BinaryStringView(text)); }
void Decimal::From(const wchar_t* text) { From(StringView(text)); }
void Decimal::From(const char* text) { From(BinaryStringView(text)); }

StringView Decimal::ToString(const Allocator<wchar_t>& out) const {
    return WritePlain(*impl_, out);
}

BinaryStringView Decimal::ToString(const Allocator<char>& out) const {
    return WritePlain(*impl_, out);
}

std::wstring Decimal::ToString() const {
    std::wstring text;
    ToString(StlContainerAllocator<std::wstring>(text));
    return text;
}

StringView Decimal::ToExpString(const Allocator<wchar_t>& out, int n) const {
    return WriteExp(*impl_, out, n);
}

BinaryStringView Decimal::ToExpString(const Allocator<char>& out, int n) const {
    return WriteExp(*impl_, out, n);
}

std::wstring Decimal::ToExpString(int n) const {
    std::wstring text;
    ToExpString(StlContainerAllocator<std::wstring>(text), n);
    return text;
}

void Stringify<Decimal, void>::ToString(const Allocator<wchar_t>& out, const Decimal& value) {
    value.ToString(out);
}

void Stringify<Decimal, void>::ToString(const Allocator<char>& out, const Decimal& value) {
    value.ToString(out);
}

// Numbers read this way are fixed at two digits whatever the text holds: "1.005" becomes 1.01.
Decimal DeStringify<Decimal, void>::FromString(const StringView& text) { return Decimal(text, 2); }

Decimal DeStringify<Decimal, void>::FromString(const BinaryStringView& text) {
    return Decimal(text, 2);
}

bool IsDecimal(const StringView& text, Decimal* out) { return IsDecimalText(text, out); }
bool IsDecimal(const BinaryStringView& text, Decimal* out) { return IsDecimalText(text, out); }
bool IsDecimal(const std::wstring& text, Decimal* out) {
    return IsDecimalText(StringView(text), out);
}
bool IsDecimal(const std::string& text, Decimal* out) {
    return IsDecimalText(BinaryStringView(text), out);
}

int GetPrecisionFromString(const StringView& text, bool ignoreTrailingZeros) {
    return PrecisionOf(text, ignoreTrailingZeros);
}
int GetPrecisionFromString(const BinaryStringView& text, bool ignoreTrailingZeros) {
    return PrecisionOf(text, ignoreTrailingZeros);
}
int GetPrecisionFromString(const std::wstring& text, bool ignoreTrailingZeros) {
    return PrecisionOf(StringView(text), ignoreTrailingZeros);
}
int GetPrecisionFromString(const std::string& text, bool ignoreTrailingZeros) {
    return PrecisionOf(BinaryStringView(text), ignoreTrailingZeros);
}

// The text is built first and put out as one string, so a field width set on the stream applies to
// the whole number.
std::ostream& operator<<(std::ostream& out, const Decimal& value) {
    std::string text;
    value.ToString(StlContainerAllocator<std::string>(text));
    return out << text;
}

std::wistream& operator>>(std::wistream& in, Decimal& value) {
    value.From(ReadWord(in));
    return in;
}

std::istream& operator>>(std::istream& in, Decimal& value) {
    // Wraps the byte stream for this one read, so that the word arrives in wide characters and
    // takes the same path as in the wide operator.
    StrDecoderStreamFilter<Encoding::ASCII, std::istream> wide(in);
    value.From(ReadWord(wide));
    return in;
}

namespace detail {

template <>
void WriteOptArray(const Allocator<wchar_t>& out, const OptArray<Decimal>& array) {
    WriteOptArrayItems(out, array, [](const Allocator<wchar_t>& target, const Decimal& element) {
        element.ToString(target);
    });
}

template <>
OptArray<Decimal> ReadOptArray(const StringView& text) {
    // Element errors leave as DeStringifyError through this wrapper. Each present element is fixed
    // at two digits, so "1.239,null" gives 1.24 and an absent one.
    return WithDeStringifyErrors([&] {
        return ReadOptArrayItems<Decimal>(text, [](const StringView& item) {
            return DeStringify<Decimal, void>::FromString(item);
        });
    });
}

}  // namespace detail

std::ostream& operator<<(std::ostream& out, const OptArray<Decimal>& array) {
    std::wstring text;
    detail::WriteOptArray(StlContainerAllocator<std::wstring>(text), array);
    // The list consists of digits, signs, points, commas and "null", all of them ASCII, so the
    // throwing policy has nothing to refuse.
    return out << EncodeString<Encoding::ASCII>(text.data(), text.size(), ExceptionThrowPolicy());
}

std::istream& operator>>(std::istream& in, OptArray<Decimal>& array) {
    StrDecoderStreamFilter<Encoding::ASCII, std::istream> wide(in);
    // The array is replaced only after the whole list has been read. A blank ends the word, so of
    // "1.5,2 3" only "1.5,2" is taken.
    array = detail::ReadOptArray<Decimal>(StringView(ReadWord(wide)));
    return in;
}

std::wistream& operator>>(std::wistream& in, OptArray<Decimal>& array) {
    array = detail::ReadOptArray<Decimal>(StringView(ReadWord(in)));
    return in;
}

}  // namespace ovra
