#include "rpc/json_multipart_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/files/test_temp_folder.h"
#include "base/values/rpc_file.h"
#include "rpc/json_multipart_reader.h"

namespace ovra::rpc {
namespace {

// "Запрос" in UTF-8.
const std::string kRequestHead =
    "--b\r\nContent-Disposition: form-data; "
    "name=\"\xd0\x97\xd0\xb0\xd0\xbf\xd1\x80\xd0\xbe\xd1\x81\"\r\n\r\n";

std::string PartText(const std::string& id, const std::string& bytes) {
    return "\r\n--b\r\nContent-Disposition: form-data;name=" + id +
           "\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes;
}

std::string Bytes(const IObjectReader& reader) {
    std::ostringstream out;
    reader.Read(out);
    return out.str();
}

TEST(JsonMultipartWriterTest, WritesStreamsAndFilesAsPartsThatReadBack) {
    ovra::test::TempFolder dir;
    dir.Write("data.bin", std::string("on\0disk\r\n--b--", 14));
    auto onDisk = std::make_shared<std::ifstream>((dir / "data.bin").string(), std::ios::binary);
    RpcFile file;
    file.SetStream(onDisk, 14);
    file.SetName(L"отчёт.txt");
    file.SetId(L"42");

    std::istringstream first("first\r\n--b"), second(std::string("\0\xff", 2));
    first.get();  // a source read before is still copied from its start
    std::ostringstream out;
    out << kRequestHead;
    {
        JsonMultipartObjectWriter writer(out, Encoding::UTF8);
        writer.SetBoundary("b");
        writer.BeginWriteObject();
        writer.BeginWriteObjectElem(L"a");
        writer.WriteElem(static_cast<const std::istream&>(first));
        writer.EndWriteObjectElem(L"a");
        writer.BeginWriteObjectElem(L"b");
        writer.WriteElem(static_cast<const std::istream&>(second));
        writer.EndWriteObjectElem(L"b");
        writer.BeginWriteObjectElem(L"f");
        writer.WriteElem(file);
        writer.EndWriteObjectElem(L"f");
        writer.EndWriteObject();
        writer.WriteParts();
    }
    const std::string body = out.str();
    const std::string json =
        "{\"a\":{\"href\":\"1\"},\"b\":{\"href\":\"2\"},\"f\":{\"ИмяФайла\":\"отчёт.txt\","
        "\"Ид\":\"42\",\"Данные\":{\"href\":\"3\"}}}";
    EXPECT_EQ(body, kRequestHead + json + PartText("1", "first\r\n--b") +
                        PartText("2", std::string("\0\xff", 2)) +
                        PartText("3", std::string("on\0disk\r\n--b--", 14)) + "\r\n--b--");

    // The writer copies the bytes as they are, so the caller picks a boundary that the data
    // do not hold; with one, the body reads back whole (streams, a file on disk, its names).
    std::ostringstream safe;
    safe << "--xyz" << kRequestHead.substr(3);
    {
        JsonMultipartObjectWriter writer(safe, Encoding::UTF8);
        writer.SetBoundary("xyz");
        writer.BeginWriteArray();
        writer.WriteElem(static_cast<const std::istream&>(first));
        writer.WriteElem(file);
        writer.EndWriteArray();
        writer.WriteParts();
    }
    RootJsonMultipartObjectReader reader(L"multipart/form-data; boundary=xyz", safe.str());
    reader.ApplyTo(0ul, [](const IObjectReader& item) { EXPECT_EQ(Bytes(item), "first\r\n--b"); });
    reader.ApplyTo(1ul, [](const IObjectReader& item) {
        EXPECT_EQ(item.ScalarType(), IObjectReader::File);
        RpcFile back;
        item.Read(back);
        EXPECT_EQ(back.ToBytes(), std::string("on\0disk\r\n--b--", 14));
        EXPECT_EQ(back.Name(), L"отчёт.txt");
        EXPECT_EQ(back.Id(), L"42");
        EXPECT_EQ(back.ContentType(), L"application/octet-stream");
    });
}

TEST(JsonMultipartWriterTest, EmptyPartsAndNumbering) {
    std::ostringstream out;
    JsonMultipartObjectWriter writer(out, Encoding::UTF8);
    writer.SetBoundary("b");
    writer.WriteParts();
    EXPECT_EQ(out.str(), "\r\n--b--");

    // An empty stream makes a part with no bytes and leaves the output usable; a file with
    // neither name nor id is written with "Данные" only.
    out.str("");
    std::istringstream empty;
    RpcFile file;
    writer.BeginWriteArray();
    writer.WriteElem(static_cast<const std::istream&>(empty));
    writer.WriteElem(file);
    writer.EndWriteArray();
    writer.WriteParts();
    EXPECT_TRUE(out.good());
    EXPECT_EQ(out.str(), "[{\"href\":\"1\"},{\"Данные\":{\"href\":\"2\"}}]" + PartText("1", "") +
                             PartText("2", "") + "\r\n--b--");

    // Discarding starts the ids from 1 again and drops the parts.
    writer.BeginWriteArray();
    writer.WriteElem(static_cast<const std::istream&>(empty));
    writer.DiscardBuffer();
    out.str("");
    writer.BeginWriteArray();
    writer.WriteElem(static_cast<const std::istream&>(empty));
    writer.EndWriteArray();
    writer.WriteParts();
    EXPECT_EQ(out.str(), "[{\"href\":\"1\"}]" + PartText("1", "") + "\r\n--b--");
}

TEST(JsonMultipartWriterTest, StreamPartKeepsACopy) {
    std::stringstream source("abc");
    JsonMultipartObjectWriter::StreamPart part(L"7", source);
    source.str("changed");
    std::ostringstream out;
    part.WriteToStream(out);
    part.WriteToStream(out);
    EXPECT_EQ(out.str(), "abcabc");
    EXPECT_EQ(part.GetId(), L"7");
}

}  // namespace
}  // namespace ovra::rpc
