/*
 * Checks the MurmurHash3 and MD5 code against fixed digests and checks its entry points against
 * each other. The same bytes go through one-shot calls, engines fed in pieces and streams, and
 * must give the same value, which is then taken through its text and binary forms. An engine
 * gathers state over Feed calls; finalizing returns the value and puts the engine back to its
 * starting state, so it can be used again. Wide text is treated differently by the two: MurmurHash
 * takes its code units as they lie in memory, MD5 takes its UTF-8 form.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "base/text/encoding.h"
#include "base/text/md5.h"
#include "base/text/murmur_hash.h"

namespace ovra {
namespace {

// 43 bytes: two 16-byte blocks and a tail of 11 for the 128-bit hash, ten words and a tail of 3
// for the 32-bit one.
const std::string kFox = "The quick brown fox jumps over the lazy dog";

TEST(MurmurHashTest, ReferenceAlgorithmsWithSeedZero) {
    // Published vectors of MurmurHash3 with seed 0.
    const MurmurHashValue fox = detail::MurmurHash3x64_128(kFox.data(), kFox.size(), 0);
    EXPECT_EQ(fox.first, 0xe34bbc7bbc071b6cull);
    EXPECT_EQ(fox.second, 0x7a433ca9c49a9347ull);
    EXPECT_EQ(detail::MurmurHash3x86_32(kFox.data(), static_cast<int32_t>(kFox.size()), 0),
              0x2e4ff723u);
    // Seed 1 here, because the 32-bit algorithm turns empty input with seed 0 into plain 0, which
    // would prove little.
    EXPECT_EQ(detail::MurmurHash3x86_32("", 0, 1), 0x514e28b7u);
}

TEST(MurmurHashTest, TextFormsWithTheLibrarySeed) {
    const struct {
        std::string bytes;
        std::wstring text;
        uint32_t hash32;
    } cases[] = {
        {"", std::wstring(32, L'0'), 0xf4bf2f05u},  // 32-bit empty input is not special
        {"a", L"d36c3c85f8509436a87c76c3216396bb", 0x00acd524u},
        {"abc", L"d4b433f91c9e4ecffbb36980ce2a0844", 0xea94a8bcu},
        {"0123456789abcdef", L"3dc5f41f59b9f8466914ccde75718f99", 0x10e4f754u},
        {"0123456789abcdefghijklmnopqrstu", L"50aa4faaea69d53d87d57dd12c2e05b5", 0x70f8e5a8u},
        {kFox, L"c53f593734919f78bfdfe96517a00565", 0xa2dcb40du},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Hash(c.bytes), c.text) << c.bytes;
        EXPECT_EQ(Hash(BinaryStringView(c.bytes)), c.text);
        EXPECT_EQ(Hash(c.bytes.data(), c.bytes.size()), c.text);
        EXPECT_EQ(Hash32(c.bytes), c.hash32) << c.bytes;
        // Starts as non-zero so that the call has to overwrite it; for empty input a value left
        // alone would otherwise look right.
        MurmurHashValue value{1, 1};
        Hash(std::vector<char>(c.bytes.begin(), c.bytes.end()), value);
        EXPECT_EQ(ToWString(value), c.text);
        // This overload takes a begin and an end pointer, not a pointer and a size.
        Hash(c.bytes.data(), c.bytes.data() + c.bytes.size(), value);
        EXPECT_EQ(HashFromStringView(c.text), value);
    }
}

TEST(MurmurHashTest, WideTextIsHashedAsUtf32CodeUnits) {
    EXPECT_EQ(Hash(std::wstring(L"abc")), L"171334de5f45efacdcd4f309b30ad054");
    // A wchar_t has 4 bytes here, so the wide text hashes 12 bytes and the narrow one 3.
    EXPECT_NE(Hash(std::wstring(L"abc")), Hash(std::string("abc")));
    EXPECT_EQ(Hash(StringView(L"привет")), L"ab543177271ab027213929e521c80485");
    EXPECT_EQ(Hash32(std::wstring(L"abc")), 0x90e0011du);
    EXPECT_EQ(Hash32(StringView(L"привет")), 0xf1562c15u);
    EXPECT_EQ(Hash(std::wstring()), std::wstring(32, L'0'));
}

TEST(MurmurHashTest, RawBytesAreLittleEndianWords) {
    unsigned char out[16];
    Hash("abc", 3, out);
    MurmurHashValue value;
    Hash("abc", 3, value);
    for (int i = 0; i < 8; ++i) {
        // Byte i holds bits 8i to 8i+7 of its word, so out[1] is bits 8 to 15 of `first`; `second`
        // fills the upper eight bytes.
        EXPECT_EQ(out[i], static_cast<unsigned char>(value.first >> (8 * i)));
        EXPECT_EQ(out[8 + i], static_cast<unsigned char>(value.second >> (8 * i)));
    }
}

TEST(MurmurHashTest, EngineMatchesOneShotAcrossSplits) {
    std::string data;
    // The products wrap modulo 256, and since 7 is odd the 100 bytes are all different, so a
    // swapped or repeated byte changes the input.
    for (int i = 0; i < 100; ++i) data.push_back(static_cast<char>(i * 7));
    MurmurHashValue expected;
    Hash(data.data(), data.size(), expected);
    // Every split point, so that tails of every length get topped up.
    for (size_t split = 0; split <= data.size(); ++split) {
        MurmurEngine engine;
        engine.Feed(BinaryStringView(data.data(), split));
        engine.Feed(BinaryStringView(data.data() + split, data.size() - split));
        EXPECT_EQ(engine.FinalizeAsValue(), expected) << split;
    }
    // Single bytes make the engine collect a block over 16 calls, six times over, and end with a
    // tail of 4.
    MurmurEngine bytewise;
    for (char c : data) bytewise.Feed(BinaryStringView(&c, 1));
    EXPECT_EQ(bytewise.FinalizeAsValue(), expected);
}

TEST(MurmurHashTest, EngineResetsAfterAValueAndIgnoresEmptyFinalize) {
    MurmurEngine engine;
    EXPECT_TRUE(engine.FinalizeAsValue().IsZero());
    engine.Feed(BinaryStringView("ab"));
    engine.Feed(BinaryStringView("c"));
    EXPECT_EQ(ToWString(engine.FinalizeAsValue()), L"d4b433f91c9e4ecffbb36980ce2a0844");
    // Zero again, as for an engine that was never fed: the finalize above has cleared its state.
    EXPECT_TRUE(engine.FinalizeAsValue().IsZero());
    engine.Feed(BinaryStringView("abc"));  // the same again after the reset
    EXPECT_EQ(ToWString(engine.FinalizeAsValue()), L"d4b433f91c9e4ecffbb36980ce2a0844");
}

TEST(MurmurHashTest, HashingStreamFeedsEveryByte) {
    const std::string big(1000, 'q');  // several put areas
    GenericHasher<MurmurEngine> hasher;
    {
        // The inner scope ends the stream before Finalize, so bytes still held in its buffer have
        // to reach the hasher by the time it is destroyed.
        HashingStream stream(hasher);
        stream << "ab" << 'c' << big;
    }
    EXPECT_EQ(hasher.Finalize(), HashFromStringView(Hash("abc" + big)));

    GenericHasher<MurmurEngine> flushed;
    HashingStream stream(flushed);
    stream << "abc";
    // The stream is still alive when the hash is taken, so flush alone must hand over the buffered
    // bytes.
    stream.flush();
    EXPECT_EQ(ToWString(flushed.Finalize()), L"d4b433f91c9e4ecffbb36980ce2a0844");
}

TEST(MurmurHashTest, ParsingTheTextForm) {
    const std::wstring upper = L"D4B433F91C9E4ECFFBB36980CE2A0844";
    const MurmurHashValue value = HashFromStringView(upper);
    // The first 16 digits of the text are `second`, the last 16 are `first`.
    EXPECT_EQ(value.second, 0xd4b433f91c9e4ecfull);
    EXPECT_EQ(value.first, 0xfbb36980ce2a0844ull);
    EXPECT_EQ(ToWString(value), L"d4b433f91c9e4ecffbb36980ce2a0844");
    EXPECT_EQ(ToBinaryString(value), "d4b433f91c9e4ecffbb36980ce2a0844");
    EXPECT_TRUE(HashFromStringView(std::wstring(32, L'0')).IsZero());

    // The first two fail on length. The third has the right length and so gets as far as the digit
    // check, whose message quotes the whole text.
    const struct {
        std::wstring text;
        std::wstring message;
    } bad[] = {
        {std::wstring(31, L'0'), L"MurmurHashValue string must be 32 symbols length"},
        {std::wstring(33, L'0'), L"MurmurHashValue string must be 32 symbols length"},
        {std::wstring(31, L'0') + L"g",
         L"Invalid symbol in MurmurHashValue string: " + std::wstring(31, L'0') + L"g"},
    };
    for (const auto& c : bad) {
        try {
            HashFromStringView(c.text);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.ErrorMessage(), c.message);
        }
    }
}

TEST(MurmurHashTest, CombineIsOrderFree) {
    MurmurHashValue a, b, c;
    Hash("a", 1, a);
    Hash("b", 1, b);
    Hash("c", 1, c);
    EXPECT_EQ(HashCombineUnordered(a, b), HashCombineUnordered(b, a));
    EXPECT_EQ(HashCombineUnordered(HashCombineUnordered(a, b), c),
              HashCombineUnordered(a, HashCombineUnordered(c, b)));
    EXPECT_EQ(HashCombineUnordered(a, MurmurHashValue{}), a);
    // The words are added separately modulo 2^64: the first wraps to 1, and 1 + 3 gives 4. A carry
    // between the words would give 5.
    EXPECT_EQ(HashCombineUnordered(MurmurHashValue{~0ull, 1}, MurmurHashValue{2, 3}),
              (MurmurHashValue{1, 4}));
}

// A byte stream over a string, for the binary form.
class StringStream : public bs::AbstractOStream, public bs::AbstractIStream {
public:
    std::string bytes;
    // Where the next Read begins. It advances only after a read that fitted, and so stays within
    // `bytes`.
    size_t position = 0;
    // The call counters let the test check that a value travels in a single Write and a single
    // Read.
    int writes = 0;
    int reads = 0;

    void Write(const char* data, unsigned long size) override {
        bytes.append(data, size);
        ++writes;
    }
    void Read(char* data, unsigned long size) override {
        // Checked before copying, because std::string::copy would just deliver fewer bytes without
        // an error.
        if (bytes.size() - position < size) throw Exception(L"short read");
        bytes.copy(data, size, position);
        position += size;
        ++reads;
    }
    // Reports nothing read; reading a MurmurHashValue goes through Read.
    unsigned long ReadUpTo(char*, unsigned long) override { return 0; }
    bool Reset() override {
        position = 0;
        return true;
    }
};

TEST(MurmurHashTest, BinaryFormIsSixteenBytes) {
    // Chosen so that in little-endian order each byte equals its position counted from 1, which
    // exposes any swap of bytes or words. None is zero, so the literal below is not cut short.
    const MurmurHashValue value{0x0807060504030201ull, 0x100f0e0d0c0b0a09ull};
    StringStream stream;
    bs::BinarySerialization<MurmurHashValue>::ImplSerialize(stream, value, true);
    EXPECT_EQ(stream.writes, 1);
    EXPECT_EQ(stream.bytes,
              std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10"));
    MurmurHashValue back;
    bs::BinarySerialization<MurmurHashValue>::ImplDeserialize(stream, back, false);
    EXPECT_EQ(stream.reads, 1);
    EXPECT_EQ(back, value);
    // The 16 bytes are used up, so the stream's exception must pass through the deserializer.
    EXPECT_THROW(bs::BinarySerialization<MurmurHashValue>::ImplDeserialize(stream, back, false),
                 Exception);
}

TEST(Md5Test, Rfc1321Vectors) {
    // The 62-byte input fits one 64-byte block, but its padding does not; the 80-byte one already
    // fills more than a block.
    const struct {
        std::string input;
        std::string digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {[] {
             std::string s;
             for (int i = 0; i < 8; ++i) s += "1234567890";
             return s;
         }(),
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(md5(c.input), c.digest) << c.input;
        char out[34];
        // A guard just past the 32 digits and the terminating NUL.
        out[33] = 'x';
        md5(c.input.data(), c.input.size(), out);
        EXPECT_EQ(std::string(out), c.digest);
        EXPECT_EQ(out[33], 'x');  // 33 bytes written, no more
        std::istringstream stream(c.input);
        EXPECT_EQ(md5(stream), std::wstring(c.digest.begin(), c.digest.end()));
    }
}

TEST(Md5Test, EngineAcrossBlockBoundariesAndReuse) {
    const std::string data(200, 'z');
    MD5Engine engine;
    // Steps of 7 do not divide 64, so pieces straddle the block boundaries. The last piece has 4
    // bytes, hence the min.
    for (size_t i = 0; i < data.size(); i += 7)
        engine.Feed(BinaryStringView(data.data() + i, std::min<size_t>(7, data.size() - i)));
    const MD5HashValue first = engine.FinalizeAsValue();
    EXPECT_EQ(ToBinaryString(first), md5(data));
    engine.Feed(BinaryStringView(data));
    EXPECT_EQ(engine.FinalizeAsValue(), first);
    // Nothing was fed since the last finalize, so this is the digest of empty input.
    EXPECT_EQ(ToBinaryString(engine.FinalizeAsValue()), "d41d8cd98f00b204e9800998ecf8427e");

    // The raw form is 16 bytes without a terminator; the checks compare the first and last byte of
    // the digest of `abc`.
    char raw[16];
    md5(raw, "abc", 3);
    EXPECT_EQ(static_cast<unsigned char>(raw[0]), 0x90);
    EXPECT_EQ(static_cast<unsigned char>(raw[15]), 0x72);
}

TEST(Md5Test, TextIsHashedAsUtf8) {
    const std::wstring text = L"привет";
    const std::string utf8 = "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";
    std::wstring wide;
    const StringView wide_view = md5(StlContainerAllocator<std::wstring>(wide), StringView(text));
    const std::string expected = md5(utf8);
    EXPECT_EQ(wide, std::wstring(expected.begin(), expected.end()));
    EXPECT_EQ(wide_view.size(), 32u);
    std::string narrow = "prefix:";
    const BinaryStringView narrow_view =
        md5(StlContainerAllocator<std::string>(narrow), StringView(text));
    // The digest is appended to what the string held, while the returned view covers just the 32
    // new digits.
    EXPECT_EQ(narrow, "prefix:" + expected);
    EXPECT_EQ(narrow_view.to_string(), expected);
    std::string from_bytes;
    md5(StlContainerAllocator<std::string>(from_bytes), BinaryStringView(utf8));
    EXPECT_EQ(from_bytes, expected);
    std::wstring wide_from_bytes;
    md5(StlContainerAllocator<std::wstring>(wide_from_bytes), BinaryStringView(utf8));
    EXPECT_EQ(wide_from_bytes, wide);

    std::wstring untouched = L"keep";
    // A lone surrogate has no UTF-8 form, so the conversion fails, and the target must keep its
    // text.
    const wchar_t surrogate[] = {0xD800, 0};
    EXPECT_THROW(md5(StlContainerAllocator<std::wstring>(untouched), StringView(surrogate)),
                 EncodeException);
    EXPECT_EQ(untouched, L"keep");
}

TEST(Md5Test, FailedStreamGivesTheEmptyDigest) {
    std::istringstream stream("abc");
    // With failbit set beforehand the stream yields no characters, so `abc` does not enter the
    // digest. The result equals that of an empty stream; a caller who must tell the two apart has
    // to look at the stream state.
    stream.setstate(std::ios::failbit);
    EXPECT_EQ(md5(stream), L"d41d8cd98f00b204e9800998ecf8427e");
}

}  // namespace
}  // namespace ovra
