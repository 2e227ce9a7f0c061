/*
 * Writes multipart bodies with JsonMultipartObjectWriter, compares them with exact bytes or with
 * the message of a refusal, and reads accepted ones back through RootJsonMultipartObjectReader.
 * Each body follows the same order: the test writes the head of the JSON part, sets the boundary,
 * writes one outermost container, ends it and then calls WriteParts. The refusal tests run tables
 * of cases in which near misses of the delimiter must pass and real hits must throw. The last
 * tests cover empty parts, the numbering of ids and the copy that a stream part holds.
 */
#include "rpc/json_multipart_writer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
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

// The expected bytes of one part for the boundary "b". The line break before "--b" belongs to the
// delimiter and not to the part before it, so parts are simply concatenated and an empty one still
// has all its header lines.
std::string PartText(const std::string& id, const std::string& bytes) {
    return "\r\n--b\r\nContent-Disposition: form-data;name=" + id +
           "\r\nContent-Type: application/octet-stream\r\n\r\n" + bytes;
}

// Collects a value's raw bytes, zero bytes included, for comparison with what was written.
std::string Bytes(const IObjectReader& reader) {
    std::ostringstream out;
    reader.Read(out);
    return out.str();
}

TEST(JsonMultipartWriterTest, WritesStreamsAndFilesAsPartsThatReadBack) {
    ovra::test::TempFolder dir;
    // The length is given because the text holds a zero byte, at which a plain literal would end.
    // Its "--c--" looks like a closing delimiter but matches neither boundary used here, "b" or
    // "xyz".
    dir.Write("data.bin", std::string("on\0disk\r\n--c--", 14));
    // Binary mode keeps "\r\n" and the zero byte as they are on disk, so that the size of 14
    // holds.
    auto onDisk = std::make_shared<std::ifstream>((dir / "data.bin").string(), std::ios::binary);
    RpcFile file;
    file.SetStream(onDisk, 14);
    file.SetName(L"отчёт.txt");
    file.SetId(L"42");

    // The first ends in "-b" with a single dash, one short of the delimiter; the second holds
    // bytes that are not valid UTF-8 text.
    std::istringstream first("first\r\n-b"), second(std::string("\0\xff", 2));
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
    // Streams and files draw their ids from one count, and the parts follow in the order of the
    // writes: "1" and "2" for the streams, "3" for the file.
    EXPECT_EQ(body, kRequestHead + json + PartText("1", "first\r\n-b") +
                        PartText("2", std::string("\0\xff", 2)) +
                        PartText("3", std::string("on\0disk\r\n--c--", 14)) + "\r\n--b--");

    // The body reads back whole: streams, a file on disk, its names.
    std::ostringstream again;
    // Dropping three characters removes "--b", so the same head follows another boundary.
    again << "--xyz" << kRequestHead.substr(3);
    {
        JsonMultipartObjectWriter writer(again, Encoding::UTF8);
        writer.SetBoundary("xyz");
        writer.BeginWriteArray();
        writer.WriteElem(static_cast<const std::istream&>(first));
        // The file's stream was already read to its end for the first body, so this passes only if
        // each writing starts from the beginning.
        writer.WriteElem(file);
        writer.EndWriteArray();
        writer.WriteParts();
    }
    RootJsonMultipartObjectReader reader(L"multipart/form-data; boundary=xyz", again.str());
    reader.ApplyTo(0ul, [](const IObjectReader& item) { EXPECT_EQ(Bytes(item), "first\r\n-b"); });
    reader.ApplyTo(1ul, [](const IObjectReader& item) {
        EXPECT_EQ(item.ScalarType(), IObjectReader::File);
        RpcFile back;
        item.Read(back);
        EXPECT_EQ(back.ToBytes(), std::string("on\0disk\r\n--c--", 14));
        EXPECT_EQ(back.Name(), L"отчёт.txt");
        EXPECT_EQ(back.Id(), L"42");
        // The type comes from the part's header line; the JSON object holds only the name, the id
        // and the reference.
        EXPECT_EQ(back.ContentType(), L"application/octet-stream");
    });
}

// What a body holding one value as a stream part (`asFile` false) or a file part named
// "build.sh" gives: the body, or the refusal's message.
struct Written {
    std::string body;
    // Empty when nothing was thrown, which the callers take as acceptance.
    std::wstring refusal;
};

Written WriteOnePart(const std::string& boundary, const std::string& bytes, bool asFile) {
    std::ostringstream out;
    out << "--" << boundary << kRequestHead.substr(3);
    Written written;
    // Both the writing of the value and WriteParts run inside, so a refusal from either is caught.
    written.refusal = ovra::test::ThrownMessage([&] {
        JsonMultipartObjectWriter writer(out, Encoding::UTF8);
        writer.SetBoundary(boundary);
        std::istringstream data(bytes);
        RpcFile file;
        file.FromBytes(bytes);
        file.SetName(L"build.sh");
        writer.BeginWriteArray();
        if (asFile)
            writer.WriteElem(file);
        else
            writer.WriteElem(static_cast<const std::istream&>(data));
        writer.EndWriteArray();
        writer.WriteParts();
    });
    // After a refusal this is a body cut short, fit only to be dropped.
    written.body = out.str();
    return written;
}

// The reader takes "--" and the boundary, in any case, anywhere for a delimiter: the writer
// never writes a body that the reader would cut there.
TEST(JsonMultipartWriterTest, APartHoldingTheDelimiterIsRefused) {
    // With the boundary "b" the option "--build" begins with the delimiter "--b", while the same
    // text passes under the long boundary.
    const std::string issue = "cmake -S .\r\n--build out\r\n";
    // Far into a long part.
    const std::string far = std::string(8191, 'x') + "--b" + std::string(100, 'y');
    struct Case {
        const char* name;
        std::string boundary;
        std::string bytes;
        bool refused;
    } cases[] = {
        {"a command line, boundary b", "b", issue, true},
        {"the delimiter in upper case", "b", "x--B", true},
        {"the delimiter in mixed case", "Bound", "--bOUND--", true},
        {"the delimiter where a read ends", "b", far, true},
        {"a line that only begins like it", "b", "-b --c\r\n- -b", false},
        {"the closing delimiter's dashes alone", "b", "--", false},
        {"a long random boundary", "9f86d081884c7d659a2feaa0c55ad015", issue, false},
    };
    for (const Case& c : cases) {
        for (const bool asFile : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (asFile ? ", file" : ", stream"));
            const Written written = WriteOnePart(c.boundary, c.bytes, asFile);
            if (c.refused) {
                // A file part is named by its id and file name, a stream part by its id alone.
                const std::wstring named = asFile ? L"\"1\" (файл \"build.sh\")" : L"\"1\"";
                EXPECT_EQ(written.refusal,
                          L"Данные части " + named +
                              L" multipart сообщения содержат разделитель частей \"--" +
                              std::wstring(c.boundary.begin(), c.boundary.end()) + L"\"");
                continue;
            }
            ASSERT_EQ(written.refusal, L"");
            const std::wstring type(c.boundary.begin(), c.boundary.end());
            RootJsonMultipartObjectReader reader(L"multipart/form-data; boundary=" + type,
                                                 written.body);
            reader.ApplyTo(0ul, [&](const IObjectReader& item) {
                RpcFile back;
                // A file is read back as an RpcFile, a stream as plain bytes.
                if (asFile) item.Read(back);
                EXPECT_EQ(asFile ? back.ToBytes() : Bytes(item), c.bytes);
            });
        }
    }
}

// The JSON text is a part as well: a text or a name that holds the delimiter is refused.
TEST(JsonMultipartWriterTest, ATextHoldingTheDelimiterIsRefused) {
    struct Case {
        const char* name;
        std::function<void(JsonMultipartObjectWriter&)> write;
        bool refused;
    } cases[] = {
        {"a text", [](auto& w) { w.WriteElem(StringView(L"cmake --Build out")); }, true},
        {"a member name",
         [](auto& w) {
             w.BeginWriteObject();
             // The refusal is due at this call; the calls after it only complete the object should
             // none come.
             w.BeginWriteObjectElem(L"x--b");
             w.WriteNullElem();
             w.EndWriteObjectElem(L"x--b");
             w.EndWriteObject();
         },
         true},
        {"a file name",
         [](auto& w) {
             // The file has no bytes, so only its name in the JSON text can cause the refusal.
             RpcFile file;
             file.SetName(L"--b.txt");
             w.WriteElem(file);
         },
         true},
        {"a text without it", [](auto& w) { w.WriteElem(StringView(L"-b - -b --c")); }, false},
        // Outside ASCII a character is never one of the delimiter's bytes.
        {"a dash of another kind", [](auto& w) { w.WriteElem(StringView(L"-\u2010-b \u2212-b")); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ostringstream out;
        out << kRequestHead;
        const std::wstring refusal = ovra::test::ThrownMessage([&] {
            JsonMultipartObjectWriter writer(out, Encoding::UTF8);
            writer.SetBoundary("b");
            writer.BeginWriteArray();
            c.write(writer);
            writer.EndWriteArray();
            writer.WriteParts();
        });
        if (c.refused) {
            // Only the ending common to the cases is looked for, since the message starts by
            // naming what was refused.
            EXPECT_NE(refusal.find(L"содержит разделитель частей \"--b\""), std::wstring::npos)
                << ::testing::PrintToString(refusal);
            continue;
        }
        ASSERT_EQ(refusal, L"");
        RootJsonMultipartObjectReader reader(L"multipart/form-data; boundary=b", out.str());
        // The accepted text is the single item of the array.
        EXPECT_EQ(reader.NumberOfChildItems(), 1u);
    }
}

TEST(JsonMultipartWriterTest, EmptyPartsAndNumbering) {
    std::ostringstream out;
    // One writer serves every step below, and no head is written, so the output holds nothing but
    // the writer's own bytes.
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
    // Inserting an empty stream buffer sets the fail bit on the output; left set, it would
    // silently swallow the later part and the closing delimiter.
    EXPECT_TRUE(out.good());
    EXPECT_EQ(out.str(), "[{\"href\":\"1\"},{\"Данные\":{\"href\":\"2\"}}]" + PartText("1", "") +
                             PartText("2", "") + "\r\n--b--");

    // Discarding starts the ids from 1 again and drops the parts.
    writer.BeginWriteArray();
    writer.WriteElem(static_cast<const std::istream&>(empty));
    // The parts "1" and "2" are still held after WriteParts, so the element just written got the
    // id "3". Discarding also drops the array left open, hence the single "[" expected below.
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
    // Replacing the source's text after construction shows that the part no longer depends on it.
    source.str("changed");
    std::ostringstream out;
    part.WriteToStream(out);
    // The second call gives the same bytes again, so a part can be written more than once.
    part.WriteToStream(out);
    EXPECT_EQ(out.str(), "abcabc");
    EXPECT_EQ(part.GetId(), L"7");
}

}  // namespace
}  // namespace ovra::rpc
