/*
 * Checks the LEB128 forms by their exact bytes in both directions and by the errors for malformed
 * input. Encoded and Decoded run one value through a BytesStream, and the tables compare the
 * results with literal encodings. The refusal cases call ImplDeserialize directly, since they also
 * check that the target keeps its value after the throw.
 */
#include "base/serialization/leb128.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "base/fields/fields_test_support.h"
#include "base/serialization/test_bytes_stream.h"

namespace ovra::bs {
namespace {

using fields_test::ThrownMessage;
using test::BytesStream;

template <class T>
std::string Encoded(T value) {
    BytesStream out;
    BinarySerialization<LEB128<T>>::ImplSerialize(out, LEB128<T>(value), true);
    return out.bytes;
}

template <class T>
T Decoded(const std::string& bytes) {
    BytesStream in(bytes);
    // The start value matches no case, so a decoder that never writes the target fails even where
    // 0 is expected.
    LEB128<T> value(12345);
    BinarySerialization<LEB128<T>>::ImplDeserialize(in, value, true);
    EXPECT_EQ(in.position, bytes.size());
    return value;
}

TEST(LEB128, UnsignedFormsAndRoundTrips) {
    const unsigned long kMax = std::numeric_limits<unsigned long>::max();
    struct Case {
        unsigned long value;
        std::string bytes;
    };
    // Nine bytes carry 63 bits, so the two values with bit 63 set need a tenth byte. 300 is 2 *
    // 128 + 0x2C, hence 0xAC 0x02.
    const Case cases[] = {
        {0, std::string(1, '\0')},
        {127, "\x7F"},
        {128, "\x80\x01"},
        {300, "\xAC\x02"},
        {kMax, "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01"},
        {1ul << 63, std::string("\x80\x80\x80\x80\x80\x80\x80\x80\x80\x01", 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Encoded(c.value), c.bytes);
        EXPECT_EQ(Decoded<unsigned long>(c.bytes), c.value);
    }
}

TEST(LEB128, SignedFormsAndRoundTrips) {
    const long kMin = std::numeric_limits<long>::min();
    const long kMax = std::numeric_limits<long>::max();
    struct Case {
        long value;
        std::string bytes;
    };
    // Bit 0x40 of the last byte is the sign. 63 fits in one byte, but 0x40 alone reads as -64, so
    // 64 needs a 0x00 after it; likewise -65 needs 0x7F after 0xBF.
    const Case cases[] = {
        {0, std::string(1, '\0')},
        {-1, "\x7F"},
        {63, "\x3F"},
        {64, std::string("\xC0\x00", 2)},
        {-64, "\x40"},
        {-65, "\xBF\x7F"},
        {kMin, "\x80\x80\x80\x80\x80\x80\x80\x80\x80\x7F"},
        {kMax, std::string("\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00", 10)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(Encoded(c.value), c.bytes);
        EXPECT_EQ(Decoded<long>(c.bytes), c.value);
    }
}

TEST(LEB128, InputNoWriterProducesIsRefused) {
    // Ten bytes that all have the continuation bit; the byte added below is the eleventh and is
    // never read.
    const std::string eleven(10, '\x80');
    struct Case {
        std::string bytes;
        const wchar_t* message;
    };
    const Case unsignedCases[] = {
        {eleven + '\x01', L"Invalid LEB128 value: more than 10 bytes"},
        {std::string(9, '\xFF') + '\x02', L"Invalid LEB128 value: bits beyond the 64th"},
        {std::string(9, '\xFF') + '\x7F', L"Invalid LEB128 value: bits beyond the 64th"},
    };
    for (const auto& c : unsignedCases) {
        BytesStream in(c.bytes);
        LEB128<unsigned long> value(7);
        EXPECT_EQ(ThrownMessage([&] {
                      BinarySerialization<LEB128<unsigned long>>::ImplDeserialize(in, value, true);
                  }),
                  c.message);
        EXPECT_EQ(value, 7ul);
        EXPECT_LE(in.position, 10u);
    }
    // A tenth byte of 0x01 sets bit 63 without the sign bits above it, and 0x7E sets those without
    // bit 63.
    const Case signedCases[] = {
        {eleven + '\x00', L"Invalid LEB128 value: more than 10 bytes"},
        {std::string(9, '\x80') + '\x01', L"Invalid LEB128 value: bits beyond the 64th"},
        {std::string(9, '\x80') + '\x7E', L"Invalid LEB128 value: bits beyond the 64th"},
    };
    for (const auto& c : signedCases) {
        BytesStream in(c.bytes);
        LEB128<long> value(7);
        EXPECT_EQ(ThrownMessage(
                      [&] { BinarySerialization<LEB128<long>>::ImplDeserialize(in, value, true); }),
                  c.message);
        EXPECT_EQ(value, 7);
    }
}

TEST(LEB128, ShortInputLeavesTheTarget) {
    BytesStream in("\x80\x80");
    LEB128<long> value(7);
    EXPECT_THROW(BinarySerialization<LEB128<long>>::ImplDeserialize(in, value, true), Exception);
    EXPECT_EQ(value, 7);
}

}  // namespace
}  // namespace ovra::bs
