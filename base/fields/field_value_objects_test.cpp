// Binary data and BLOB descriptions as field values, and the byte operations of fields.
#include <gtest/gtest.h>

#include <sstream>

#include "base/fields/field.h"
#include "base/fields/field_exceptions.h"
#include "base/fields/fields_test_support.h"

namespace ovra {
namespace {

using fields_test::ThrownMessage;
using BinaryValue = FieldValue<Binary>;
using BlobValue = FieldValue<BlobInfo>;

// Exercises values that hold raw bytes or a description of a BLOB, first as FieldValue objects and
// then through the byte operations of Field. The two helpers build contents that can be compared,
// and the tests check what each way of reading takes from its source: the whole stream, a given
// number of bytes, or nothing. Several steps reuse the same value or stream, so their order
// counts. Since this helper measures its text with strlen, data with an inner zero byte is passed
// with an explicit length instead.
Binary BytesOf(const char* text) {
    Binary binary;
    binary.ReadFrom(text, std::strlen(text));
    return binary;
}

// Only the note and the size vary between the tests; boost::none stands for a description without
// a size.
BlobInfo Described(const wchar_t* note, boost::optional<long> size) {
    return BlobInfo{L"имя", L"вид", size, L"место", note};
}

TEST(ObjectFieldValueTest, BinaryRefusesTextAndReadsTheWholeStream) {
    BinaryValue value(BytesOf("abc"), false, false);
    // "null" is refused like any other text, because the binary body of FromString replaces the
    // common one, null check included.
    for (const wchar_t* text : {L"null", L"abc"}) {
        EXPECT_EQ(ThrownMessage([&] { value.FromString(StringView(text)); }),
                  L"Метод FieldValue<Binary>::FromString запрещен.");
    }
    std::ostringstream out;
    EXPECT_EQ(value.WriteTo(out), 3);
    EXPECT_EQ(out.str(), "abc");

    // The space and the line feed must survive. All five bytes are taken, where a formatted >>
    // into a string would stop after "x".
    std::istringstream in("x y\nz");
    value.ReadFrom(in);
    EXPECT_TRUE(value.Value() == BytesOf("x y\nz"));

    // The last argument makes the value read-only, so the read below has to fail.
    BinaryValue readOnly(BytesOf("a"), false, true);
    std::istringstream consumed("bytes");
    EXPECT_EQ(ThrownMessage<FieldNotWritableException>([&] { readOnly.ReadFrom(consumed); }),
              L"Запрещена запись данных в поле!");
    // The stream is at its end although nothing was stored: binary data is read out in full before
    // write access is checked. A caller cannot retry with the same stream.
    EXPECT_EQ(consumed.peek(), std::char_traits<char>::eof());
    EXPECT_EQ(ThrownMessage([&] { value.IsLess(value); }),
              L"No comparison supported for this field type");
    EXPECT_TRUE(value.IsEqual(BinaryValue(BytesOf("x y\nz"), false, false)));
    EXPECT_EQ(value.Hash(), BinaryValue(BytesOf("x y\nz"), false, false).Hash());
}

TEST(ObjectFieldValueTest, BlobDescriptionsAreShownAsBlobAndEmptiedByText) {
    BlobValue value(Described(L"примечание", 7L), false, false);
    EXPECT_EQ(value.ToString(), L"BLOB");
    std::ostringstream out;
    // The four bytes are the word BLOB itself; name, size and note do not reach the stream.
    EXPECT_EQ(value.WriteTo(out), 4);
    EXPECT_EQ(out.str(), "BLOB");
    // The text is ignored and an empty description takes the place of the old one, yet the value
    // stays present. Only the null text, used further down, removes it.
    value.FromString(L"что угодно");
    EXPECT_TRUE(value.HasValue());
    EXPECT_TRUE(value.IsEqual(BlobValue(BlobInfo(), false, false)));
    value.FromString(L"null");
    EXPECT_FALSE(value.HasValue());

    std::istringstream untouched("data");
    BlobValue described(Described(L"x", 1L), false, false);
    described.ReadFrom(untouched);
    // Position 0 shows that no character was taken, although the description was replaced by an
    // empty one.
    EXPECT_EQ(untouched.tellg(), 0);
    EXPECT_TRUE(described.IsEqual(BlobValue(BlobInfo(), false, false)));
}

TEST(ObjectFieldValueTest, BlobDescriptionsCompareMemberByMember) {
    struct Case {
        const char* name;
        BlobInfo a, b;
        bool equal;
    };
    // Each row changes one member at most, so a failure points to the member concerned. An absent
    // number equals another absent one but not a present 1.
    const Case cases[] = {
        {"same", Described(L"n", 1L), Described(L"n", 1L), true},
        {"fourth text differs", Described(L"n", 1L), Described(L"m", 1L), false},
        {"number absent in one", Described(L"n", 1L), Described(L"n", boost::none), false},
        {"both numbers absent", Described(L"n", boost::none), Described(L"n", boost::none), true},
    };
    for (const auto& c : cases) {
        // Adds the row's name to a failure message, as the checks are the same for each row.
        SCOPED_TRACE(c.name);
        const BlobValue a(c.a, false, false);
        const BlobValue b(c.b, false, false);
        EXPECT_EQ(a.IsEqual(b), c.equal);
        // Hashes are compared for equal rows only; different descriptions are allowed to collide.
        if (c.equal) {
            EXPECT_EQ(a.Hash(), b.Hash());
        }
    }
}

TEST(ObjectFieldValueTest, FieldByteOperations) {
    Field binary(ftBINARY, false);
    // The length is given because the data holds a zero byte in the middle; measuring the literal
    // as a C string would stop after "a".
    binary.Set("a\0b", 3);
    EXPECT_EQ(binary.BinarySize(), 3u);
    EXPECT_EQ(std::string(binary.BinaryData(), 3), std::string("a\0b", 3));
    std::vector<unsigned char> bytes;
    binary.ToBytes(bytes);
    EXPECT_EQ(bytes.size(), 3u);
    // Set replaces the former bytes: the size goes from 3 to 2, not to 5.
    binary.Set(std::vector<unsigned char>{1, 2});
    EXPECT_EQ(binary.BinarySize(), 2u);
    std::istringstream in("12345");
    // Takes just the first two of the five bytes, so the field holds "12".
    binary.ReadBinary(in, 2);
    EXPECT_TRUE(binary.To<Binary>() == BytesOf("12"));

    Field text(ftSTRING, false);
    // With the largest size_t as length, the text runs to its terminating zero: six bytes become
    // six letters.
    text.Set("\xEF\xF0\xE8\xE2\xE5\xF2", std::size_t(-1));
    EXPECT_EQ(text.ToString(), L"привет");
    Field number(ftINT64, false);
    // A number field reads the bytes as text, so the characters 4 and 2 become the number 42.
    number.Set("42", 2);
    EXPECT_EQ(number.ToLong(), 42);

    EXPECT_THROW(number.BinarySize(), FieldTypeMismatchException);
    // The type fits here but the new field has no value yet, so the error is that of reading null,
    // not of a type mismatch.
    EXPECT_EQ(ThrownMessage<FieldReadNullException>([] { Field(ftBINARY, false).BinarySize(); }),
              L"Чтение значения из пустого поля!");
    // The stream still has bytes left, so it is the field's type that causes the refusal.
    EXPECT_THROW(number.ReadBinary(in, 1), FieldTypeMismatchException);

    Field blob(ftBLOB, false);
    blob.Set(Described(L"n", 3L));
    EXPECT_EQ(blob.ToString(), L"BLOB");
    // The text shows only BLOB, so the stored description is compared by its members to prove that
    // nothing was lost.
    EXPECT_TRUE(detail::BlobInfoEqual(blob.To<BlobInfo>(), Described(L"n", 3L)));
}

}  // namespace
}  // namespace ovra
