/*
 * Checks the text that the stream operators produce and accept, on wide and narrow streams. Narrow
 * expectations are spelled as Windows-1251 bytes, so they do not depend on the encoding of the
 * source. The failure tests look at both the target array and the stream after the exception. A
 * small local type with its own text form stands in for records when the shared pointer helper is
 * tested.
 */
#include "base/text/stream_operators.h"

#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>
#include <sstream>

#include "base/text/destringify.h"
#include "base/text/encoding.h"

namespace ovra {
namespace {

TEST(StreamOperatorsTest, WideAndNarrowOutput) {
    const OptArray<long> numbers{1L, boost::none, 3L};
    std::wostringstream wide;
    wide << numbers;
    EXPECT_EQ(wide.str(), L"1,null,3");

    const OptArray<std::wstring> texts{std::wstring(L"да"), boost::none};
    std::ostringstream narrow;
    narrow << texts;
    // The text is quoted and the missing element is a bare null, which keeps it apart from a
    // string that reads "null". E4 and E0 are the two Cyrillic letters.
    EXPECT_EQ(narrow.str(), "\"\xE4\xE0\",null");  // Windows-1251

    std::ostringstream bools;
    bools << OptArray<bool>{true, false};
    EXPECT_EQ(bools.str(), "true,false");
}

TEST(StreamOperatorsTest, NarrowOutputOfUnencodableTextWritesNothing) {
    std::ostringstream narrow;
    // This Chinese character has no Windows-1251 code, so encoding fails before anything reaches
    // the stream.
    EXPECT_THROW(narrow << OptArray<std::wstring>{std::wstring(L"\u4E2D")}, EncodeException);
    EXPECT_EQ(narrow.str(), "");
}

TEST(StreamOperatorsTest, InputTakesOneWord) {
    std::istringstream narrow("  1,null,3 rest");
    // Starts with one element so that the size of 3 below shows that input replaces the old
    // contents and does not append to them.
    OptArray<long> numbers{7L};
    narrow >> numbers;
    ASSERT_EQ(numbers.size(), 3u);
    EXPECT_EQ(numbers[0], 1L);
    EXPECT_FALSE(numbers[1]);
    EXPECT_EQ(numbers[2], 3L);
    std::string rest;
    std::getline(narrow, rest);
    // The leading space is still there: extraction stops in front of the white space that ends the
    // word.
    EXPECT_EQ(rest, " rest");

    // A tab ends the word just as a space does.
    std::wistringstream wide(L"2.5,null\tnext");
    OptArray<double> doubles;
    wide >> doubles;
    ASSERT_EQ(doubles.size(), 2u);
    EXPECT_EQ(doubles[0], 2.5);

    std::istringstream cyrillic("\"\xE4\xE0\",null");
    OptArray<std::wstring> texts;
    cyrillic >> texts;
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_TRUE(texts[0] == std::wstring(L"да"));
}

TEST(StreamOperatorsTest, FailedParseKeepsTargetAndStreamState) {
    // The first element is valid and the second is not, so a partly filled result would be noticed
    // in the target.
    std::istringstream narrow("1,x,3");
    OptArray<int> numbers{5};
    EXPECT_THROW(narrow >> numbers, DeStringifyError);
    ASSERT_EQ(numbers.size(), 1u);
    EXPECT_EQ(numbers[0], 5);
    // Extracting the word succeeded, so failbit stays clear. Reaching the end of the input sets
    // eofbit, which fail() does not report.
    EXPECT_FALSE(narrow.fail());

    std::istringstream undefined_byte("\x98");  // not defined in Windows-1251
    OptArray<std::wstring> texts{std::wstring(L"keep")};
    // The byte is rejected while decoding, so the error is EncodeException and not
    // DeStringifyError.
    EXPECT_THROW(undefined_byte >> texts, EncodeException);
    EXPECT_EQ(texts.size(), 1u);
}

// A stand-in for a record type with a text form of its own.
struct Item {
    std::wstring name;
};

}  // namespace

// A specialization has to be declared in the template's own namespace, outside the unnamed one,
// and before the test below first uses it.
template <>
struct Stringify<Item> {
    static void ToString(const Allocator<wchar_t>& out, const Item& item) {
        detail::WriteText(out, StringView(L"{" + item.name + L"}"));
    }
};

namespace {

TEST(StreamOperatorsTest, SharedObjectText) {
    std::ostringstream os;
    // Calls the helper directly because the public operator accepts just Record and RecordSet
    // pointers.
    detail::WriteSharedText(os, std::shared_ptr<Item>());
    EXPECT_EQ(os.str(), "null");
    // Empties the buffer so that the next comparison sees the second output alone.
    os.str("");
    detail::WriteSharedText(os, std::make_shared<Item>(Item{L"имя"}));
    EXPECT_EQ(os.str(), "{\xE8\xEC\xFF}");
}

}  // namespace
}  // namespace ovra
