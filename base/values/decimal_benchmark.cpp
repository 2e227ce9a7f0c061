// Decimal arithmetic against Boost.Multiprecision's cpp_dec_float_50: addition,
// multiplication and division of numbers of 18 and of 38 significant digits (half of them
// fractional). Prints the time per operation of each and the ratio of ours to Boost's
// (goal: at most 1, not slower).
//
//   build/bin/decimal_benchmark [iterations]
#include <boost/multiprecision/cpp_dec_float.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/text/string_view.h"
#include "base/values/decimal.h"

namespace {

using BoostDecimal = boost::multiprecision::cpp_dec_float_50;
using Clock = std::chrono::steady_clock;

// Operands of `digits` significant digits, half of them after the point.
std::vector<std::string> Operands(int digits) {
    // For 18 digits and k = 0 the text is 186429753.186429753. Digits run from 1 to 9 and are
    // never 0, so the stated number of significant digits is exact and the division rows can't
    // meet a zero divisor.
    std::vector<std::string> result;
    for (int k = 0; k < 16; ++k) {
        std::string text;
        for (int i = 0; i < digits; ++i) {
            if (i == digits / 2) text.push_back('.');
            text.push_back(static_cast<char>('1' + (i * 7 + k * 3) % 9));
        }
        result.push_back(text);
    }
    return result;
}

// Times `iterations` calls of op in each of five runs and keeps the fastest, since other load on
// the machine can only add time. The values must not be empty, because their number is used as a
// modulus.
template <class T, class Op>
double NanosPerOperation(const std::vector<T>& values, long iterations, Op op) {
    double best = 1e300;
    for (int run = 0; run < 5; ++run) {
        size_t sink = 0;
        const auto start = Clock::now();
        for (long i = 0; i < iterations; ++i) {
            const size_t a = static_cast<size_t>(i) % values.size();
            // The second operand lies five places further on, wrapping at the end: with 16 values,
            // 13 is paired with 2.
            const size_t b = (a + 5) % values.size();
            sink += op(values[a], values[b]);
        }
        // The clock is read before the sink is examined, so printing is never timed. The index
        // work of the loop is counted, for both libraries alike.
        const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        if (sink == 42) std::puts("");  // keeps the results alive
        best = std::min(best, ns / static_cast<double>(iterations));
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const long iterations = argc > 1 ? std::atol(argv[1]) : 200000;
    struct Row {
        std::string name;
        double ours;
        double boost;
    };
    std::vector<Row> rows;
    for (const int digits : {18, 38}) {
        std::vector<ovra::Decimal> ours;
        std::vector<BoostDecimal> theirs;
        for (const std::string& text : Operands(digits)) {
            // Precision -1 leaves the scale unfixed, so the number keeps all the digits of its
            // text: scale 9 for 18 digits, 19 for 38. Both libraries parse the same texts.
            ours.emplace_back(ovra::Decimal(ovra::BinaryStringView(text), -1));
            theirs.emplace_back(text);
        }
        const std::string suffix = " " + std::to_string(digits) + " digits";
        rows.push_back(
            {"add" + suffix,
             NanosPerOperation(ours, iterations,
                               [](const ovra::Decimal& a, const ovra::Decimal& b) {
                                   // The sign test is a cheap way to turn the result into a number
                                   // for the sink.
                                   return static_cast<size_t>(a.Add(b, ovra::dsMAX).IsNegative());
                               }),
             NanosPerOperation(theirs, iterations,
                               [](const BoostDecimal& a, const BoostDecimal& b) {
                                   // Boost's operators may yield an unevaluated expression;
                                   // converting it to BoostDecimal forces the sum to be worked
                                   // out.
                                   return static_cast<size_t>(BoostDecimal(a + b).sign() < 0);
                               })});
        rows.push_back(
            {"multiply" + suffix,
             NanosPerOperation(ours, iterations,
                               [](const ovra::Decimal& a, const ovra::Decimal& b) {
                                   // Our time includes rounding the product back from twice the
                                   // scale to the operands' own.
                                   return static_cast<size_t>(a.Mul(b, ovra::dsMAX).IsNegative());
                               }),
             NanosPerOperation(theirs, iterations,
                               [](const BoostDecimal& a, const BoostDecimal& b) {
                                   return static_cast<size_t>(BoostDecimal(a * b).sign() < 0);
                               })});
        rows.push_back(
            {"divide" + suffix,
             NanosPerOperation(ours, iterations,
                               [](const ovra::Decimal& a, const ovra::Decimal& b) {
                                   // The quotient is rounded at the operands' scale, so it has 9
                                   // or 19 fractional digits here, while Boost works to its own
                                   // precision.
                                   return static_cast<size_t>(a.Div(b, ovra::dsMAX).IsNegative());
                               }),
             NanosPerOperation(theirs, iterations,
                               [](const BoostDecimal& a, const BoostDecimal& b) {
                                   return static_cast<size_t>(BoostDecimal(a / b).sign() < 0);
                               })});
    }
    std::printf("%-22s %14s %14s %10s\n", "operation", "ovra ns/op", "boost ns/op", "ratio");
    // A ratio below 1 means ours is faster: 30 ns against 60 ns prints 0.50.
    for (const Row& row : rows)
        std::printf("%-22s %14.1f %14.1f %10.2f\n", row.name.c_str(), row.ours, row.boost,
                    row.ours / row.boost);
    std::printf("ratio = ovra time / cpp_dec_float_50 time (goal: at most 1)\n");
    return 0;
}
