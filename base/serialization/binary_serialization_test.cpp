/*
 * Pins the exact bytes of the serialised forms and checks that reading restores the value.
 * Expected bytes are put together with Le32 and compared with what an in-memory BytesStream
 * received; the same stream is then often read back. Hand-built inputs cover stray bytes, the
 * UTF-8 marker and counts larger than the data. The code page expectations need the UTF-8 setting
 * to be off, and it is fixed for the whole process at the first text-form write.
 */
#include "base/serialization/binary_serialization.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "base/records/column_sort_parameters.h"
#include "base/serialization/test_bytes_stream.h"
#include "base/text/encoding.h"
#include "base/text/exception.h"
#include "base/values/tri_flags.h"

namespace ovra::bs {
namespace {

using test::BytesStream;

// Spells out the byte order without calling WriteUInt32, so a mistake there cannot cancel itself
// out. Le32(12) is 0C 00 00 00.
std::string Le32(uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return s;
}

TEST(BinarySerialization, RawWideTextIsUtf32WithByteCount) {
    BytesStream stream;
    BinarySerialization<StringView>::ImplSerialize(stream, StringView(L"aЖ€"), false);
    // Four bytes of count and three characters of four bytes each.
    ASSERT_EQ(stream.bytes.size(), 16u);
    EXPECT_EQ(stream.bytes.substr(0, 4), Le32(12));
    // Offset 8 skips the count and the 'a', which leaves Ж, U+0416.
    EXPECT_EQ(stream.bytes.substr(8, 4), Le32(0x0416));
    // The old content shows that reading replaces the target instead of appending to it.
    std::wstring back = L"old";
    BinarySerialization<std::wstring>::ImplDeserialize(stream, back, false);
    EXPECT_EQ(back, L"aЖ€");
}

TEST(BinarySerialization, RawWideTextDropsOddBytes) {
    // 13 bytes are three whole characters and one stray byte, the "!".
    BytesStream stream(Le32(13) + Le32(L'x') + Le32(L'y') + Le32(L'z') + "!");
    std::wstring text;
    BinarySerialization<std::wstring>::ImplDeserialize(stream, text, false);
    EXPECT_EQ(text, L"xyz");
    // The stray byte must be consumed too, or the next value in a stream would be read from the
    // wrong place.
    EXPECT_EQ(stream.position, stream.bytes.size());
}

TEST(BinarySerialization, TextFormIsWindows1251ByDefault) {
    BytesStream stream;
    BinarySerialization<std::wstring>::ImplSerialize(stream, L"Да", true);
    // Д and а are the single bytes C4 and E0 in Windows-1251, so the count is 2.
    EXPECT_EQ(stream.bytes, Le32(2) + "\xC4\xE0");
    std::wstring back;
    BinarySerialization<std::wstring>::ImplDeserialize(stream, back, true);
    EXPECT_EQ(back, L"Да");

    BytesStream empty;
    BinarySerialization<StringView>::ImplSerialize(empty, StringView(), true);
    EXPECT_EQ(empty.bytes, Le32(0));
}

TEST(BinarySerialization, TextFormWithMarkerIsReadAsUtf8) {
    // Each letter takes two bytes in UTF-8 and the marker is the fifth. The reader goes by the
    // marker, not by the setting.
    BytesStream stream(Le32(5) + "\xD0\x94\xD0\xB0\x98");
    std::wstring text;
    BinarySerialization<std::wstring>::ImplDeserialize(stream, text, true);
    EXPECT_EQ(text, L"Да");
    // A lone marker is UTF-8 text of length zero and still has to replace the old "x".
    BytesStream onlyMarker(Le32(1) + "\x98");
    text = L"x";
    BinarySerialization<std::wstring>::ImplDeserialize(onlyMarker, text, true);
    EXPECT_EQ(text, L"");
}

TEST(BinarySerialization, TextFormRefusesWhatTheCodePageLacks) {
    BytesStream stream;
    // Windows-1251 has the euro sign but not the arrow, so encoding fails after a character that
    // fits, and still no byte may have been written.
    EXPECT_THROW(BinarySerialization<std::wstring>::ImplSerialize(stream, L"€→", true),
                 EncodeException);
    EXPECT_EQ(stream.bytes, "");
    BinarySerialization<std::wstring>::ImplSerialize(stream, L"€→", false);
    // The raw form has no code page to fit: 4 + 2 * 4 bytes.
    EXPECT_EQ(stream.bytes.size(), 12u);
}

TEST(BinarySerialization, ShortReadLeavesWideTargetUnchanged) {
    // The count promises two characters, but only three bytes follow.
    BytesStream stream(Le32(8) + "abc");
    std::wstring text = L"keep";
    EXPECT_THROW(BinarySerialization<std::wstring>::ImplDeserialize(stream, text, false),
                 Exception);
    EXPECT_EQ(text, L"keep");
}

TEST(BinarySerialization, LongByteTextUsesHeapScratch) {
    // 5000 bytes exceed the 1024-byte stack buffer yet fit in one 64 KB chunk.
    const std::string big(5000, 'b');
    BytesStream stream;
    BinarySerialization<std::string>::ImplSerialize(stream, big, false);
    std::string back = "old";
    BinarySerialization<std::string>::ImplDeserialize(stream, back, false);
    EXPECT_EQ(back, big);
}

TEST(BinarySerialization, CorruptCountsAreReadInBoundedChunks) {
    // A count from the stream is not trusted with an allocation: the bytes are asked for in
    // chunks, so a count far beyond the stream fails after the first chunk.
    const std::string content(200000, 'c');
    struct Case {
        uint32_t count;
        std::size_t present;
    };
    // The first case fails on its first chunk. The second gets 65536 bytes and fails on the next
    // chunk, with 4464 left. The third is complete and takes four reads, the last of 3392 bytes.
    const Case cases[] = {{0xFFFFFFFFu, 10}, {0x80000000u, 70000}, {200000, 200000}};
    for (const Case& c : cases) {
        const std::string input = Le32(c.count) + content.substr(0, c.present);
        BytesStream bytes(input);
        std::string text = "old";
        BytesStream wide(input);
        std::wstring wideText = L"old";
        if (c.present < c.count) {
            EXPECT_THROW(BinarySerialization<std::string>::ImplDeserialize(bytes, text, false),
                         Exception);
            EXPECT_THROW(BinarySerialization<std::wstring>::ImplDeserialize(wide, wideText, false),
                         Exception);
            EXPECT_EQ(wideText, L"old");
        } else {
            BinarySerialization<std::string>::ImplDeserialize(bytes, text, false);
            EXPECT_EQ(text, content);
            // The text form fits this content: each 'c' is one byte in Windows-1251, and the last
            // byte is not the marker.
            BinarySerialization<std::wstring>::ImplDeserialize(wide, wideText, true);
            EXPECT_EQ(wideText, std::wstring(content.size(), L'c'));
        }
        EXPECT_LE(bytes.largestRead, 64u * 1024) << c.count;
        EXPECT_LE(wide.largestRead, 64u * 1024) << c.count;
    }
}

TEST(BinarySerialization, TriFlagsAreTheirWordLittleEndian) {
    TriFlags flags;
    flags.Set(0, true);   // bits 0-1: 2
    flags.Set(4, false);  // bits 8-9: 1
    BytesStream stream;
    BinarySerialization<TriFlags>::ImplSerialize(stream, flags, true);
    // The word is 2 + (1 << 8) = 0x0102, so 02 comes first. The length 8 is given because the zero
    // bytes would otherwise end the literal early.
    EXPECT_EQ(stream.bytes, std::string("\x02\x01\0\0\0\0\0\0", 8));
    TriFlags back;
    // Written with the flag true and read with false: the flag has no effect on this form.
    BinarySerialization<TriFlags>::ImplDeserialize(stream, back, false);
    EXPECT_EQ(back, flags);
}

TEST(BinarySerialization, ColumnSortParametersAreNameThenTwoWords) {
    const dbi::ColumnSortParameters sort{L"Имя", 1, -2};
    BytesStream stream;
    BinarySerialization<dbi::ColumnSortParameters>::ImplSerialize(stream, sort, false);
    // The raw name takes 12 bytes; -2 keeps its bit pattern and becomes 0xFFFFFFFE.
    EXPECT_EQ(stream.bytes,
              Le32(12) + Le32(L'И') + Le32(L'м') + Le32(L'я') + Le32(1) + Le32(0xFFFFFFFE));
    dbi::ColumnSortParameters back;
    BinarySerialization<dbi::ColumnSortParameters>::ImplDeserialize(stream, back, false);
    EXPECT_EQ(back, sort);

    BytesStream text;
    BinarySerialization<dbi::ColumnSortParameters>::ImplSerialize(text, sort, true);
    // The flag reaches the name inside the composite: three letters now take one byte each, so
    // count and name fill the first seven bytes.
    EXPECT_EQ(text.bytes.substr(0, 7), Le32(3) + "\xC8\xEC\xFF");
    BinarySerialization<dbi::ColumnSortParameters>::ImplDeserialize(text, back, true);
    EXPECT_EQ(back, sort);
}

}  // namespace
}  // namespace ovra::bs
