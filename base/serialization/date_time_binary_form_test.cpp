/*
 * Pins the stored bytes of a DateTime, its round trip and its refusals. Data goes through memory
 * streams both ways: the writer fills a MemoryStream, and the reader takes bytes, written or
 * hand-made, from a DataBufStream. The last test checks those streams themselves, because the
 * truncated-input case rests on a short read throwing.
 */
#include "base/serialization/date_time_binary_form.h"

#include <gtest/gtest.h>

#include <string>

#include "base/serialization/memory_stream.h"
#include "base/text/exception.h"

namespace ovra::bs {
namespace {

TEST(DateTimeBinaryFormTest, LayoutAndRoundTrip) {
    DateTime time(2024, 5, 1, 10, 15, 30);
    time.SetMicrosecond(123456);
    struct Case {
        DateTime value;
        std::string bytes;
    };
    // The numbers are little-endian: 2024 is 0x07E8, stored as E8 07, and 123456 microseconds are
    // 123456000 nanoseconds, 0x075BCA00, stored as 00 CA 5B 07. The explicit length 11 keeps the
    // string from ending at the zero byte.
    const Case cases[] = {
        {time, std::string("\xE8\x07\x05\x01\x0A\x0F\x1E\x00\xCA\x5B\x07", 11)},
    };
    for (const Case& c : cases) {
        MemoryStream out(16);
        BinarySerialization<DateTime>::ImplSerialize(out, c.value, true);
        EXPECT_EQ(out.Bytes(), c.bytes);
        DataBufStream in(c.bytes.data(), c.bytes.size(), false);
        // Starts from another time, so a read that assigned nothing would fail the comparison.
        DateTime read = DateTime::Now();
        BinarySerialization<DateTime>::ImplDeserialize(in, read, false);
        EXPECT_EQ(read, c.value);
        EXPECT_EQ(in.Remaining(), 0u);
    }
}

TEST(DateTimeBinaryFormTest, ShortOrInvalidInputLeavesTheTarget) {
    const std::string cases[] = {
        std::string("\xE8\x07\x05", 3),
        std::string("\xE8\x07\x0D\x01\x0A\x0F\x1E\x00\x00\x00\x00", 11),  // month 13
        std::string("\xE8\x07\x05\x01\x0A\x0F\x1E\xFF\xFF\xFF\xFF", 11),  // negative fraction
        // 2023-05-17 255:00:255 would carry over to 2023-05-27 15:04:15.
        std::string("\xE7\x07\x05\x11\xFF\x00\xFF\x00\x00\x00\x00", 11),
        std::string("\xE7\x07\x05\x11\x18\x00\x00\x00\x00\x00\x00", 11),  // 24:00
        std::string("\xE7\x07\x05\x11\x0A\x3C\x00\x00\x00\x00\x00", 11),  // minute 60
        std::string("\xE7\x07\x05\x11\x0A\x00\x3C\x00\x00\x00\x00", 11),  // second 60
        std::string(11, '\0'),  // what the special values are written as
    };
    // The exception types differ by case, a failed stream read or a refused component, so only the
    // throw and the untouched target are checked.
    for (const std::string& bytes : cases) {
        const DateTime before(2000, 1, 1, 0, 0, 0);
        DateTime value = before;
        DataBufStream in(bytes.data(), bytes.size(), false);
        EXPECT_ANY_THROW(BinarySerialization<DateTime>::ImplDeserialize(in, value, true));
        EXPECT_EQ(value, before);
    }
}

// The special values have no binary form: whatever is written for them fails to read
// rather than coming back as another value.
TEST(DateTimeBinaryFormTest, SpecialValuesDoNotReadBack) {
    for (const DateTime special :
         {DateTime::NotADateTime(), DateTime::PosInfinity(), DateTime::NegInfinity()}) {
        MemoryStream out(16);
        BinarySerialization<DateTime>::ImplSerialize(out, special, true);
        const std::string bytes = out.Release();
        DataBufStream in(bytes.data(), bytes.size(), false);
        DateTime read = DateTime::Now();
        EXPECT_ANY_THROW(BinarySerialization<DateTime>::ImplDeserialize(in, read, true));
    }
}

TEST(MemoryStreamTest, ShortReadsNameBothCounts) {
    MemoryStream out(4);
    out.Write("abc", 3);
    // Release hands the bytes over and leaves the stream empty.
    const std::string bytes = out.Release();
    EXPECT_TRUE(out.Bytes().empty());
    DataBufStream in(bytes.data(), bytes.size(), false);
    char buffer[8];
    try {
        in.Read(buffer, 5);
        // Reached only when the short read did not throw.
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.ErrorMessage(),
                  L"Unable to read 5 bytes from memory stream, since only 3 bytes are available");
    }
    EXPECT_EQ(in.ReadUpTo(buffer, 8), 3u);  // the failed read consumed nothing
    EXPECT_EQ(in.ReadUpTo(buffer, 8), 0u);
    // Reset goes back to the first byte, so the same three can be read again.
    EXPECT_TRUE(in.Reset());
    in.Read(buffer, 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
}

}  // namespace
}  // namespace ovra::bs
