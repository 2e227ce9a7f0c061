/*
 * Checks the whole-string helpers on Russian and Latin text, on the quote edge cases and on
 * streams longer than one read block. The quote table runs each text through both the removing and
 * the adding functions, and a counting stream buffer shows how the reader splits its input.
 */
#include "base/text/string_functions.h"

#include <gtest/gtest.h>

#include <sstream>

namespace ovra {
namespace {

TEST(StringFunctionsTest, CaseConversion) {
    // Ё and ё are 0x50 apart while the other Russian letters are 0x20 apart, so one fixed offset
    // would not convert both.
    std::wstring s = L"Ёлка Tree";
    ToUpper(s);
    EXPECT_EQ(s, L"ЁЛКА TREE");
    ToLower(s);
    EXPECT_EQ(s, L"ёлка tree");
    EXPECT_EQ(ToUpperCopy(L"щука"), L"ЩУКА");
    EXPECT_EQ(ToLowerCopy(L"ЩУКА"), L"щука");
    EXPECT_EQ(ToUpper(StringView(L"abc-я")), L"ABC-Я");
    EXPECT_EQ(ToLower(StringView(L"")), L"");
}

TEST(StringFunctionsTest, Quotes) {
    // Each row holds the input, the result of RemoveQuotes and the result of EnsureQuotes.
    const struct {
        std::wstring text;
        std::wstring removed;
        std::wstring ensured;
    } cases[] = {
        {L"", L"", L"\"\""},
        {L"\"", L"\"", L"\""},  // one quote: begins and ends with one
        {L"\"\"", L"", L"\"\""},
        {L"\"abc\"", L"abc", L"\"abc\""},
        {L"abc", L"abc", L"\"abc\""},
        {L"\"abc", L"\"abc", L"\"abc\""},
        {L"abc\"", L"abc\"", L"\"abc\""},
        {L"'x'", L"'x'", L"\"'x'\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RemoveQuotes(c.text), c.removed) << c.text;
        EXPECT_EQ(EnsureQuotes(c.text), c.ensured) << c.text;
        EXPECT_EQ(EnsureQuotes(StringView(c.text)), c.ensured) << c.text;
    }
    const std::wstring quoted = L"\"inner\"";
    const StringView view = RemoveQuotes(StringView(quoted));
    EXPECT_EQ(view.data(), quoted.data() + 1);  // a view into the argument
    EXPECT_EQ(view.size(), 5u);
}

// Counts the reads the function makes and what each delivered.
class CountingBuffer : public std::stringbuf {
public:
    using std::stringbuf::stringbuf;
    std::vector<std::streamsize> reads;

protected:
    // istream::read fetches its bytes through this function, so one entry is recorded for each
    // block request that reaches the buffer.
    std::streamsize xsgetn(char* s, std::streamsize n) override {
        const std::streamsize got = std::stringbuf::xsgetn(s, n);
        reads.push_back(got);
        return got;
    }
};

TEST(StringFunctionsTest, ReadAllFromStream) {
    std::string bytes(10000, 'x');
    // A NUL at the start shows that blocks are appended by length, not as C strings.
    bytes[0] = '\0';
    bytes[9999] = 'z';
    CountingBuffer buffer(bytes);
    std::istream in(&buffer);
    std::string out = "old";
    EXPECT_EQ(&ReadAllFromStreamIntoString(in, out), &in);
    EXPECT_EQ(out, bytes);
    EXPECT_TRUE(in.good());
    // 4096 + 4096 + 1808 = 10000. The short third read leaves the stream failed, so the final
    // attempt stops before it reaches the buffer and adds no fourth entry.
    EXPECT_EQ(buffer.reads, (std::vector<std::streamsize>{4096, 4096, 1808}));

    std::istringstream empty;
    // Nothing is read, yet the text left from the previous call must go.
    ReadAllFromStreamIntoString(empty, out);
    EXPECT_EQ(out, "");
    EXPECT_TRUE(empty.good());
}

TEST(StringFunctionsTest, BitMask) {
    // Also proves that the mask can be computed at compile time.
    static_assert(b2m(0) == 1);
    EXPECT_EQ(b2m(2), 4u);
    EXPECT_EQ(b2m(31), 0x80000000u);
}

}  // namespace
}  // namespace ovra
