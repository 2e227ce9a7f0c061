/*
 * Checks the checksum against a known value, its starting value and the rule for hashing in
 * pieces.
 */
#include "base/files/adler_hash.h"

#include <gtest/gtest.h>

#include <string>

namespace ovra {
namespace {

const unsigned char* Bytes(const std::string& text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}

TEST(AdlerHashTest, KnownValuesAndTheInitialValue) {
    const std::string wikipedia = "Wikipedia";
    // The low half, 0x0398 or 920, is the initial 1 plus the byte sum 919.
    EXPECT_EQ(AdlerHash(Bytes(wikipedia), wikipedia.size()), 0x11E60398UL);
    EXPECT_EQ(AdlerHash(Bytes(wikipedia), 0), 1UL);
    // A null buffer asks for the initial value whatever the seed.
    EXPECT_EQ(AdlerHash(0x12345678UL, nullptr, 0), 1UL);
    EXPECT_EQ(AdlerHash(nullptr, 0), 1UL);
}

TEST(AdlerHashTest, PiecesSeededWithThePreviousSumGiveTheWhole) {
    std::string data;
    // The largest product, 99999 * 7919 = 791892081, still fits in an int.
    for (int i = 0; i < 100000; ++i) data += static_cast<char>(i * 7919 % 251);
    const unsigned long whole = AdlerHash(Bytes(data), data.size());
    // Splits at 0 and at the full size leave one piece empty, which must not change the sum.
    for (std::size_t split : {std::size_t{0}, std::size_t{1}, data.size() / 3, data.size()}) {
        const unsigned long first = AdlerHash(Bytes(data), split);
        EXPECT_EQ(AdlerHash(first, Bytes(data) + split, data.size() - split), whole) << split;
    }
}

}  // namespace
}  // namespace ovra
