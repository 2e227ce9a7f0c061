/*
 * Builds multipart bodies as byte strings, reads them through the root reader or the JSON-RPC
 * parse functions, and compares the values or the exact error texts. Part and JsonPart produce the
 * pieces, and each test adds the closing delimiter itself, which lets the malformed cases leave it
 * out or damage it. Most failures are caught while the root is constructed; a reference to an
 * absent part shows only when that value is read.
 */
#include "rpc/json_multipart_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "base/values/rpc_file.h"
#include "rpc/json_rpc_parse.h"
#include "rpc/rpc_errors.h"
#include "rpc/test_support.h"

namespace ovra::rpc {
namespace {

const wchar_t kType[] = L"multipart/form-data; boundary=b";
// "Запрос" in UTF-8.
const std::string kRequestName = "\xd0\x97\xd0\xb0\xd0\xbf\xd1\x80\xd0\xbe\xd1\x81";

// The data is followed by one line break that belongs to the next delimiter, not to the data. No
// closing delimiter is written, so parts can be joined with + and ended with "--b--".
std::string Part(const std::string& headers, const std::string& data) {
    return "--b\r\n" + headers + "\r\n\r\n" + data + "\r\n";
}

// The extra headers follow the closing quote of the name directly, so they have to begin with a
// semicolon or a line break.
std::string JsonPart(const std::string& json, const std::string& extra_headers = "") {
    return Part("Content-Disposition: form-data; name=\"" + kRequestName + "\"" + extra_headers,
                json);
}

// The root copies the body, so a temporary string may be passed. In (*Read(body))[L"a"]->Read(a)
// the root lives until the end of the full expression, long enough for the child reader.
std::unique_ptr<RootJsonMultipartObjectReader> Read(const std::string& body,
                                                    const std::wstring& type = kType) {
    return std::make_unique<RootJsonMultipartObjectReader>(StringView(type), body);
}

// Gives an empty string when nothing is thrown.
std::wstring Failure(const std::string& body) {
    return test::ThrownMessage([&] { Read(body); });
}

// Every kind of body keeps the digits of its numbers for a reading as text: the JSON part of
// a multipart body, and JSON-RPC requests in both forms.
TEST(JsonMultipartReaderTest, NumbersKeepTheirDigitsInEveryKindOfBody) {
    // 9007199254740993 is 2^53 + 1, which a double cannot hold: read through one it would become
    // 9007199254740992 and lose its ".00" too.
    const std::string json =
        "{\"method\":\"m\",\"params\":{\"sum\":12345678901234.56,\"all\":[9007199254740993.00]}}";
    // One number is reached by name and the other through ApplyTo, so both ways down the tree have
    // to pass the number texts on.
    const auto check = [](const IObjectReader& root) {
        const auto params = root[L"params"];
        std::wstring sum, first;
        (*params)[L"sum"]->ReadString(sum);
        (*params)[L"all"]->ApplyTo(0ul, [&](const IObjectReader& item) { item.ReadString(first); });
        EXPECT_EQ(sum, L"12345678901234.56");
        EXPECT_EQ(first, L"9007199254740993.00");
    };
    const std::string body = JsonPart(json) + "--b--";
    check(*Read(body));
    std::wstring method;
    // The same body goes through the request parser, which must choose the multipart form from the
    // content type; the last call gives it the bare JSON.
    check(*JsonParseRequest(ArrayView<char>(body.data(), body.size()), StringView(kType), method,
                            nullptr));
    check(*JsonParseRequest(ArrayView<char>(json.data(), json.size()),
                            StringView(L"application/json; charset=utf-8"), method, nullptr));
}

TEST(JsonMultipartReaderTest, ReadsTheJsonPart) {
    const std::string body = JsonPart("{\"a\":\"x\"}") + "--b--";
    std::wstring a;
    (*Read(body))[L"a"]->Read(a);
    EXPECT_EQ(a, L"x");
    // Delimiters match with ASCII case ignored; text after the closing dashes is ignored.
    std::string upper = body;
    // Index 2 is the letter after the two dashes, so the body opens with "--B" and closes with
    // "--b--".
    upper[2] = 'B';
    EXPECT_NO_THROW(Read(upper + "\r\nepilogue"));
    // Charset windows-1251 decodes from Windows-1251, any other from UTF-8.
    (*Read(Part("Content-Type: text/plain; charset=windows-1251\r\nContent-Disposition: "
                "form-data; name=\"\xc7\xe0\xef\xf0\xee\xf1\"",
                "{\"a\":\"\xc6\"}") +
           "--b--"))[L"a"]
        ->Read(a);
    // The part name is in Windows-1251 as well, so the charset has to apply to the headers and not
    // just to the JSON. Content-Type also comes before Content-Disposition here.
    EXPECT_EQ(a, L"Ж");
    (*Read(Part("Content-Type: text/plain; charset=koi8-r\r\nContent-Disposition: form-data; "
                "name=\"" +
                    kRequestName + "\"",
                "{\"a\":\"\xd0\x96\"}") +
           "--b--"))[L"a"]
        ->Read(a);
    EXPECT_EQ(a, L"Ж");
    // The extended form of the parameter: a charset, two apostrophes and percent-encoded bytes,
    // the same bytes as in kRequestName.
    const std::string starred =
        Part("Content-Disposition: form-data; name*=UTF-8''%D0%97%D0%B0%D0%BF%D1%80%D0%BE%D1%81",
             "[1]") +
        "--b--";
    EXPECT_EQ(Read(starred)->Type(), IObjectReader::Array);
}

// Each case breaks one rule of the form: the body starts with a delimiter, ends with a closing
// one, and has a blank line between headers and data. "--b----b" is refused for what follows the
// closing dashes, while an epilogue after a line break is accepted in ReadsTheJsonPart. In the
// last case offset 1 counts from the start of the JSON, not of the body.
TEST(JsonMultipartReaderTest, MalformedBodies) {
    const std::pair<std::string, std::wstring> cases[] = {
        {"", L"Request body is empty"},
        {"preamble\r\n" + JsonPart("{}") + "--b--",
         L"После разделителя частей multipart сообщения отсутствует перенос строки"},
        {JsonPart("{}"),
         L"Некорректное окончание multipart сообщения: отсутствует завершающая "
         L"последовательность \"--\""},
        {JsonPart("{}") + "--b",
         L"Некорректное окончание multipart сообщения: отсутствует "
         L"завершающая последовательность \"--\""},
        {JsonPart("{}") + "--b----b",
         L"Некорректное окончание multipart сообщения: после "
         L"завершающей последовательности \"--\" имеются данные"},
        {"--b\r\nX: y\r\n--b--", L"Блок данных multipart сообщения имеет некорректную структуру"},
        {"--b\r\nX: y--b--", L"Блок данных multipart сообщения не завершен переносом строки"},
        {Part("Content-Disposition: form-data; name=\"other\"", "{}") + "--b--",
         L"Среди частей не найден запрос"},
        {JsonPart("{") + "--b--", L"Parse error (offset 1): Missing a name for object member."},
    };
    for (const auto& [body, message] : cases) {
        EXPECT_EQ(Failure(body), message) << body;
        if (!body.empty()) {
            // The message alone does not show the offset, so the body is read again to get hold of
            // the exception. An exception of another type leaves the test and fails it.
            try {
                Read(body);
            } catch (const ParseError& e) {
                EXPECT_FALSE(e.GetErrorOffset());
            }
        }
    }
}

// Text of the body that does not decode (the request part, a part's name or file name) is
// a malformed body like any other, not an encoding error.
TEST(JsonMultipartReaderTest, UndecodableTextIsAParseError) {
    // 0xD0 starts a two-byte UTF-8 character but a quote follows it, and 0xFF never occurs in
    // UTF-8. In the last two cases the JSON is sound and nothing refers to the bad part, yet
    // construction still fails.
    const std::string cases[] = {
        JsonPart("{\"method\":\"\xd0\"}") + "--b--",
        JsonPart("{}") + Part("Content-Disposition: form-data; name=\"\xff\"", "x") + "--b--",
        JsonPart("{}") +
            Part("Content-Disposition: form-data; name=\"f\"; filename=\"\xd0\"", "x") + "--b--",
    };
    for (const auto& body : cases) EXPECT_THROW(Read(body), ParseError) << body;
}

TEST(JsonMultipartReaderTest, BinaryValuesAndFilesComeFromParts) {
    // Part 1 holds a file and part 2 raw bytes; no part is named 9. The length 7 is passed
    // explicitly because the data contains a NUL, where a plain literal would stop.
    const std::string body =
        JsonPart(
            "{\"bin\":{\"href\":\"2\"},\"missing\":{\"href\":\"9\"},\"nothing\":null,"
            "\"file\":{\"Данные\":{\"href\":\"1\"},\"ИмяФайла\":\"a.txt\",\"Ид\":\"7\"},"
            "\"inline\":{\"Данные\":\"YWJj\"}}") +
        Part(
            "Content-Disposition: form-data; name=\"1\"; filename=\"orig.bin\"\r\n"
            "Content-Type: image/png",
            std::string("\x89PNG\0\r\n", 7)) +
        Part("Content-Disposition: form-data; name=\"2\"", "raw\r\nbytes") + "--b--";
    const auto reader = Read(body);

    std::ostringstream bytes;
    (*reader)[L"bin"]->Read(bytes);
    // The line break inside the data stays; only the one before the delimiter is dropped.
    EXPECT_EQ(bytes.str(), "raw\r\nbytes");
    std::ostringstream ignored;
    // The reference has the right shape, so the failure comes from the search for the part; null
    // below fails earlier, on its shape.
    EXPECT_EQ(test::ThrownMessage([&] { (*reader)[L"missing"]->Read(ignored); }),
              L"The following part was not found in the request: 9");
    EXPECT_EQ(test::ThrownMessage([&] { (*reader)[L"nothing"]->Read(ignored); }),
              L"The type cannot be casted to binary data");

    const auto file = (*reader)[L"file"];
    // The JSON value is an object; it counts as a scalar because part 1 exists.
    EXPECT_EQ(file->Type(), IObjectReader::Scalar);
    EXPECT_EQ(file->ScalarType(), IObjectReader::File);
    RpcFile read;
    file->Read(read);
    // The name in the JSON wins over orig.bin from the part's header.
    EXPECT_EQ(read.Name(), L"a.txt");
    EXPECT_EQ(read.Id(), L"7");
    EXPECT_EQ(read.ContentType(), L"image/png");
    // One byte, "PNG", a NUL and a line break make 7: the data's own final break is kept and only
    // the one added by Part is removed.
    EXPECT_EQ(read.Size(), 7u);
    // Here "Данные" is a string, while a file must refer to a part through an object.
    RpcFile notAPart;
    EXPECT_EQ(test::ThrownMessage([&] { (*reader)[L"inline"]->Read(notAPart); }),
              L"Reading error: \"Данные\" filed is not an object");
    EXPECT_EQ(test::ThrownMessage([&] { reader->Clone(); }),
              L"RootJsonMultipartObjectReader can not be cloned");
}

// Only what follows the last slash or backslash remains, and ".." becomes empty. Percent-encoding
// is resolved first, so %2F separates like a slash. NULs are dropped before the comparison with
// "..": x%00%2F..%00 leaves ".." after the slash and so gives an empty name.
TEST(JsonMultipartReaderTest, PartFileNamesArePlainNames) {
    const struct {
        std::string disposition;
        std::wstring name;
    } cases[] = {
        {"filename=\"report.txt\"", L"report.txt"},
        {"filename=\"../../etc/passwd\"", L"passwd"},
        {"filename=\"C:\\Windows\\win.ini\"", L"win.ini"},
        {"filename=\"/abs/dir/\"", L""},
        {"filename=\"..\"", L""},
        {"filename*=UTF-8''..%2F..%2F%D0%B0.txt", L"а.txt"},
        {"filename*=UTF-8''x%00%2F..%00", L""},
        {"filename*=UTF-8''a%00b", L"ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.disposition);
        // The root itself is the file object. It has no "ИмяФайла", so the name read is the one
        // from the part's header.
        const std::string body =
            JsonPart("{\"Данные\":{\"href\":\"1\"}}") +
            Part("Content-Disposition: form-data; name=\"1\"; " + c.disposition, "x") + "--b--";
        RpcFile file;
        Read(body)->Read(file);
        EXPECT_EQ(file.Name(), c.name);
    }
}

TEST(JsonMultipartReaderTest, PartsStayInsideTheBody) {
    // A part cut off inside its final line break, a part that claims more bytes than follow
    // and a boundary longer than the whole body are read within the body's bytes.
    const std::string json = JsonPart("{}");
    // An empty message means the body is accepted. The second case loses its last byte, leaving a
    // CR without its LF. In the third, substr(5) drops "--b" and its line break so that a
    // Content-Length far beyond the body can be put in front; the part is still read.
    const std::pair<std::string, std::wstring> cases[] = {
        {json + "--b--", L""},
        {json.substr(0, json.size() - 1),
         L"Блок данных multipart сообщения не завершен переносом строки"},
        {"--b\r\nContent-Length: 99999999\r\n" + json.substr(5) + "--b--", L""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        EXPECT_EQ(test::ThrownMessage([&] { Read(c.first); }), c.second);
    }
    // The body is 69 bytes long and the delimiter 72, two dashes and 70 letters. Seventy is still
    // an allowed length, so the complaint is about the missing request, not the boundary.
    const std::wstring longBoundary = L"multipart/form-data; boundary=" + std::wstring(70, L'x');
    EXPECT_EQ(test::ThrownMessage([&] { Read(json + "--b--", longBoundary); }),
              L"Среди частей не найден запрос");
}

// A boundary may have 1 to 70 characters; a longer one would make every search of the body
// costlier and is refused before the body is looked at.
TEST(JsonMultipartReaderTest, BoundaryOfAtMostSeventyCharacters) {
    // Both sides of the limit, and a length far above it. The two leading dashes of the delimiter
    // do not count.
    for (const std::size_t length : {std::size_t{70}, std::size_t{71}, std::size_t{2000}}) {
        const std::string boundary(length, 'q');
        const std::string body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" +
                                 kRequestName + "\"\r\n\r\n[1]\r\n--" + boundary + "--";
        const std::wstring type =
            L"multipart/form-data; boundary=" + std::wstring(boundary.begin(), boundary.end());
        if (length <= 70) {
            EXPECT_EQ(Read(body, type)->Type(), IObjectReader::Array);
        } else {
            EXPECT_THROW(Read(body, type), ParseError) << length;
        }
    }
}

// Text that repeats the start of the delimiter, in any letter case, stays part of the data;
// the delimiter is found where it starts even right after such a repetition.
TEST(JsonMultipartReaderTest, DelimiterFoundAfterPartialRepeats) {
    // For "ab-ab" the delimiter is "--ab-ab". In the text, "--ab-" matches and the next dash does
    // not, but those two dashes already begin a new match, so the search must fall back rather
    // than start from nothing. With the boundary "--" the delimiter is four dashes, the text holds
    // three, and the body ends in six: the delimiter and the closing pair.
    const struct {
        const char* boundary;
        const char* text;  // a JSON string value inside the request part
    } cases[] = {
        {"aaa", "--aa--aA-aaa"}, {"abab", "--aba--aba-abab"}, {"ab-ab", "--ab--ab-a--AB-A"},
        {"--", "---"},           {"xyx", "--xy--x--xy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.boundary);
        const std::string boundary = c.boundary;
        const std::string body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" +
                                 kRequestName + "\"\r\n\r\n{\"a\":\"" + c.text + "\"}\r\n--" +
                                 boundary + "--";
        const std::wstring type =
            L"multipart/form-data; boundary=" + std::wstring(boundary.begin(), boundary.end());
        std::wstring a;
        (*Read(body, type))[L"a"]->Read(a);
        // A delimiter found too early would cut the JSON short, and one missed would leave the
        // part without an end, so equality covers both.
        EXPECT_EQ(a, std::wstring(c.text, c.text + std::strlen(c.text)));
    }
}

TEST(JsonMultipartReaderTest, HeaderParameters) {
    const auto value = [](const char* header, const char* name) {
        const auto found = FindHeaderParameter(std::string_view(header), std::string_view(name));
        return found ? std::string(*found) : std::string("<none>");
    };
    // The semicolon inside the quotes must not split the value, or filename would not be the next
    // segment.
    EXPECT_EQ(value("form-data; name=\"a;b\"; filename=x", "filename"), "x");
    EXPECT_EQ(value("form-data; name=\"a;b\"", "NAME"), "a;b");
    // Blanks around the name and outside the quotes go, those inside stay.
    EXPECT_EQ(value("form-data; name = \" q \" ", "name"), " q ");
    EXPECT_EQ(value("form-data; flag", "flag"), "");
    // Names are compared whole, so "names" does not answer for "name".
    EXPECT_EQ(value("form-data; names=1", "name"), "<none>");
}

TEST(JsonMultipartReaderTest, JsonRpcRequestsAndResponsesInMultipartForm) {
    const std::string body =
        JsonPart("{\"method\":\"upload\",\"id\":3,\"params\":[],\"protocol\":5}") + "--b--";
    std::wstring method;
    AnyValue id;
    const auto request =
        JsonParseRequest(ArrayView<char>(body.data(), body.size()),
                         StringView(L"multipart/form-data; boundary=b"), method, &id);
    EXPECT_EQ(method, L"upload");
    EXPECT_EQ(id, AnyValue(3L));
    // Taken from the message; the root reader itself is constructed with 1.
    EXPECT_EQ(request->ProtocolVersion(), 5);
    // The empty array in the request has to read as an object here.
    EXPECT_EQ((*request)[L"params"]->Type(), IObjectReader::Object);

    const std::string response = JsonPart("{\"error\":{}}") + "--b--";
    bool isError = false;
    JsonParseResponse(response.data(), response.size(), StringView(kType), isError);
    // An empty error object is enough to mark the response as an error.
    EXPECT_TRUE(isError);
    // An 8-character content type is never multipart.
    EXPECT_EQ(test::ThrownMessage([&] {
                  // The body is then parsed as plain JSON and fails on its leading dashes. Only
                  // the first 12 characters, "Parse error " with its blank, are compared.
                  JsonParseResponse(response.data(), response.size(), StringView(L"multipar"),
                                    isError);
              }).substr(0, 12),
              L"Parse error ");
}

}  // namespace
}  // namespace ovra::rpc
