/*
 * Checks the stream filters over in-memory streams, along with the reading of RpcFile and the
 * range check of CheckedNarrow. The filter tests look at what arrives, how the input is cut into
 * blocks, and where a block that cannot be converted stops delivery. CountingWideBuffer sits
 * beneath the encoder to record block sizes, and ReadAll drains a filter to its end.
 */
#include "base/values/encoding_stream_filter.h"

#include <gtest/gtest.h>

#include <iterator>
#include <sstream>
#include <vector>

#include "base/text/destringify.h"
#include "base/values/rpc_file.h"

namespace ovra {
namespace {

using AsciiEncoder = StrEncoderStreamFilter<Encoding::ASCII, std::wistream>;
using AsciiDecoder = StrDecoderStreamFilter<Encoding::ASCII, std::istream>;

// A wide input that remembers how many characters each block read returned.
class CountingWideBuffer : public std::wstreambuf {
public:
    // The get area points straight into text_, so that string must not change while the buffer is
    // being read.
    explicit CountingWideBuffer(std::wstring text) : text_(std::move(text)) {
        setg(text_.data(), text_.data(), text_.data() + text_.size());
    }
    std::vector<std::streamsize> blocks;

protected:
    // The filter asks for a whole block with one istream read, which arrives here, so each entry
    // stands for one block.
    std::streamsize xsgetn(wchar_t* s, std::streamsize n) override {
        const std::streamsize got = std::wstreambuf::xsgetn(s, n);
        blocks.push_back(got);
        return got;
    }

private:
    std::wstring text_;
};

std::string ReadAll(std::istream& in) {
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(EncodingStreamFilter, EmptyInputDeliversNothing) {
    std::wistringstream wide;
    AsciiEncoder bytes(wide);
    EXPECT_EQ(ReadAll(bytes), "");
    std::istringstream narrow;
    AsciiDecoder text(narrow);
    wchar_t c;
    EXPECT_FALSE(text.get(c));
}

TEST(EncodingStreamFilter, EncodesInBlocksOf4096) {
    std::wstring input;
    // 10000 characters split into 4096, 4096 and 1808. As 4096 is not a multiple of 26, a lost or
    // repeated block would shift the letters and show up.
    for (int i = 0; i < 10000; ++i) input.push_back(static_cast<wchar_t>(L'a' + i % 26));
    CountingWideBuffer buffer(input);
    std::wistream wide(&buffer);
    AsciiEncoder bytes(wide);
    const std::string out = ReadAll(bytes);
    EXPECT_EQ(out, std::string(input.begin(), input.end()));
    ASSERT_GE(buffer.blocks.size(), 3u);
    // Only the first three reads are compared, so further reads at the end of the input would not
    // matter.
    EXPECT_EQ(std::vector<std::streamsize>(buffer.blocks.begin(), buffer.blocks.begin() + 3),
              (std::vector<std::streamsize>{4096, 4096, 1808}));
}

TEST(EncodingStreamFilter, BadBlockIsNotDeliveredAndFailsTheStream) {
    std::wstring input(10000, L'x');
    // Index 4999 lies in the second block, 4096 to 8191, so the 903 good characters before it are
    // withheld too.
    input[4999] = L'Ж';
    std::wistringstream wide(input);
    AsciiEncoder bytes(wide);
    // Without badbit in the mask the stream would swallow the converter's exception and only mark
    // itself bad.
    bytes.exceptions(std::ios::badbit);
    std::string first(4096, '\0');
    bytes.read(first.data(), 4096);
    EXPECT_EQ(first, std::string(4096, 'x'));
    char more;
    EXPECT_THROW(bytes.read(&more, 1), EncodeException);
    EXPECT_TRUE(bytes.bad());
}

TEST(EncodingStreamFilter, DecodesBytesToWideText) {
    std::istringstream narrow("hello world");
    AsciiDecoder text(narrow);
    std::wstring word;
    text >> word;
    EXPECT_EQ(word, L"hello");
    text >> word;
    EXPECT_EQ(word, L"world");

    // All three bytes fall into one block, so the good letters ab are not delivered either.
    std::istringstream bad("ab\xFF");
    AsciiDecoder failing(bad);
    failing.exceptions(std::ios::badbit);
    EXPECT_THROW(failing >> word, EncodeException);
}

TEST(RpcFileStreams, WideInputBecomesBytes) {
    std::wistringstream wide(L"abc");
    RpcFile file;
    wide >> file;
    EXPECT_EQ(file.ToBytes(), "abc");
    EXPECT_EQ(file.Size(), 3u);
}

TEST(RpcFileStreams, WideInputStopsBeforeBadBlockWithoutError) {
    std::wstring input(5000, L'y');
    // Index 4500 is in the second block, so the file ends up with just the first 4096 characters
    // and the caller sees no exception.
    input[4500] = L'é';
    std::wistringstream wide(input);
    RpcFile file;
    wide >> file;
    EXPECT_EQ(file.Size(), 4096u);
    EXPECT_EQ(file.ToBytes(), std::string(4096, 'y'));
}

TEST(RpcFileStreams, DeStringifyTakesBytesAsContent) {
    // The length is passed explicitly because the zero byte would end a C string after x.
    const RpcFile file = DeStringify<RpcFile>::FromString(BinaryStringView("x\0y", 3));
    EXPECT_EQ(file.ToBytes(), std::string("x\0y", 3));
}

TEST(CheckedNarrow, SmallIntegerRanges) {
    EXPECT_EQ(detail::CheckedNarrow<short>(-32768L), -32768);
    EXPECT_EQ(detail::CheckedNarrow<short>(32767L), 32767);
    EXPECT_EQ(detail::CheckedNarrow<signed char>(-128L), -128);
    EXPECT_EQ(detail::CheckedNarrow<signed char>(127L), 127);
    // These lie one step outside the range of short on either side.
    for (long bad : {32768L, -32769L}) {
        try {
            detail::CheckedNarrow<short>(bad);
            ADD_FAILURE() << bad;
        } catch (const Exception& e) {
            EXPECT_EQ(e.ErrorMessage(), L"Выход за пределы допустимых значений!");
            EXPECT_EQ(e.ErrorCode(), -1);
        }
    }
    EXPECT_THROW(detail::CheckedNarrow<signed char>(128L), Exception);
}

}  // namespace
}  // namespace ovra
