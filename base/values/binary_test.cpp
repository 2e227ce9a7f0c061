/*
 * Checks Binary and DataToHex through their public calls: sharing and detaching of copies, lazy
 * sources, stream reading around its step sizes, wide ASCII input and hexadecimal output. A
 * counting source shows when content is really fetched, and one helper turns a value into a string
 * for comparison.
 */
#include "base/values/binary.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/text/encoding.h"
#include "base/values/rpc_file.h"

namespace ovra {
namespace {

// A source that counts how often its content is read.
class CountingSource : public Binary::IDataSource {
public:
    explicit CountingSource(std::string content) : content_(std::move(content)) {}
    unsigned long WriteTo(std::ostream& target, unsigned long count) override {
        // Counts content reads only; Size leaves it alone, so a test can tell measuring from
        // reading.
        ++reads;
        const auto n = std::min<unsigned long>(count, content_.size());
        target.write(content_.data(), static_cast<std::streamsize>(n));
        return n;
    }
    unsigned long Size() override { return content_.size(); }
    int reads = 0;

private:
    std::string content_;
};

std::string Content(const Binary& b) {
    std::vector<char> out;
    // This path leaves a source in place, so on a source-backed value each call adds one to reads.
    b.WriteTo(out);
    return std::string(out.begin(), out.end());
}

TEST(Binary, DefaultIsEmpty) {
    const Binary b;
    EXPECT_EQ(b.Size(), 0u);
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(b.DataPtr(), nullptr);
    EXPECT_EQ(b.ToString(), L"Двоичные данные, 0 байт");
    EXPECT_EQ(b, Binary(std::vector<unsigned char>{}));
    EXPECT_EQ(ToWString(b), L"Двоичные данные, 0 байт");
}

TEST(Binary, CopiesShareUntilOneChanges) {
    Binary a(std::vector<unsigned char>{1, 2, 3});
    Binary b = a;
    // The casts pick the const DataPtr; the mutable one would detach and the addresses would
    // differ.
    EXPECT_EQ(static_cast<const Binary&>(a).DataPtr(), static_cast<const Binary&>(b).DataPtr());
    b.ReadFrom("xy", 2);
    EXPECT_EQ(Content(a), std::string("\x01\x02\x03"));
    EXPECT_EQ(Content(b), "xy");
    EXPECT_NE(a, b);
    Binary c = a;
    char* writable = c.DataPtr();  // the mutable pointer detaches
    writable[0] = 9;
    EXPECT_EQ(Content(a)[0], 1);
}

TEST(Binary, SourceIsMeasuredWithoutReadingAndReadOnce) {
    auto source = std::make_shared<CountingSource>("hello");
    Binary b(source);
    EXPECT_EQ(b.Size(), 5u);
    EXPECT_EQ(source->reads, 0);
    // The copy shares its storage with b, so loading through it also serves b and the count stays
    // at 1.
    const Binary copy = b;
    ASSERT_NE(copy.DataPtr(), nullptr);
    EXPECT_EQ(std::string(copy.DataPtr(), 5), "hello");
    EXPECT_EQ(source->reads, 1);
    EXPECT_EQ(Content(b), "hello");
    EXPECT_EQ(source->reads, 1);
}

TEST(Binary, SourceWritesPartsAndStreams) {
    auto source = std::make_shared<CountingSource>("abcdef");
    const Binary b(source);
    char buffer[4] = {};
    EXPECT_EQ(b.WriteTo(buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    std::ostringstream out;
    EXPECT_EQ(b.WriteTo(out), 6u);
    EXPECT_EQ(out.str(), "abcdef");
    EXPECT_EQ(ToBinaryString(b), "abcdef");
    // Detaching a source-backed copy keeps the source: nothing is read for it.
    Binary copy = b;
    copy.ReadFrom(std::vector<char>{'z'});
    EXPECT_EQ(Content(b), "abcdef");
}

TEST(Binary, EqualityComparesContent) {
    const Binary a(std::make_shared<CountingSource>("same"));
    const Binary b(std::vector<unsigned char>{'s', 'a', 'm', 'e'});
    EXPECT_EQ(a, b);
    EXPECT_NE(a, Binary(std::vector<unsigned char>{'s', 'a', 'm'}));
    // Same size as the source's content, so this one is decided by the bytes, not by the size
    // check.
    EXPECT_NE(a, Binary(std::vector<unsigned char>{'s', 'a', 'm', 'E'}));
}

TEST(Binary, ReadsStreams) {
    std::istringstream four("abcd");
    Binary b;
    b.ReadFrom(four, 10);
    EXPECT_EQ(Content(b), "abcd");

    // Takes three reads in steps of 4096, the last giving 1808 bytes; the marker at the end shows
    // that the tail is kept.
    std::string big(10000, 'q');
    big[9999] = 'z';
    std::istringstream all(big);
    // The final short read sets failbit, which this mask would turn into an exception; ReadFrom
    // has to hold it back and still restore the mask.
    all.exceptions(std::ios::failbit);
    b.ReadFrom(all, 0);
    EXPECT_EQ(b.Size(), 10000u);
    EXPECT_EQ(Content(b), big);
    EXPECT_EQ(all.exceptions(), std::ios::failbit);  // restored

    std::istringstream bad("x");
    bad.setstate(std::ios::badbit);
    EXPECT_THROW(b.ReadFrom(bad, 0), std::ios_base::failure);
}

TEST(Binary, CountBeyondTheStreamTakesWhatIsThere) {
    // The count is not allocated up front: a stream far shorter than it gives its bytes.
    struct Case {
        std::size_t present;
        unsigned long count;
    };
    // In steps of 65536 these are: a short first step; a full step and then a short one; a full
    // step and the remaining 4464; one full step that meets the count exactly.
    const Case cases[] = {{10, 1ul << 40}, {100000, 1ul << 40}, {70000, 70000}, {70000, 65536}};
    for (const Case& c : cases) {
        std::string bytes(c.present, 'r');
        bytes.back() = 'z';
        std::istringstream in(bytes);
        Binary b;
        b.ReadFrom(in, c.count);
        EXPECT_EQ(Content(b), bytes.substr(0, c.count)) << c.present << " " << c.count;
    }
}

TEST(Binary, ReadsWideStreamAsAscii) {
    std::wistringstream wide(L"Zm9v");
    Binary b;
    wide >> b;
    EXPECT_EQ(Content(b), "Zm9v");
    std::wistringstream bad(L"abЖ");
    EXPECT_THROW(bad >> b, EncodeException);
}

TEST(Binary, TakesFileContentFromCurrentPositionAndRewinds) {
    RpcFile file;
    file.FromBytes("0123456789");
    file.Stream()->seekg(4);
    const Binary b(file);
    EXPECT_EQ(Content(b), "456789");
    EXPECT_EQ(file.Stream()->tellg(), std::streampos(0));
    EXPECT_TRUE(file.Stream()->good());
}

TEST(DataToHex, UpperCasePairs) {
    EXPECT_EQ(DataToHex(std::vector<unsigned char>{0x00, 0xAB, 0x7F}), L"00AB7F");
    EXPECT_EQ(DataToHex(std::vector<unsigned char>{}), L"");
    // A null pointer yields no text even with a nonzero length.
    EXPECT_EQ(DataToHex(nullptr, 3), L"");
}

}  // namespace
}  // namespace ovra
