/*
 * Tests the reading of a raw HTTP response as one file: headers and a string body go through
 * FileParseResponse, and the checks look at the reader itself or at the RpcFile that its Read
 * fills. Headers that cannot be used fail while the response is parsed, so those tests expect the
 * exception from ParseResponse, before there is a reader to ask. The accepted cases compare name,
 * sizes, ranges and bytes. The last test covers the rest of the reader interface, where reads of
 * other kinds must throw a message naming the call or the missing member.
 */
#include "rpc/file_object_reader.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/http/http_headers.h"
#include "base/text/destringify.h"
#include "base/values/rpc_file.h"
#include "rpc/rpc_errors.h"
#include "rpc/test_support.h"

namespace ovra::rpc {
namespace {

using test::ThrownMessage;

// The default body has ten bytes, which is where the sizes of 10 below come from when no header
// gives another. FileParseResponse returns an owning raw pointer, so it is wrapped at once.
std::unique_ptr<FileObjectReader> ParseResponse(
    std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> headers,
    const std::string& body = "0123456789") {
    HttpHeaders set;
    for (const auto& [name, value] : headers) set.Add(name, value);
    return std::unique_ptr<FileObjectReader>(
        FileParseResponse(set, std::make_shared<std::istringstream>(body)));
}

TEST(FileObjectReaderTest, FileNameFromContentDisposition) {
    // Plain "filename" wins over "filename*" even when it comes second. In the extended form a
    // UTF-8'' prefix is removed and percent pairs are decoded; "%ZZ" is not hexadecimal and stays
    // as written, and the prefix koi8-r'' stays in the name although its %41 still becomes A.
    // Decoding comes before the reduction to a plain name: "%2E%2E%2F%2E%2E" becomes "../..",
    // whose last part ".." gives an empty name, and "a%00%2Fb" is cut at the decoded slash to "b".
    const struct {
        const wchar_t* disposition;
        std::wstring name;
    } cases[] = {
        {L"attachment; filename=\"a b.txt\"", L"a b.txt"},
        {L"attachment; FileName=x.bin", L"x.bin"},
        {L"attachment; filename*=UTF-8''%D0%96", L"Ж"},
        {L"attachment; filename*=UTF-8''%D0%96; filename=plain.txt", L"plain.txt"},
        {L"attachment; filename*=UTF-8''", L""},
        {L"attachment; filename*=UTF-8''\"q%41\"", L"qA"},
        {L"attachment; filename*=UTF-8''%ZZ.txt", L"%ZZ.txt"},
        {L"attachment; filename*=koi8-r''%41", L"koi8-r''A"},
        {L"attachment", L""},
        // A name from the peer never leads out of the folder it is saved in.
        {L"attachment; filename=\"../../.bashrc\"", L".bashrc"},
        {L"attachment; filename=\"..\\\\..\\\\boot.ini\"", L"boot.ini"},
        {L"attachment; filename*=UTF-8''%2E%2E%2F%2E%2E", L""},
        {L"attachment; filename*=UTF-8''a%00%2Fb", L"b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.disposition);
        RpcFile file;
        ParseResponse({{L"Content-Disposition", c.disposition}})->Read(file);
        EXPECT_EQ(file.Name(), c.name);
        // The disposition is handed over as received, even where the name taken from it was
        // shortened.
        EXPECT_EQ(file.ContentDisposition(), c.disposition);
    }
    // Values set beforehand show which fields Read leaves alone: without the two headers the
    // caller's own disposition and content type must survive.
    RpcFile file;
    file.SetContentDisposition(L"inline");
    file.SetContentType(L"text/own");
    ParseResponse({})->Read(file);
    EXPECT_EQ(file.Name(), L"");
    EXPECT_EQ(file.ContentDisposition(), L"inline");
    EXPECT_EQ(file.ContentType(), L"text/own");
    // The byte FF cannot occur in UTF-8. The name is decoded during parsing, so no Read is needed
    // to get the error.
    EXPECT_THROW(ParseResponse({{L"Content-Disposition", L"a; filename*=UTF-8''%FF"}}), Exception);
}

TEST(FileObjectReaderTest, SizesAndRanges) {
    using Ranges = std::vector<RpcFile::Range>;
    // The table has to stay a plain array initialised in place: that keeps the arrays behind its
    // initializer_list members alive as long as the table. Copied into a vector, the lists would
    // point to arrays already destroyed.
    const struct {
        std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> headers;
        bool ranged;
        Ranges ranges;
        unsigned long size;
        unsigned long resource;
    } cases[] = {
        {{}, false, {}, 10, 10},
        {{{L"Content-Length", L"4"}}, false, {}, 4, 4},
        {{{L"Content-Range", L"bytes 0-9/10"}}, true, {}, 10, 10},
        {{{L"Content-Range", L"bytes 100-199/1000"}, {L"Content-Length", L"100"}},
         true,
         {{100, 199}},
         100,
         1000},
        {{{L"Content-Range", L"bytes 2-11/1000"}}, true, {{2, 11}}, 10, 1000},
        {{{L"Content-Range", L"bytes */1000"}}, false, {}, 10, 10},
        {{{L"Content-Range", L"nonsense"}, {L"Content-Length", L"3"}}, false, {}, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.size << " " << c.resource);
        const auto reader = ParseResponse(c.headers);
        // "bytes 0-9/10" is ranged with an empty list, so the presence of the list is checked
        // apart from its content.
        EXPECT_EQ(reader->Ranges().has_value(), c.ranged);
        RpcFile file;
        reader->Read(file);
        EXPECT_EQ(file.Size(), c.size);
        EXPECT_EQ(file.ResourceSize(), c.resource);
        EXPECT_EQ(file.Ranges(), c.ranges);
    }
    // Measuring the body leaves it at its start, and the file reads the whole of it.
    RpcFile file;
    ParseResponse({{L"ETag", L"W/\"x\""}, {L"Content-Type", L"text/plain"}})->Read(file);
    EXPECT_EQ(file.ToBytes(), "0123456789");
    EXPECT_EQ(file.Etag(), L"W/\"x\"");
    EXPECT_EQ(file.ContentType(), L"text/plain");
    // The complete length is above 18446744073709551615, the largest 64-bit value. Such a header
    // fails instead of being ignored like "nonsense".
    EXPECT_THROW(ParseResponse({{L"Content-Range", L"bytes 0-1/99999999999999999999999"}}),
                 DeStringifyError);
}

// A body is placed in the file where its Content-Range says; a range outside the complete
// length, or a body of another length than the range's, cannot be placed and fails.
TEST(FileObjectReaderTest, ContentRangeMustFitResourceAndBody) {
    const std::string hundred(100, 'x');
    // Several bodies have just the length their range claims, so that only the position can be
    // refused: 50-149 is 100 bytes long and so is the body, but the last valid position is 99. The
    // 90 bytes for 10-200 are what remains after cutting the range at 100, which must not be done
    // silently. In the last row the range has two bytes and so has the body, but Content-Length
    // says 9, and the header is what counts.
    const struct {
        std::initializer_list<std::pair<const wchar_t*, const wchar_t*>> headers;
        std::string body;
    } refused[] = {
        {{{L"Content-Range", L"bytes 10-200/100"}}, hundred},
        {{{L"Content-Range", L"bytes 10-200/100"}}, std::string(90, 'x')},
        {{{L"Content-Range", L"bytes 50-149/100"}}, hundred},
        {{{L"Content-Range", L"bytes 90-199/100"}}, std::string(110, 'x')},
        {{{L"Content-Range", L"bytes 200-299/100"}}, hundred},
        {{{L"Content-Range", L"bytes 9-5/100"}}, "12345"},
        {{{L"Content-Range", L"bytes 0-0/0"}}, "1"},
        {{{L"Content-Range", L"bytes 10-19/100"}}, "123456789"},
        {{{L"Content-Range", L"bytes 0-99/100"}}, std::string(90, 'x')},
        {{{L"Content-Range", L"bytes 0-1/5"}, {L"Content-Length", L"9"}}, "12"},
    };
    for (const auto& c : refused) {
        // Content-Range stands first in each row, so the trace shows the range that was not
        // refused.
        SCOPED_TRACE(c.headers.begin()->second);
        EXPECT_THROW(ParseResponse(c.headers, c.body), ParseError);
    }

    // Only a range that covers the whole resource reads as the whole file.
    RpcFile whole;
    const auto reader = ParseResponse({{L"Content-Range", L"bytes 0-99/100"}}, hundred);
    // The assertion stops the test here if there is no list, since the next line dereferences the
    // optional.
    ASSERT_TRUE(reader->Ranges());
    EXPECT_TRUE(reader->Ranges()->empty());
    reader->Read(whole);
    EXPECT_EQ(whole.ToBytes(), hundred);
    RpcFile part;
    ParseResponse({{L"Content-Range", L"bytes 10-19/100"}}, "0123456789")->Read(part);
    EXPECT_EQ(part.Ranges(), std::vector<RpcFile::Range>({{10, 19}}));
    EXPECT_EQ(part.ResourceSize(), 100u);
}

TEST(FileObjectReaderTest, OnlyAFileCanBeRead) {
    const auto reader = ParseResponse({});
    EXPECT_EQ(reader->Type(), IObjectReader::Scalar);
    EXPECT_EQ(reader->ScalarType(), IObjectReader::File);
    EXPECT_EQ(reader->ProtocolVersion(), 1);
    EXPECT_FALSE(reader->HasMember(L"a"));
    EXPECT_FALSE(reader->HasChildItem(0));
    EXPECT_EQ(reader->NumberOfChildItems(), 0u);
    std::wstring text;
    long i = 0;
    unsigned long u = 0;
    double d = 0;
    bool b = false;
    std::ostringstream out;
    // The lambdas work on the locals above by reference, so these must outlive the table. The
    // expected text tells the overloads apart: a call that reached the wrong Read would still
    // throw, but with another type in its message. The suffix in 12ul selects access by index,
    // whose error shows the number in place of a name.
    const std::pair<std::function<void()>, std::wstring> cases[] = {
        {[&] { reader->Read(text); }, L"FileObjectReader::Read( String ) not applicable"},
        {[&] { reader->Read(i); }, L"FileObjectReader::Read( Int64 ) not applicable"},
        {[&] { reader->Read(u); }, L"FileObjectReader::Read( UInt64 ) not applicable"},
        {[&] { reader->Read(d); }, L"FileObjectReader::Read( double ) not applicable"},
        {[&] { reader->Read(b); }, L"FileObjectReader::Read( bool ) not applicable"},
        {[&] { reader->Read(out); }, L"FileObjectReader::Read( std::ostream ) not applicable"},
        {[&] { reader->ReadString(text); },
         L"FileObjectReader::ReadString( String ) not applicable"},
        {[&] { reader->IterateObject([](const StringView&, const IObjectReader&) {}); },
         L"FileObjectReader::DoIterateObject() not applicable"},
        {[&] { reader->IterateArray([](const IObjectReader&) {}); },
         L"FileObjectReader::DoIterateArray() not applicable"},
        {[&] { reader->ApplyTo(L"x", [](const IObjectReader&) {}); }, L"В объекте нет поля x"},
        {[&] { reader->ApplyTo(12ul, [](const IObjectReader&) {}); }, L"В объекте нет поля 12"},
        {[&] { (*reader)[L"y"]; }, L"В объекте нет поля y"},
    };
    for (const auto& [call, message] : cases) {
        SCOPED_TRACE(message);
        try {
            call();
            // Reached only when the call returns normally. An exception of another type is not
            // caught here and fails the test as well.
            ADD_FAILURE() << "no error";
        } catch (const InvalidParams& e) {
            EXPECT_EQ(e.ErrorMessage(), message);
        }
    }
    // A file is a scalar, so there are no children to walk and IterateAll must fail too.
    EXPECT_EQ(ThrownMessage([&] {
                  reader->IterateAll([](boost::optional<StringView>, const IObjectReader&) {});
              }),
              L"The value is neither an object nor an array.");

    // A clone shares the body stream.
    RpcFile original, cloned;
    reader->Read(original);
    reader->Clone()->Read(cloned);
    // Both files hold the same stream object, so reading through one moves the position for the
    // other.
    EXPECT_EQ(original.Stream(), cloned.Stream());
    EXPECT_EQ(cloned.Size(), 10u);
}

}  // namespace
}  // namespace ovra::rpc
