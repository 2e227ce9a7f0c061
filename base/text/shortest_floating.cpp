#include "base/text/shortest_floating.h"

#include <charconv>
#include <cmath>

namespace ovra::detail {

namespace {

// The shortest digits of a number: `count` decimal digits (no trailing zeros but for the
// number zero), the first of them standing for 10 to the power `exponent`.
struct ShortestDigits {
    bool negative = false;
    char digits[20];
    int count = 0;
    int exponent = 0;
};

// The digits of a number of at most eight decimals, found without std::to_chars. With k the
// most decimals (up to eight) that keep |value| * 10^k below 2^50, the product lies within a
// quarter of an integer whose k decimals read back as the value whenever any number of
// decimals up to k does, and no other integer is that near: rounding the product finds it,
// dividing it by 10^k again tells whether it reads back, and dropping its trailing zeros
// leaves the shortest digits (those std::to_chars finds). False for any other number.
bool FewDecimals(double value, ShortestDigits& out) {
    constexpr double kPowers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    constexpr double kLimit = 1125899906842624.0;  // 2^50
    const double magnitude = std::fabs(value);
    int k = 8;
    while (k >= 0 && !(magnitude * kPowers[k] < kLimit)) --k;
    if (k < 0) return false;
    // Adding a half is exact below 2^50; truncating then rounds in any rounding mode.
    const auto whole = static_cast<int64_t>(magnitude * kPowers[k] + 0.5);
    if (static_cast<double>(whole) / kPowers[k] != magnitude) return false;
    out.negative = std::signbit(value);
    if (whole == 0) {
        out.digits[0] = '0';
        out.count = 1;
        out.exponent = 0;
        return true;
    }
    char reversed[20];
    int n = 0;
    for (auto rest = static_cast<uint64_t>(whole); rest != 0; rest /= 10)
        reversed[n++] = static_cast<char>('0' + rest % 10);
    int zeros = 0;
    while (reversed[zeros] == '0') ++zeros;
    out.count = n - zeros;
    for (int i = 0; i < out.count; ++i) out.digits[i] = reversed[n - 1 - i];
    out.exponent = n - 1 - k;
    return true;
}

// The digits as std::to_chars finds them, from its exponent form "-d.ddde+XX".
template <class F>
void ToCharsDigits(F value, ShortestDigits& out) {
    char form[kShortestFloatingMax];
    const char* const end =
        std::to_chars(form, form + sizeof form, value, std::chars_format::scientific).ptr;
    const char* p = form;
    out.negative = *p == '-';
    if (out.negative) ++p;
    // d, then .ddd when there are more digits.
    int count = 0;
    out.digits[count++] = *p++;
    if (*p == '.') {
        for (++p; *p != 'e'; ++p) out.digits[count++] = *p;
    }
    out.count = count;
    int exponent = 0;
    for (const char* e = p + 2; e != end; ++e) exponent = exponent * 10 + (*e - '0');
    out.exponent = p[1] == '-' ? -exponent : exponent;
}

// Lays the digits out as "%.<layout>g" would.
template <class C>
uint64_t LayOut(const ShortestDigits& number, int layout, C* out) {
    C* o = out;
    if (number.negative) *o++ = C('-');
    const char* const digits = number.digits;
    const int count = number.count;
    const int exponent = number.exponent;
    if (exponent < -4 || exponent >= layout) {
        *o++ = static_cast<C>(digits[0]);
        if (count > 1) *o++ = C('.');
        for (int i = 1; i < count; ++i) *o++ = static_cast<C>(digits[i]);
        *o++ = C('e');
        *o++ = exponent < 0 ? C('-') : C('+');
        const int magnitude = exponent < 0 ? -exponent : exponent;
        if (magnitude >= 100) *o++ = static_cast<C>('0' + magnitude / 100);
        *o++ = static_cast<C>('0' + magnitude / 10 % 10);
        *o++ = static_cast<C>('0' + magnitude % 10);
    } else if (exponent < 0) {
        *o++ = C('0');
        *o++ = C('.');
        for (int i = -1; i > exponent; --i) *o++ = C('0');
        for (int i = 0; i < count; ++i) *o++ = static_cast<C>(digits[i]);
    } else {
        // Digits up to the point, zeros where the digits end before it, then the fraction.
        for (int i = 0; i <= exponent; ++i) *o++ = i < count ? static_cast<C>(digits[i]) : C('0');
        if (count > exponent + 1) {
            *o++ = C('.');
            for (int i = exponent + 1; i < count; ++i) *o++ = static_cast<C>(digits[i]);
        }
    }
    return static_cast<uint64_t>(o - out);
}

}  // namespace

template <class C>
uint64_t WriteShortestFloating(C* out, double value, int layout) {
    ShortestDigits number;
    if (!FewDecimals(value, number)) ToCharsDigits(value, number);
    return LayOut(number, layout, out);
}

template <class C>
uint64_t WriteShortestFloating(C* out, float value, int layout) {
    ShortestDigits number;
    ToCharsDigits(value, number);
    return LayOut(number, layout, out);
}

template <class C>
uint64_t WriteShortestFloatingPoint(C* out, double value) {
    uint64_t n = WriteShortestFloating(out, value, 15);
    if (std::trunc(value) == value && std::fabs(value) < 1e15) {
        out[n++] = C('.');
        out[n++] = C('0');
    }
    return n;
}

template uint64_t WriteShortestFloating<char>(char*, double, int);
template uint64_t WriteShortestFloating<wchar_t>(wchar_t*, double, int);
template uint64_t WriteShortestFloating<char>(char*, float, int);
template uint64_t WriteShortestFloating<wchar_t>(wchar_t*, float, int);
template uint64_t WriteShortestFloatingPoint<char>(char*, double);
template uint64_t WriteShortestFloatingPoint<wchar_t>(wchar_t*, double);

}  // namespace ovra::detail
