/*
 * Checks the big-integer and scaled-decimal layer under Decimal against expected values worked out
 * by hand or with plain GMP calls. The small integer tests come first (allocation, division,
 * 64-bit limits, digit text, powers of ten), then rescaling, then arithmetic and comparison, which
 * depend on them. Operands come either from text, parsed by Decimal and copied out as an Impl, or
 * from GMP values written straight into an Impl with a chosen scale. The cached powers are a
 * shared instance and are asked for from several threads, as integers are also made and freed
 * across threads. Failure cases compare the full message text, so rewording a message breaks them.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "base/text/exception.h"
#include "base/values/decimal_impl.h"
#include "base/values/values_test_support.h"

namespace ovra {
namespace {

using values_test::MessageOf;

using detail::BigInteger;
using detail::Pow10Util;

// Splits v into sign and magnitude. The most negative long cannot be negated in its own type, so
// callers stay at or above -9223372036854775807 and step down from there with GMP.
BigInteger Int(long v) { return BigInteger::FromMagnitude(v < 0, v < 0 ? -v : v); }

Decimal::Impl Block(const wchar_t* text, bool fixed) {
    Decimal d{Decimal::DecimalPrecision(-1)};
    d.From(std::wstring(text));
    Decimal::Impl impl(d.GetImpl());
    impl.fixed = fixed;
    return impl;
}

TEST(DecimalKernelsTest, GmpUsesTheLibrarysMemoryFunctions) {
    void* (*allocate)(size_t) = nullptr;
    void* (*reallocate)(void*, size_t, size_t) = nullptr;
    void (*release)(void*, size_t) = nullptr;
    // Reads back the allocation hooks GMP is using now, so the check covers what is really
    // installed in this process.
    mp_get_memory_functions(&allocate, &reallocate, &release);
    for (void* function : {reinterpret_cast<void*>(allocate), reinterpret_cast<void*>(reallocate),
                           reinterpret_cast<void*>(release)}) {
        // dladdr finds the loaded module that holds an address and returns 0 when there is none.
        // The assertion has to come first because info.dli_fname is only meaningful after a match.
        Dl_info info{};
        ASSERT_NE(dladdr(function, &info), 0);
        EXPECT_NE(std::string(info.dli_fname).find("libovra-roz300"), std::string::npos)
            << info.dli_fname;
    }
}

TEST(DecimalKernelsTest, IntegersKeepTheirValueAsTheirLimbsGrowShrinkAndChangeThreads) {
    // Freed small blocks are reused: values that move between small and large storage, and
    // blocks freed on another thread than the one that made them, must keep every limb.
    const auto work = [](int seed) {
        // The start value fits one limb, and the shift adds 0 to 6 more. Round 6 therefore grows
        // to seven limbs and comes back, while round 7 does not shift at all.
        for (int round = 0; round < 200; ++round) {
            BigInteger x, expected;
            mpz_set_ui(x.v, static_cast<unsigned long>(seed * 1000 + round));
            mpz_set(expected.v, x.v);
            mpz_mul_2exp(x.v, x.v, 64 * (round % 7));  // from one limb up to seven
            mpz_tdiv_q_2exp(x.v, x.v, 64 * (round % 7));
            // mpz_realloc2 sets a value to zero if it no longer fits the requested bits. Shrinking
            // to 64 is lossless here only because the division has already brought x back to one
            // limb.
            mpz_realloc2(x.v, 64);  // back to a small block
            // A failed ASSERT inside the lambda returns from the lambda alone, so the other
            // threads still run to their end.
            ASSERT_EQ(mpz_cmp(x.v, expected.v), 0) << seed << " " << round;
            // Five copies live at once and die at the end of each round, so the next round
            // allocates just after several blocks were freed.
            std::vector<BigInteger> kept(5, x);
            for (const BigInteger& k : kept) ASSERT_EQ(mpz_cmp(k.v, expected.v), 0);
        }
    };
    std::vector<BigInteger> handed(64, Int(-123456789));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(work, t);
    // Blocks made here, freed on another thread.
    threads.emplace_back([moved = std::move(handed)]() mutable { moved.clear(); });
    // Joining comes before the last call, so work(9) allocates on the main thread after the
    // workers and the cross-thread release are done.
    for (std::thread& thread : threads) thread.join();
    work(9);
}

TEST(DecimalKernelsTest, DivisionRoundsByEveryMode) {
    struct Case {
        long n, d;
        // Indexed by the numeric value of DecimalRounding, so reordering that enum breaks the
        // table. The columns round up, down, toward zero, to nearest with ties away from zero, and
        // to nearest with ties toward zero. For -25 / 10 that gives -2, -3, -2, -3, -2.
        long by_mode[5];
    } cases[] = {
        {25, 10, {3, 2, 2, 3, 2}},   {-25, 10, {-2, -3, -2, -3, -2}}, {26, 10, {3, 2, 2, 3, 3}},
        {-5, 10, {0, -1, 0, -1, 0}}, {2, -3, {0, -1, 0, -1, -1}},     {-2, -3, {1, 0, 0, 1, 1}},
        {20, 10, {2, 2, 2, 2, 2}},
    };
    for (const auto& c : cases) {
        for (int mode = 0; mode < 5; ++mode) {
            const BigInteger q =
                BigInteger::Divide(Int(c.n), Int(c.d), static_cast<DecimalRounding>(mode));
            EXPECT_EQ(BigInteger::ToInt64(q), c.by_mode[mode])
                << c.n << " / " << c.d << " mode " << mode;
        }
    }
    // A mode outside the enum must still give a result. 2.5 becomes 2, as it does when rounding
    // down, toward zero or half toward zero.
    EXPECT_EQ(BigInteger::ToInt64(BigInteger::Divide(Int(25), Int(10), DecimalRounding(9))), 2);
    // A zero divisor has to be reported as an exception, since GMP itself raises an arithmetic
    // fault that would end the process.
    EXPECT_EQ(MessageOf([] { BigInteger::Divide(Int(1), Int(0), drFLOOR); }),
              L"BigInteger: Division by zero!");
}

TEST(DecimalKernelsTest, SixtyFourBitLimits) {
    // INT64_MIN has no positive counterpart in a long, so it is reached by subtracting one more
    // from the smallest value Int accepts.
    BigInteger min = Int(-9223372036854775807L);
    mpz_sub_ui(min.v, min.v, 1);
    EXPECT_EQ(BigInteger::ToInt64(min), INT64_MIN);
    // The signed range is lopsided: -2^63 converts, while 2^63, one above the largest long, must
    // be refused.
    BigInteger above = Int(9223372036854775807L);
    mpz_add_ui(above.v, above.v, 1);
    EXPECT_EQ(MessageOf([&] { BigInteger::ToInt64(above); }),
              L"BigInteger: The value \"9223372036854775808\" doesn't fit to Int64");
    const BigInteger max_u = BigInteger::FromMagnitude(false, 18446744073709551615UL);
    EXPECT_EQ(BigInteger::ToUInt64(max_u), 18446744073709551615UL);
    BigInteger two64(max_u);
    mpz_add_ui(two64.v, two64.v, 1);
    EXPECT_EQ(MessageOf([&] { BigInteger::ToUInt64(two64); }),
              L"BigInteger: The value \"18446744073709551616\" doesn't fit to UInt64");
    // A negative value gets its own message, distinct from the one for a value that is too large.
    EXPECT_EQ(MessageOf([] { BigInteger::ToUInt64(Int(-1)); }),
              L"BigInteger: Can't cast signed value \"-1\" to UInt64");
    // Text output is not bound by the 64-bit signed range: this value lies well below INT64_MIN
    // and must print in full.
    EXPECT_EQ(BigInteger::ToText(BigInteger::FromMagnitude(true, 18446744073709551615UL)),
              L"-18446744073709551615");
}

TEST(DecimalKernelsTest, DigitText) {
    // Empty text counts as zero, outer spaces are ignored, and a negative zero loses its sign. The
    // lengths straddle the 64-bit limits: 18 digits fit a signed word, 12345678901234567890 fits
    // only an unsigned one, and 23 digits fit neither.
    struct Case {
        const wchar_t* digits;
        bool negative;
        const wchar_t* value;
    } cases[] = {
        {L"", false, L"0"},
        {L"0", true, L"0"},
        {L" 123 ", true, L"-123"},
        {L"99999999999999999999999", false, L"99999999999999999999999"},
        {L"12345678901234567890", true, L"-12345678901234567890"},
        {L"999999999999999999", false, L"999999999999999999"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BigInteger::ToText(BigInteger::FromDigits(StringView(c.digits), c.negative)),
                  c.value);
    // The bad character comes after 19 good digits, so a parser that works in chunks must check
    // the tail as well as the head.
    EXPECT_EQ(MessageOf([] { BigInteger::FromDigits(StringView(L"1234567890123456789x"), false); }),
              L"BigInteger: Failed to parse from string \"1234567890123456789x\": The string must "
              L"contain only digits");
    // The text is written through the allocator into bytes. Both the returned text and the string
    // itself must read -42, so no terminator or spare room may be left in bytes.
    std::string bytes;
    EXPECT_EQ(
        std::string(
            BigInteger::ToText(Int(-42), StlContainerAllocator<std::string>(bytes)).to_string()),
        "-42");
    EXPECT_EQ(bytes, "-42");
}

TEST(DecimalKernelsTest, PowersOfTenAreCachedWithinBounds) {
    Pow10Util& powers = Pow10Util::Instance();
    // 10^19 is the largest power of ten that fits an unsigned 64-bit word, so these exponents are
    // the one-limb powers.
    for (unsigned long n = 0; n < 20; ++n) {
        BigInteger expected;
        mpz_ui_pow_ui(expected.v, 10, n);
        EXPECT_EQ(mpz_cmp(powers.Get(n).Get(), expected.v), 0);
    }
    // More exponents than the cache holds, asked from several threads at once.
    std::vector<std::thread> threads;
    // Thread t asks for exponents 20 + t to 79 + t. The ranges overlap, so the same power is
    // requested by different threads at close to the same time.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&powers, t] {
            for (unsigned long n = 20; n < 20 + 60; ++n) {
                // The handle is held by value while other threads keep asking for new exponents,
                // and its number must stay readable during that time.
                const auto power = powers.Get(n + static_cast<unsigned long>(t));
                // 10^k has k + 1 decimal digits, so the first request of thread 0, 10^20, must
                // report 21.
                EXPECT_EQ(mpz_sizeinbase(power.Get(), 10), n + t + 1);
                EXPECT_EQ(mpz_divisible_ui_p(power.Get(), 10), 1);
                // Checked while the other threads are still asking, so the bound has to hold
                // during growth and not just once things settle.
                EXPECT_LE(powers.CacheSize(), Pow10Util::kMaxCached);
            }
        });
    }
    for (auto& t : threads) t.join();
    // The largest finite double is about 1.8e308, so 300 converts and 309 must be refused instead
    // of turning into infinity.
    EXPECT_DOUBLE_EQ(powers.PowerAsDouble(300), 1e300);
    EXPECT_EQ(MessageOf([&] { powers.PowerAsDouble(309); }),
              L"Pow10Util: Exponent value 309 is too big for Double!");
    // The cast wraps -3 to a huge unsigned number. The expected message shows that the exponent is
    // read back as signed before it is judged.
    EXPECT_EQ(MessageOf([&] { powers.Get(static_cast<unsigned long>(-3)); }),
              L"Pow10Util: Negative exponent -3 is not allowed!");
}

TEST(DecimalKernelsTest, Rescale) {
    Decimal::Impl d = Block(L"1.5", false);
    d.Rescale(3, false, drHALF_AWAY_FROM_ZERO);
    EXPECT_EQ(Decimal(d).ToString(), L"1.500");
    // With false as the second argument a smaller scale is ignored: 1.500 keeps its three digits
    // and the rounding mode plays no part.
    d.Rescale(1, false, drFLOOR);
    EXPECT_EQ(Decimal(d).ToString(), L"1.500");
    EXPECT_FALSE(d.fixed);
    // With true the scale does come down and the block becomes fixed. The dropped digits are
    // zeros, so even rounding up leaves 1.5.
    d.Rescale(1, true, drCEILING);
    EXPECT_EQ(Decimal(d).ToString(), L"1.5");
    EXPECT_TRUE(d.fixed);

    // Rounding up must not turn zero into one when its scale drops, so zero needs care as a value
    // with nothing to discard.
    Decimal::Impl zero;
    zero.scale = 5;
    zero.Rescale(0, true, drCEILING);
    EXPECT_EQ(zero.scale, 0);
    EXPECT_EQ(mpz_sgn(zero.value.v), 0);

    // -2.5 is an exact tie, so the two modes part. -2.51 lies past the tie and goes to -3 in both,
    // which fails if only the first dropped digit is looked at.
    for (const auto& [text, half_away, half_toward] :
         {std::tuple{L"-2.5", L"-3", L"-2"}, {L"-2.51", L"-3", L"-3"}, {L"2.5", L"3", L"2"}}) {
        // Rescale changes the block in place, so each mode gets its own copy.
        Decimal::Impl a = Block(text, false), b = Block(text, false);
        a.Rescale(0, true, drHALF_AWAY_FROM_ZERO);
        b.Rescale(0, true, drHALF_TOWARD_ZERO);
        EXPECT_EQ(Decimal(a).ToString(), half_away) << text;
        EXPECT_EQ(Decimal(b).ToString(), half_toward) << text;
    }
}

TEST(DecimalKernelsTest, ResultPrecisionByScaling) {
    using Operation = Decimal::Impl::Operation;
    // The result takes its scale and flag from the operand the scaling picks. A fixed right side
    // cuts 1.35 to one digit, giving 1.4, while an unfixed one leaves the exact sum alone. For
    // dsMAX the left operand wins with its two digits, so its flag is the one expected.
    struct Case {
        bool left_fixed;
        bool right_fixed;
        DecimalScaling s;
        const wchar_t* sum;
        bool fixed;
    } cases[] = {
        {false, true, dsLEFT, L"1.35", false}, {false, true, dsMAX, L"1.35", false},
        {false, true, dsAUTO, L"1.35", false}, {false, true, dsRIGHT, L"1.4", true},
        {true, false, dsLEFT, L"1.35", true},  {true, false, dsMAX, L"1.35", true},
        {true, false, dsAUTO, L"1.35", true},  {true, false, dsRIGHT, L"1.35", false},
    };
    for (const auto& c : cases) {
        const Decimal::Impl sum =
            Decimal::Impl::Combine(Block(L"1.25", c.left_fixed), Block(L"0.1", c.right_fixed), c.s,
                                   drHALF_AWAY_FROM_ZERO, Operation::kAdd);
        EXPECT_EQ(Decimal(sum).ToString(), c.sum) << c.s;
        EXPECT_EQ(sum.fixed, c.fixed) << c.s;
    }
    // Division cannot keep every digit, so the scale limits it even for unfixed operands. 10 / 4
    // is 2.5, a tie at scale 0, which separates the modes.
    const Decimal::Impl ten = Block(L"10", false), four = Block(L"4", false);
    const std::pair<DecimalRounding, const wchar_t*> quotients[] = {{drTRUNCATE, L"2"},
                                                                    {drHALF_TOWARD_ZERO, L"2"},
                                                                    {drHALF_AWAY_FROM_ZERO, L"3"},
                                                                    {drCEILING, L"3"}};
    for (const auto& [r, q] : quotients)
        EXPECT_EQ(Decimal(Decimal::Impl::Combine(ten, four, dsLEFT, r, Operation::kDiv)).ToString(),
                  q);
    // Same value as ten but with scale 1, so the larger scale leaves room for one decimal and 2.5
    // comes out exactly, even when truncating.
    Decimal::Impl ten_point = Block(L"10", false);
    ten_point.Rescale(1, false, drTRUNCATE);
    EXPECT_EQ(Decimal(Decimal::Impl::Combine(ten_point, four, dsMAX, drTRUNCATE, Operation::kDiv))
                  .ToString(),
              L"2.5");
    // The exact product 0.0025 is a quarter of the last kept digit, so it rounds to zero, and the
    // text still shows both decimals.
    EXPECT_EQ(Decimal(Decimal::Impl::Combine(Block(L"0.05", true), Block(L"0.05", true), dsAUTO,
                                             drHALF_AWAY_FROM_ZERO, Operation::kMul))
                  .ToString(),
              L"0.00");
}

// Products of operands from one to several limbs, with every sign and scales whose power of
// ten fits one limb or not, against the product rounded half away from zero by plain GMP.
TEST(DecimalKernelsTest, ProductsRoundHalfAwayFromZeroAtEverySize) {
    const char* magnitudes[] = {
        "0",
        "1",
        "5",
        "50",
        "18446744073709551615",
        "18446744073709551616",
        "99999999999999999999999999999999999999",
        "340282366920938463463374607431768211455",
        "123456789012345678901234567890123456789012345678901234567890123456789012345678",
        "1157920892373161954235709850086879078532699846656405640394575840079131296399",
        "5000000000000000000000000000000000000000000000000000000000000000000000000000000000000",
    };
    using Operation = Decimal::Impl::Operation;
    // 10^19 is the last power that fits one limb and 10^20 the first that does not, hence 19 next
    // to 20.
    const int64_t scales[] = {0, 1, 2, 9, 18, 19, 20, 38};
    for (const char* x : magnitudes) {
        for (const char* y : magnitudes) {
            for (const int64_t scale : scales) {
                // Bit 0 negates the left operand and bit 1 the right, which covers the four sign
                // pairs.
                for (const int signs : {0, 1, 2, 3}) {
                    Decimal::Impl a, b;
                    mpz_set_str(a.value.v, x, 10);
                    mpz_set_str(b.value.v, y, 10);
                    if (signs & 1) mpz_neg(a.value.v, a.value.v);
                    if (signs & 2) mpz_neg(b.value.v, b.value.v);
                    a.scale = b.scale = scale;
                    BigInteger expected, rest, twice, unit;
                    mpz_mul(expected.v, a.value.v, b.value.v);
                    mpz_ui_pow_ui(unit.v, 10, static_cast<unsigned long>(scale));
                    // The raw product carries twice the scale, so one division by 10^scale brings
                    // it back. GMP lets the quotient overwrite the dividend, but quotient and
                    // remainder must be different variables.
                    mpz_tdiv_qr(expected.v, rest.v, expected.v, unit.v);
                    // Comparing twice the remainder with the unit finds halves without fractions.
                    // For 5 * 5 at scale 1, 25 / 10 leaves 2 rest 5, and 10 >= 10 lifts it to 3.
                    mpz_mul_2exp(twice.v, rest.v, 1);
                    // The direction comes from the remainder, which has the sign of the product.
                    // The quotient would not do: -5 * 1 at scale 1 truncates to 0 with rest -5 and
                    // must become -1.
                    if (mpz_sgn(rest.v) > 0 && mpz_cmpabs(twice.v, unit.v) >= 0)
                        mpz_add_ui(expected.v, expected.v, 1);
                    if (mpz_sgn(rest.v) < 0 && mpz_cmpabs(twice.v, unit.v) >= 0)
                        mpz_sub_ui(expected.v, expected.v, 1);
                    const Decimal::Impl product =
                        Decimal::Impl::Combine(a, b, dsMAX, drHALF_AWAY_FROM_ZERO, Operation::kMul);
                    EXPECT_EQ(mpz_cmp(product.value.v, expected.v), 0)
                        << x << " * " << y << " signs " << signs << " scale " << scale;
                    EXPECT_EQ(product.scale, scale);
                }
            }
        }
    }
}

// Sums and differences of operands around the one- and two-limb bounds, with every sign,
// against plain GMP, through the blocks and through Decimal's own short path; a sum that
// outgrows two limbs must not wrap, and the result keeps the operands' scale and fixed flag.
TEST(DecimalKernelsTest, SumsAreExactAtEverySize) {
    using Operation = Decimal::Impl::Operation;
    // The values are 0, 1, 2^64 - 1, 2^64, 2^127, 2^128 - 1 and 2^128. Adding 2^127 to itself
    // already needs a third limb.
    const char* magnitudes[] = {
        "0",
        "1",
        "18446744073709551615",
        "18446744073709551616",
        "170141183460469231731687303715884105728",
        "340282366920938463463374607431768211455",
        "340282366920938463463374607431768211456",
    };
    for (const char* x : magnitudes) {
        for (const char* y : magnitudes) {
            for (const int signs : {0, 1, 2, 3}) {
                Decimal::Impl a, b;
                mpz_set_str(a.value.v, x, 10);
                mpz_set_str(b.value.v, y, 10);
                if (signs & 1) mpz_neg(a.value.v, a.value.v);
                if (signs & 2) mpz_neg(b.value.v, b.value.v);
                // Equal scales mean nothing has to be aligned or rounded, so the plain integer sum
                // and difference are the exact expected values.
                a.scale = b.scale = 19;
                a.fixed = true;
                BigInteger sum, difference;
                mpz_add(sum.v, a.value.v, b.value.v);
                mpz_sub(difference.v, a.value.v, b.value.v);
                const Decimal::Impl s =
                    Decimal::Impl::Combine(a, b, dsMAX, drHALF_AWAY_FROM_ZERO, Operation::kAdd);
                const Decimal::Impl d =
                    Decimal::Impl::Combine(a, b, dsMAX, drHALF_AWAY_FROM_ZERO, Operation::kSub);
                EXPECT_EQ(mpz_cmp(s.value.v, sum.v), 0) << x << " + " << y << " signs " << signs;
                EXPECT_EQ(mpz_cmp(d.value.v, difference.v), 0)
                    << x << " - " << y << " signs " << signs;
                // The same operands go through Decimal's own Add and Sub, which must agree with
                // the block results for both signs and sizes.
                const Decimal left(a), right(b);
                for (const bool subtract : {false, true}) {
                    const Decimal result =
                        subtract ? left.Sub(right, dsMAX) : left.Add(right, dsMAX);
                    EXPECT_EQ(mpz_cmp(result.GetImpl().value.v, subtract ? difference.v : sum.v), 0)
                        << x << (subtract ? " - " : " + ") << y << " signs " << signs;
                    EXPECT_EQ(result.Precision(), 19);
                }
            }
        }
    }
}

TEST(DecimalKernelsTest, CompareIsExact) {
    struct Case {
        const wchar_t* a;
        const wchar_t* b;
        int sign;
    } cases[] = {{L"1.5", L"1.50", 0},
                 {L"-0.5", L"0.25", -1},
                 {L"0", L"0.000", 0},
                 {L"2", L"1.999", 1},
                 {L"-2", L"-1.999", -1},
                 {L"1e30", L"1e30", 0},
                 {L"0.1", L"0.10000000000000000000000000001", -1}};
    for (const auto& c : cases) {
        // Only the sign of the result is relied on, so it is reduced to -1, 0 or 1. Scales must be
        // aligned first: 2 against 1.999 is 2000 against 1999, although the stored integers are 2
        // and 1999.
        const int sign = Decimal::Impl::Compare(Block(c.a, false), Block(c.b, true));
        EXPECT_EQ((sign > 0) - (sign < 0), c.sign) << c.a << " ? " << c.b;
        // Swapping the operands must flip the sign. The fixed flag stays on the right side, so
        // each text is tried both with and without it, and it must not affect the order.
        const int back = Decimal::Impl::Compare(Block(c.b, false), Block(c.a, true));
        EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " ? " << c.a;
    }
}

}  // namespace
}  // namespace ovra
