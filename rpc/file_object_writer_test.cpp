/*
 * Tests the choice between a raw file and a forwarded result, and the way a kept file is read out.
 * The tests put a FileObjectWriter before a JSON writer and look at both sides: what the inner
 * writer produced and what the outer one reports. The last test closes the circle by building
 * response headers from the writer's getters and parsing them with FileParseResponse, so writer
 * and reader must agree on sizes and ranges.
 */
#include "rpc/file_object_writer.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/http/http_headers.h"
#include "rpc/file_object_reader.h"
#include "rpc/json_object_writer.h"
#include "rpc/test_support.h"

namespace ovra::rpc {
namespace {

// What a server sends for the writer's result: the body read with ReadFile in small steps.
std::string Body(FileObjectWriter& writer) {
    // Rewinding here lets the same writer be read out more than once.
    writer.InitRead();
    std::string body;
    // Smaller than the data on purpose, so the loop needs several calls: "56789" comes as 3 bytes,
    // then 2, then the 0 that ends it.
    char buffer[3];
    while (const int64_t n = writer.ReadFile(buffer, sizeof buffer)) body.append(buffer, n);
    return body;
}

TEST(FileObjectWriterTest, OnlyAFirstFileBecomesTheResponse) {
    RpcFile file;
    file.FromBytes("abc");
    // A forwarded file appears as an object with its bytes in Base64, "abc" being "YWJj". An empty
    // forwarded text with json false means the file was kept and nothing reached the inner writer.
    // Writing nothing at all still counts as a JSON response.
    const struct {
        const char* name;
        std::function<void(IObjectWriter&)> write;
        bool json;
        std::wstring forwarded;
    } cases[] = {
        {"integer then file",
         [&](IObjectWriter& w) {
             w.WriteElem(1L);
             w.WriteElem(file);
         },
         true, L"1,{\"Данные\":\"YWJj\"}"},
        {"file then object",
         [&](IObjectWriter& w) {
             w.WriteElem(file);
             // These calls come after the kept file and must leave no trace, not even a pair of
             // braces.
             w.BeginWriteObject();
             w.EndWriteObject();
             w.WriteElem(2L);
         },
         false, L""},
        {"file in an array",
         [&](IObjectWriter& w) {
             w.BeginWriteArray();
             w.WriteElem(file);
             w.EndWriteArray();
         },
         true, L"[{\"Данные\":\"YWJj\"}]"},
        {"two files", [&](IObjectWriter& w) { w.WriteElem(file), w.WriteElem(file); }, false, L""},
        {"nothing", [](IObjectWriter&) {}, true, L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool json = false;
        const std::wstring forwarded = test::WriteJson([&](IObjectWriter& inner) {
            FileObjectWriter writer(inner);
            c.write(writer);
            // Asked inside the callback, because the writer is gone when it returns.
            json = writer.JsonResponse();
        });
        EXPECT_EQ(json, c.json);
        EXPECT_EQ(forwarded, c.forwarded);
    }
}

TEST(FileObjectWriterTest, WithoutAFile) {
    const std::wstring text = test::WriteJson([](IObjectWriter& inner) {
        FileObjectWriter writer(inner);
        EXPECT_EQ(writer.FileName(), L"");
        EXPECT_EQ(writer.FileSize(), 0u);
        EXPECT_EQ(writer.ResourceSize(), 0u);
        EXPECT_EQ(writer.FileContentDisposition(), L"attachment");
        EXPECT_EQ(writer.FileContentType(), L"application/json; charset=utf-8");
        EXPECT_TRUE(writer.Ranges().empty());
        EXPECT_EQ(writer.Etag(), L"");
        char byte;
        // Both calls must cope with having no stream: rewinding does nothing and reading returns
        // 0.
        writer.InitRead();
        EXPECT_EQ(writer.ReadFile(&byte, 1), 0);
        EXPECT_EQ(writer.ProtocolVersion(), 1);
        writer.SetProtocolVersion(9);
        EXPECT_EQ(writer.ProtocolVersion(), 9);
        // The queries above are not writes, so this is still the first one, and the inner writer's
        // text is just "null".
        writer.WriteNullElem();
    });
    EXPECT_EQ(text, L"null");
}

TEST(FileObjectWriterTest, RawFileOutAndBackWithRanges) {
    // The resource is 20 bytes; the response carries bytes 5-9 of it.
    auto part = std::make_shared<std::stringstream>("56789");
    RpcFile file;
    file.SetName(L"data.bin");
    file.SetContentType(L"application/x-test");
    file.SetEtag(L"\"v1\"");
    // The stream holds only the part, so its size is 9 - 5 + 1 = 5, while 20 is the length of the
    // whole resource.
    file.SetStream(part, 5, 20, {{5, 9}});

    // The JSON writer needs a target, but the file is kept and nothing is written to it.
    std::wstring unused;
    StlContainerAllocator<std::wstring> out(unused);
    AllocatorJsonObjectWriter json(out);
    FileObjectWriter writer(json);
    writer.WriteElem(file);
    ASSERT_FALSE(writer.JsonResponse());
    EXPECT_EQ(writer.FileContentType(), L"application/x-test");
    EXPECT_EQ(writer.FileSize(), 5u);
    EXPECT_EQ(writer.ResourceSize(), 20u);
    EXPECT_EQ(writer.Ranges(), (std::vector<RpcFile::Range>{{5, 9}}));
    EXPECT_EQ(writer.Etag(), L"\"v1\"");
    EXPECT_EQ(writer.FileName(), L"data.bin");
    const std::string body = Body(writer);
    EXPECT_EQ(body, "56789");
    char byte;
    EXPECT_EQ(writer.ReadFile(&byte, 1), 0);  // at the end until rewound
    // Body rewinds first, so the bytes come again in full after the end was reached.
    EXPECT_EQ(Body(writer), "56789");

    HttpHeaders headers;
    headers.Add(L"Content-Type", writer.FileContentType());
    headers.Add(L"Content-Disposition", L"attachment; filename=\"" + writer.FileName() + L"\"");
    // The range must agree with the length sent below, 5 bytes for positions 5 to 9, or parsing
    // throws.
    headers.Add(L"Content-Range", L"bytes 5-9/" + std::to_wstring(writer.ResourceSize()));
    headers.Add(L"Content-Length", std::to_wstring(writer.FileSize()));
    headers.Add(L"ETag", writer.Etag());
    std::unique_ptr<IObjectReader> reader(
        FileParseResponse(headers, std::make_shared<std::istringstream>(body)));
    RpcFile back;
    reader->Read(back);
    EXPECT_EQ(back.ToBytes(), "56789");
    EXPECT_EQ(back.Name(), L"data.bin");
    EXPECT_EQ(back.ContentType(), L"application/x-test");
    EXPECT_EQ(back.Etag(), L"\"v1\"");
    EXPECT_EQ(back.Size(), 5u);
    EXPECT_EQ(back.ResourceSize(), 20u);
    EXPECT_EQ(back.Ranges(), file.Ranges());
}

}  // namespace
}  // namespace ovra::rpc
