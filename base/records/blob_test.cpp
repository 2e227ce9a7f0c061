/*
 * Tests reading a blob through its stream, forward-only seeking, export by ranges and the printed
 * form of a blob description. An in-memory blob stands behind the streams and reports to variables
 * of the test: the size of each piece it hands out and its own deletion. Those variables are
 * declared before the stream, because the blob's destructor still writes to one of them. The
 * contents repeat the alphabet, so the byte read after a seek tells where the stream stands.
 */
#include "base/records/blob.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <sstream>

#include "base/fields/fields_test_support.h"
#include "base/records/blob_info.h"

namespace ovra {
namespace {

// A blob over bytes in memory that records the pieces it hands out and its deletion.
class MemoryBlob : public IBlob {
public:
    MemoryBlob(std::string bytes, std::vector<unsigned long>* pieces, int* deletions)
        : bytes_(std::move(bytes)), pieces_(pieces), deletions_(deletions) {}
    ~MemoryBlob() override { ++*deletions_; }

protected:
    unsigned long ImportStream(std::istream&, unsigned long) override { return 0; }
    // Continues from at_, so successive calls hand out successive pieces; near the end the piece
    // is cut to what is left.
    unsigned long ExportBuffer(char* buffer, unsigned long length) override {
        const unsigned long n = std::min<unsigned long>(length, bytes_.size() - at_);
        std::memcpy(buffer, bytes_.data() + at_, n);
        at_ += n;
        pieces_->push_back(n);
        return n;
    }
    unsigned long ExportStream(std::ostream&, unsigned long) override { return 0; }
    // Writes the range itself instead of bytes, which lets a test read the order of the calls from
    // the output.
    unsigned long ExportRange(std::ostream& out, Range range) override {
        out << range.first << '+' << range.second << ';';
        return range.second;
    }
    unsigned long ImportBytes(std::vector<unsigned char>&) override { return 0; }
    unsigned long ExportBytes(std::vector<unsigned char>&, unsigned long) override { return 0; }
    void SetNameImpl(const std::wstring&) override {}
    unsigned long SizeImpl() override { return bytes_.size(); }
    long IdImpl() override { return 0; }
    std::wstring NameImpl() override { return L""; }
    std::wstring GuidImpl() override { return L""; }
    bool IsEofImpl() override { return at_ == bytes_.size(); }
    void ResetEofImpl() override { at_ = 0; }

private:
    std::string bytes_;
    unsigned long at_ = 0;
    std::vector<unsigned long>* pieces_;
    int* deletions_;
};

// The byte at index i is 'a' + i % 26, so index 2100 holds 'u', as 2100 = 80 * 26 + 20.
std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
    return bytes;
}

// 5000 bytes need three refills, the last of 5000 - 4096 = 904. No piece of 0 is recorded at the
// end, because the buffer stops at the known size without asking the blob again. The deletion is
// counted after the block, when the stream has gone.
TEST(BlobTest, StreamReadsThroughRefillsAndOwnsTheBlob) {
    std::vector<unsigned long> pieces;
    int deletions = 0;
    const std::string bytes = Pattern(5000);
    {
        BlobIStream in(new MemoryBlob(bytes, &pieces, &deletions));
        const std::string read((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(read, bytes);
        EXPECT_EQ(pieces, (std::vector<unsigned long>{2048, 2048, 904}));
        EXPECT_EQ(in.get(), std::char_traits<char>::eof());
    }
    EXPECT_EQ(deletions, 1);
}

// The seek and the one-byte read leave the stream at 2101 of 3000. Each refusal is raised before
// any byte is skipped, so that position holds for the whole list and the order of the cases does
// not matter.
TEST(BlobTest, PositioningOnlyForward) {
    std::vector<unsigned long> pieces;
    int deletions = 0;
    BlobIStream in(new MemoryBlob(Pattern(3000), &pieces, &deletions));
    in.seekg(2100, std::ios_base::cur);
    EXPECT_EQ(in.get(), 'a' + 2100 % 26);
    // The calls go to the buffer directly, since seekg would catch the exception and set badbit
    // instead. The cases fail by their targets: 2100 and 0 lie behind 2101, as does 3000 - 1000 =
    // 2000, while 3001 and 7101 lie beyond the size. The other two are refused for the direction
    // alone.
    const std::vector<std::pair<std::function<void()>, std::wstring>> refusals = {
        {[&] { in.rdbuf()->pubseekoff(-1, std::ios_base::cur, std::ios_base::in); },
         L"Нельзя сместить буфера потока на основе BLOB-поля назад!"},
        {[&] { in.rdbuf()->pubseekoff(1, std::ios_base::beg, std::ios_base::in); },
         L"Ошибочное направление позиционирования буфера потока на основе BLOB-поля!"},
        {[&] { in.rdbuf()->pubseekoff(0, std::ios_base::beg, std::ios_base::in); },
         L"Нельзя сместить буфера потока на основе BLOB-поля назад!"},
        {[&] { in.rdbuf()->pubseekoff(-1000, std::ios_base::end, std::ios_base::in); },
         L"Нельзя сместить буфера потока на основе BLOB-поля назад!"},
        {[&] { in.rdbuf()->pubseekoff(1, std::ios_base::end, std::ios_base::in); },
         L"Ошибочная величина смещения буфера потока на основе BLOB-поля!"},
        {[&] { in.rdbuf()->pubseekoff(1, std::ios_base::cur, std::ios_base::out); },
         L"Ошибочное направление обмена данными с буфером потока на основе BLOB-поля!"},
        {[&] { in.rdbuf()->pubseekoff(5000, std::ios_base::cur, std::ios_base::in); },
         L"Ошибочная величина смещения буфера потока на основе BLOB-поля!"},
    };
    for (const auto& [action, message] : refusals)
        EXPECT_EQ(fields_test::ThrownMessage(action), message);
}

// Every case gets a new stream, since an earlier seek could not be undone. The landing point is
// checked three ways: by the seek's result, by tellg and by the next byte.
TEST(BlobTest, SeeksFromTheStartAndTheEnd) {
    using Seek = std::ios_base::seekdir;
    struct Case {
        const char* name;
        std::streamoff first;  // a cur move made before the seek, 0 for none
        std::streamoff offset;
        Seek direction;
        std::streamoff position;  // where the seek lands
    };
    const Case cases[] = {
        {"start from the start", 0, 0, std::ios_base::beg, 0},
        {"end", 0, 0, std::ios_base::end, 3000},
        {"before the end", 0, -904, std::ios_base::end, 2096},
        {"before the end after a move", 2100, -10, std::ios_base::end, 2990},
        {"end after a move", 100, 0, std::ios_base::end, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned long> pieces;
        int deletions = 0;
        BlobIStream in(new MemoryBlob(Pattern(3000), &pieces, &deletions));
        // Moves off the start first, to show that an offset from the end does not depend on the
        // current position: 3000 - 10 is 2990 after a move of 2100 too.
        if (c.first != 0) in.rdbuf()->pubseekoff(c.first, std::ios_base::cur, std::ios_base::in);
        const std::streampos landed =
            in.rdbuf()->pubseekoff(c.offset, c.direction, std::ios_base::in);
        EXPECT_EQ(static_cast<std::streamoff>(landed), c.position);
        EXPECT_EQ(static_cast<std::streamoff>(in.tellg()), c.position);
        // Position 3000 is the end, so nothing is left to read; 2096 gives 'q' (remainder 16) and
        // 2990 gives 'a' (remainder 0).
        const int expected = c.position == 3000 ? std::char_traits<char>::eof()
                                                : 'a' + static_cast<int>(c.position % 26);
        EXPECT_EQ(in.get(), expected);
    }
    // The stream's own size idiom.
    std::vector<unsigned long> pieces;
    int deletions = 0;
    BlobIStream in(new MemoryBlob(Pattern(5000), &pieces, &deletions));
    // Seeking to the end reads and discards all 5000 bytes, so this stream can give the size but
    // no longer the contents.
    in.seekg(0, std::ios_base::end);
    EXPECT_EQ(static_cast<std::streamoff>(in.tellg()), 5000);
}

TEST(BlobTest, RangesExportInOrderAndSum) {
    std::vector<unsigned long> pieces;
    int deletions = 0;
    // Lives on the stack because no stream takes it over; a stream would delete it.
    MemoryBlob blob("", &pieces, &deletions);
    std::ostringstream out;
    // The sum is 10 + 5, the values returned for the two ranges, and the text shows they were
    // exported in the given order.
    EXPECT_EQ(blob.Export(out, std::vector<IBlob::Range>{{0, 10}, {20, 5}}), 15u);
    EXPECT_EQ(out.str(), "0+10;20+5;");
    EXPECT_EQ(blob.Export(out, std::vector<IBlob::Range>{}), 0u);

    std::ostringstream text;
    text << BlobInfo{};
    EXPECT_EQ(text.str(), "BLOB");
}

}  // namespace
}  // namespace ovra
