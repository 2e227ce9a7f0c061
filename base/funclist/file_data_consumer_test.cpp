/*
 * Drives the consumer served for an RpcFile parameter through sequences of events and checks the
 * file after Restore, which is where content is delivered or the error is thrown. The tests cover
 * the order of mixed chunks and blocks, sequences that must fail, the headers copied to the file,
 * and the refusal to serve a consumer for reading. They share a fixture with a ten-byte source
 * file and one file parameter.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/files/test_temp_folder.h"
#include "base/funclist/data_consumer.h"
#include "base/funclist/funclist_test_support.h"
#include "base/funclist/param_casts.h"
#include "base/http/file_chunk.h"
#include "base/http/http_headers.h"
#include "base/values/rpc_file.h"

namespace ovra {
namespace {

using funclist_test::ValueParam;

const std::wstring kNotFormed = L"IDataConsumer не сформировал файл!";

// Members are public because the case lambdas reach them through a FileDataConsumerTest&, which
// the classes derived by TEST_F could not do with protected ones.
class FileDataConsumerTest : public ::testing::Test {
public:
    // Each byte equals its own offset, so expected content can be read off a chunk: offset 3 and
    // size 4 give "3456".
    void SetUp() override { path = folder.Write("content.bin", "0123456789").string(); }

    // The consumer served for the file parameter as a result is (for writing).
    IDataConsumer& Consumer() {
        return *static_cast<IDataConsumer*>(
            detail::ExtractResultOrThrowResultTypeError(file, L"M", typeid(IDataConsumer)));
    }
    std::string Content() {
        auto bytes = file.value.Data();
        return std::string(bytes.begin(), bytes.end());
    }
    void Chunk(IDataConsumer& consumer, long offset, long size) {
        consumer.OnFileChunk(FileChunk(path, offset, size));
    }

    test::TempFolder folder;
    std::string path;
    HttpHeaders headers;
    ValueParam<RpcFile> file;
};

// The cases walk through the consumer's ways of storing content: a lone chunk kept as a range, a
// kept chunk copied out by a second chunk or by a block, a chunk appended to an existing temporary
// file, and no content at all.
TEST_F(FileDataConsumerTest, CollectsChunksAndBlocksInOrder) {
    struct Case {
        const char* what;
        std::function<void(FileDataConsumerTest&, IDataConsumer&)> events;
        std::string content;
    };
    const Case cases[] = {
        {"one chunk, read in place", [](auto& t, auto& c) { t.Chunk(c, 3, 4); }, "3456"},
        {"two chunks",
         [](auto& t, auto& c) {
             t.Chunk(c, 3, 4);
             t.Chunk(c, 8, 2);
         },
         "345689"},
        {"a chunk, then a block",
         [](auto& t, auto& c) {
             t.Chunk(c, 0, 2);
             c.OnData("xyz", 3);
         },
         "01xyz"},
        {"a block, then a chunk",
         [](auto& t, auto& c) {
             c.OnData("ab", 2);
             t.Chunk(c, 9, 1);
         },
         "ab9"},
        {"nothing", [](auto&, auto&) {}, ""},
    };
    for (const Case& c : cases) {
        // A new value keeps the previous case's content from passing for this one's.
        file.value = RpcFile();
        IDataConsumer& consumer = Consumer();
        consumer.OnBegin(headers, nullptr, L"200");
        c.events(*this, consumer);
        consumer.OnEnd();
        file.Restore();
        EXPECT_EQ(file.value.Size(), c.content.size()) << c.what;
        EXPECT_EQ(Content(), c.content) << c.what;
    }
}

TEST_F(FileDataConsumerTest, FailuresAndEventsOutOfOrderLeaveNoFile) {
    // The first three cases fail on the status alone. The others break the order: data before the
    // begin, two begins, two ends, a failure followed by an end, and data after the end. In the
    // fourth, the valid begin and end that follow must not repair the early block.
    const std::function<void(IDataConsumer&, const HttpHeaders&)> cases[] = {
        [](auto& c, auto& h) { c.OnBegin(h, nullptr, L"404"), c.OnEnd(); },
        [](auto& c, auto& h) { c.OnBegin(h, nullptr, L"500"), c.OnEnd(); },
        [](auto& c, auto& h) { c.OnBegin(h, nullptr, L""), c.OnEnd(); },
        [](auto& c, auto& h) { c.OnData("a", 1), c.OnBegin(h, nullptr, L"200"), c.OnEnd(); },
        [](auto& c, auto& h) {
            c.OnBegin(h, nullptr, L"200"), c.OnBegin(h, nullptr, L"200"), c.OnEnd();
        },
        [](auto& c, auto& h) { c.OnBegin(h, nullptr, L"200"), c.OnEnd(), c.OnEnd(); },
        [](auto& c, auto& h) { c.OnBegin(h, nullptr, L"200"), c.OnFail(), c.OnEnd(); },
        [](auto& c, auto& h) { c.OnBegin(h, nullptr, L"200"), c.OnEnd(), c.OnData("a", 1); },
    };
    int index = 0;
    for (const auto& events : cases) {
        file.value = RpcFile();
        // Known content set beforehand shows that a failed delivery leaves the file's data
        // untouched, not merely empty.
        file.value.SetData({'o', 'l', 'd'});
        events(Consumer(), headers);
        EXPECT_EQ(test::ThrownMessage([&] { file.Restore(); }), kNotFormed) << index++;
        EXPECT_EQ(Content(), "old");
    }
}

TEST_F(FileDataConsumerTest, HeadersDescribeTheFile) {
    IDataConsumer& bare = Consumer();
    // No OnEnd or Restore is needed here, since the consumer describes the file during OnBegin.
    // Only the disposition has a default of the consumer's own; the type and ETag expected are
    // those of a new RpcFile.
    bare.OnBegin(headers, nullptr, L"200");
    EXPECT_EQ(file.value.ContentDisposition(), L"inline");
    EXPECT_EQ(file.value.ContentType(), L"application/octet-stream");
    EXPECT_EQ(file.value.Etag(), L"");

    ValueParam<RpcFile> described;
    HttpHeaders full;
    // Added in lower case while the consumer asks for "Content-Disposition", so the lookup has to
    // ignore case.
    full.Add(L"content-disposition", L"attachment; filename=\"a.txt\"");
    full.Add(L"Content-Type", L"text/plain");
    full.Add(L"ETag", L"\"v1\"");
    auto& consumer = *static_cast<IDataConsumer*>(
        detail::ExtractResultOrThrowResultTypeError(described, L"M", typeid(IDataConsumer)));
    // A status other than 200 is accepted too: the consumer looks only at the first character and
    // refuses 4 and 5.
    consumer.OnBegin(full, nullptr, L"206");
    EXPECT_EQ(described.value.ContentDisposition(), L"attachment; filename=\"a.txt\"");
    EXPECT_EQ(described.value.ContentType(), L"text/plain");
    EXPECT_EQ(described.value.Etag(), L"\"v1\"");
}

TEST_F(FileDataConsumerTest, ServedOnlyForWriting) {
    // Asking for a parameter rather than a result means reading, for which TryConvert returns
    // null; that ends in the type error.
    EXPECT_EQ(test::ThrownMessage([&] {
                  detail::ExtractParameterOrThrowParameterTypeError(file, 0, typeid(IDataConsumer));
              }),
              L"Задан неверный тип параметра номер 0! Требуемый тип \"" +
                  detail::NativeTypeName(typeid(IDataConsumer)) + L"\"");
    // The converter stays attached and reports that it formed no file.
    EXPECT_EQ(test::ThrownMessage([&] { file.Restore(); }), kNotFormed);
}

}  // namespace
}  // namespace ovra
