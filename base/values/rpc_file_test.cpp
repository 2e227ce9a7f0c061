#include "base/values/rpc_file.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/text/error_log.h"
#include "base/text/exception.h"

namespace ovra {
namespace {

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
    const RpcFile file = RpcFile::FromBytes("abc");
    EXPECT_EQ(file.Size(), 3u);
    EXPECT_EQ(file.ResourceSize(), 3u);
    EXPECT_TRUE(file.Ranges().empty());
    file.Stream()->seekg(1);
    EXPECT_EQ(file.ToBytes(), "abc");
    EXPECT_EQ(file.ToBytes(), "abc");
    EXPECT_EQ(file.Stream()->tellg(), std::streampos(1));
}

TEST(RpcFile, GetDataLeavesStreamAfterContent) {
    RpcFile file;
    file.SetStream(StreamOf("abcdef"), 4);
    std::vector<unsigned char> data;
    file.GetData(data);
    EXPECT_EQ(std::string(data.begin(), data.end()), "abcd");
    EXPECT_EQ(file.Stream()->tellg(), std::streampos(4));
    EXPECT_EQ(file.Data(), data);
}

TEST(RpcFile, ShortStreamIsReportedWithEofAndCount) {
    RpcFile file;
    file.SetStream(StreamOf("abc"), 10);
    for (auto read : {std::function<void()>([&] { file.Data(); }),
                      std::function<void()>([&] { file.ToBytes(); })}) {
        const Exception e = CatchException(read);
        EXPECT_EQ(e.ErrorMessage(),
                  L"RpcFile::GetData: Unable to read content of the RpcFile[size=10] from "
                  L"stream[eof=true, count=3] into data buffer");
        EXPECT_EQ(e.ErrorUserMessage(), INTERNAL_SERVER_ERROR_MSG);
    }
}

TEST(RpcFile, SetStreamChecksItsArguments) {
    RpcFile file = RpcFile::FromBytes("xy");
    const Exception null = CatchException([&] { file.SetStream(nullptr, 1); });
    EXPECT_EQ(null.ErrorMessage(), L"Null pointer passed to RpcFile");
    EXPECT_EQ(null.ErrorUserMessage(), L"");

    const Exception larger = CatchException([&] {
        file.SetStream(StreamOf("0123456789"), 10, 5, {{0, 9}});
    });
    EXPECT_EQ(larger.ErrorMessage(), L"В RpcFile передали данные большего размера чем ресурс.");
    EXPECT_EQ(file.ToBytes(), "xy");

    file.SetStream(StreamOf("0123"), 4, 100, {{10, 11}, {20, 21}});
    EXPECT_EQ(file.ResourceSize(), 100u);
    EXPECT_EQ(file.Ranges(), (std::vector<RpcFile::Range>{{10, 11}, {20, 21}}));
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
    const RpcFile a = RpcFile::FromBytes("abc");
    const RpcFile copy = a;
    EXPECT_TRUE(copy.Equal(a));
    EXPECT_FALSE(RpcFile::FromBytes("abc").Equal(a));
    RpcFile renamed = a;
    renamed.SetEtag(L"\"1\"");
    EXPECT_FALSE(renamed.Equal(a));
}

TEST(RpcFile, MoveLeavesSourceWithoutStream) {
    RpcFile a = RpcFile::FromBytes("abc");
    RpcFile b = std::move(a);
    EXPECT_EQ(b.ToBytes(), "abc");
    EXPECT_EQ(a.Stream(), nullptr);  // NOLINT(bugprone-use-after-move)
}

TEST(RpcFile, SetNameFollowsFileNameOfDisposition) {
    struct Case {
        const wchar_t* disposition;
        const wchar_t* expected;
    };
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
    RpcFile file = RpcFile::FromBytes("old");
    empty >> file;
    EXPECT_EQ(file.Size(), 0u);
    EXPECT_EQ(file.ToBytes(), "");

    std::istringstream in("some content");
    in.seekg(5);
    in >> file;
    EXPECT_EQ(file.ToBytes(), "content");

    file.Stream()->seekg(3);
    std::ostringstream out;
    out << file;
    EXPECT_EQ(out.str(), "tent");
}

}  // namespace
}  // namespace ovra
