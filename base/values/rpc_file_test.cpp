/*
 * Exercises the file value through its public methods, from defaults and content to moves, name
 * changes and stream operators. FileOf copies bytes into a new file, StreamOf serves tests that
 * declare their own size or ranges, and CatchException hands back the raised exception so that its
 * messages can be compared. Some tests move the stream position or keep a copy, because copies
 * share one stream.
 */
#include "base/values/rpc_file.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/text/error_log.h"
#include "base/text/exception.h"

namespace ovra {
namespace {

// When nothing is thrown it records a non-fatal failure and returns an empty exception, so the
// caller's comparisons still run. An exception of an unrelated type passes through.
template <class F>
Exception CatchException(F&& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e;
    }
    ADD_FAILURE() << "no exception";
    return Exception(L"");
}

std::shared_ptr<std::istream> StreamOf(const std::string& bytes) {
    return std::make_shared<std::istringstream>(bytes);
}

// A plain pointer carries no length, so content with a NUL byte needs an explicit view instead.
RpcFile FileOf(const char* bytes) {
    RpcFile file;
    file.FromBytes(bytes);
    return file;
}

TEST(RpcFile, DefaultIsEmptyAttachment) {
    const RpcFile file;
    EXPECT_EQ(file.ContentType(), L"application/octet-stream");
    EXPECT_EQ(file.ContentDisposition(), L"attachment");
    EXPECT_EQ(file.Size(), 0u);
    EXPECT_EQ(file.ResourceSize(), 0u);
    EXPECT_TRUE(file.Ranges().empty());
    EXPECT_NE(file.Stream(), nullptr);
    EXPECT_EQ(file.ToBytes(), "");
}

TEST(RpcFile, FromBytesRoundTripsAndToBytesKeepsPosition) {
    const RpcFile file = FileOf("abc");
    EXPECT_EQ(file.Size(), 3u);
    EXPECT_EQ(file.ResourceSize(), 3u);
    EXPECT_TRUE(file.Ranges().empty());
    // A position other than zero shows both that reading starts at the beginning and that the old
    // position comes back.
    file.Stream()->seekg(1);
    EXPECT_EQ(file.ToBytes(), "abc");
    EXPECT_EQ(file.ToBytes(), "abc");
    EXPECT_EQ(file.Stream()->tellg(), std::streampos(1));

    // This size needs three read steps of at most 65536 bytes, and the distinct last byte would
    // reveal a lost tail.
    std::string big(150000, 'b');
    big.back() = 'z';
    RpcFile large;
    large.FromBytes(big);
    EXPECT_EQ(large.ToBytes(), big);
    const std::vector<unsigned char> data = large.Data();
    EXPECT_EQ(std::string(data.begin(), data.end()), big);
}

TEST(RpcFile, FromBytesReplacesContentAndKeepsAttributes) {
    RpcFile file;
    file.SetContentDisposition(L"attachment; filename=\"a.txt\"");
    file.SetName(L"b.txt");
    file.SetId(L"42");
    file.SetContentType(L"text/plain");
    file.SetEtag(L"\"7\"");
    // The declared size is 4, so the copy taken next reads "0123" although the stream holds ten
    // bytes.
    file.SetStream(StreamOf("0123456789"), 4, 10, {{2, 5}});
    const RpcFile copy = file;

    // The explicit length keeps the NUL and the byte after it.
    file.FromBytes(BinaryStringView("xy\0z", 4));

    EXPECT_EQ(file.ToBytes(), std::string("xy\0z", 4));
    EXPECT_EQ(file.Size(), 4u);
    EXPECT_EQ(file.ResourceSize(), 4u);
    EXPECT_TRUE(file.Ranges().empty());
    EXPECT_NE(file.Stream(), copy.Stream());
    EXPECT_EQ(copy.ToBytes(), "0123");
    EXPECT_EQ(file.Name(), L"b.txt");
    EXPECT_EQ(file.Id(), L"42");
    EXPECT_EQ(file.ContentType(), L"text/plain");
    EXPECT_EQ(file.ContentDisposition(), copy.ContentDisposition());
    EXPECT_EQ(file.Etag(), L"\"7\"");
}

TEST(RpcFile, GetDataLeavesStreamAfterContent) {
    RpcFile file;
    file.SetStream(StreamOf("abcdef"), 4);
    std::vector<unsigned char> data;
    file.GetData(data);
    EXPECT_EQ(std::string(data.begin(), data.end()), "abcd");
    // Unlike ToBytes, GetData leaves the position behind the content; the next read still starts
    // from zero.
    EXPECT_EQ(file.Stream()->tellg(), std::streampos(4));
    EXPECT_EQ(file.Data(), data);
}

TEST(RpcFile, ShortStreamIsReportedWithEofAndCount) {
    // A declared size far beyond the stream is not allocated before the short read shows.
    struct Case {
        std::size_t present;
        unsigned long declared;
    };
    // The stream ends within the first step, then within the second (65536 + 34464 bytes) under a
    // huge declared size, then one byte short of the declared size.
    const Case cases[] = {{3, 10}, {100000, 1ul << 40}, {70000, 70001}};
    for (const Case& c : cases) {
        RpcFile file;
        file.SetStream(StreamOf(std::string(c.present, 'a')), c.declared);
        // Both calls use the same reader, so the message names GetData even when ToBytes failed.
        for (auto read : {std::function<void()>([&] { file.Data(); }),
                          std::function<void()>([&] { file.ToBytes(); })}) {
            const Exception e = CatchException(read);
            EXPECT_EQ(e.ErrorMessage(),
                      L"RpcFile::GetData: Unable to read content of the RpcFile[size=" +
                          std::to_wstring(c.declared) + L"] from stream[eof=true, count=" +
                          std::to_wstring(c.present) + L"] into data buffer");
            EXPECT_EQ(e.ErrorUserMessage(), INTERNAL_SERVER_ERROR_MSG);
        }
    }
}

TEST(RpcFile, SetStreamChecksItsArguments) {
    RpcFile file = FileOf("xy");
    const Exception null = CatchException([&] { file.SetStream(nullptr, 1); });
    EXPECT_EQ(null.ErrorMessage(), L"Null pointer passed to RpcFile");
    // A plain Exception has no user message, whereas an internal error carries the general server
    // one.
    EXPECT_EQ(null.ErrorUserMessage(), L"");

    const Exception larger = CatchException([&] {
        file.SetStream(StreamOf("0123456789"), 10, 5, {{0, 9}});
    });
    EXPECT_EQ(larger.ErrorMessage(), L"В RpcFile передали данные большего размера чем ресурс.");
    // Both refused calls failed before changing anything, so the first content survives.
    EXPECT_EQ(file.ToBytes(), "xy");

    file.SetStream(StreamOf("0123"), 4, 100, {{10, 11}, {20, 21}});
    EXPECT_EQ(file.ResourceSize(), 100u);
    EXPECT_EQ(file.Ranges(), (std::vector<RpcFile::Range>{{10, 11}, {20, 21}}));
    // Whole content must not inherit the ranges or resource size of the partial content before it.
    file.SetStream(StreamOf("0123"), 4);
    EXPECT_EQ(file.ResourceSize(), 4u);
    EXPECT_TRUE(file.Ranges().empty());
}

TEST(RpcFile, SetDataReplacesContentOnly) {
    RpcFile file;
    file.SetName(L"a.bin");
    file.SetStream(StreamOf("0123"), 4, 100, {{10, 13}});
    file.SetData({'x', 'y'});
    EXPECT_EQ(file.ToBytes(), "xy");
    EXPECT_EQ(file.ResourceSize(), 2u);
    EXPECT_TRUE(file.Ranges().empty());
    EXPECT_EQ(file.Name(), L"a.bin");
}

TEST(RpcFile, EqualityNeedsTheSameStream) {
    const RpcFile a = FileOf("abc");
    const RpcFile copy = a;
    EXPECT_TRUE(copy.Equal(a));
    // Equal bytes in a different stream object do not make files equal.
    EXPECT_FALSE(FileOf("abc").Equal(a));
    RpcFile renamed = a;
    renamed.SetEtag(L"\"1\"");
    EXPECT_FALSE(renamed.Equal(a));
}

TEST(RpcFile, MoveLeavesSourceWithoutStream) {
    RpcFile a = FileOf("abc");
    RpcFile b = std::move(a);
    EXPECT_EQ(b.ToBytes(), "abc");
    // A moved-from shared_ptr is guaranteed to be empty, so this check is well defined.
    EXPECT_EQ(a.Stream(), nullptr);  // NOLINT(bugprone-use-after-move)
}

TEST(RpcFile, SetNameFollowsFileNameOfDisposition) {
    struct Case {
        const wchar_t* disposition;
        const wchar_t* expected;
    };
    // Without a file name the text stays as it is. With one, the form is kept: quoted stays
    // quoted, and the extended form stays percent-encoded, with the blank as %20.
    const Case cases[] = {
        {L"attachment", L"attachment"},
        {L"", L""},
        {L"attachment; filename=\"old.txt\"", L"attachment; filename=\"new name.txt\""},
        {L"form-data; name=\"f\"; filename*=UTF-8''old",
         L"form-data; name=\"f\"; filename*=UTF-8''new%20name.txt"},
    };
    for (const Case& c : cases) {
        RpcFile file;
        file.SetContentDisposition(c.disposition);
        file.SetName(L"new name.txt");
        EXPECT_EQ(file.Name(), L"new name.txt");
        EXPECT_EQ(file.ContentDisposition(), c.expected);
    }
}

TEST(RpcFile, SetNameStoresNameEvenWhenDispositionIsBroken) {
    RpcFile file;
    file.SetContentDisposition(L"bogus; filename=x");
    // The name is stored before the disposition is parsed, so the error leaves the new name beside
    // the old disposition.
    EXPECT_THROW(file.SetName(L"a"), DeStringifyError);
    EXPECT_EQ(file.Name(), L"a");
    EXPECT_EQ(file.ContentDisposition(), L"bogus; filename=x");
}

TEST(RpcFile, ToStringGivesSize) {
    RpcFile file;
    file.SetData(std::vector<unsigned char>(1024, 'a'));
    EXPECT_EQ(file.ToString(), L"Файл размером 1024 байт");
}

TEST(RpcFile, StreamOperators) {
    std::istringstream empty;
    RpcFile file = FileOf("old");
    // Input with no bytes still replaces the old content.
    empty >> file;
    EXPECT_EQ(file.Size(), 0u);
    EXPECT_EQ(file.ToBytes(), "");

    std::istringstream in("some content");
    // Skips "some ", because extraction takes what follows the current position.
    in.seekg(5);
    in >> file;
    EXPECT_EQ(file.ToBytes(), "content");

    // From position 3 of "content" the rest is "tent".
    file.Stream()->seekg(3);
    std::ostringstream out;
    out << file;
    EXPECT_EQ(out.str(), "tent");
}

}  // namespace
}  // namespace ovra
