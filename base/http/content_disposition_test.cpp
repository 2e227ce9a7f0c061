/*
 * Runs header texts through the Content-Disposition parser and the writer and compares fields,
 * error messages, order and hashes with fixed expectations. Small helpers carry the shared steps:
 * one parses, one writes, one turns a failure into its message, and one builds an optional from a
 * pointer that may be null. The table-driven tests stream the header text into their checks, so a
 * failing row names itself. The last test reaches the same parser through a header set.
 */
#include "base/http/content_disposition.h"

#include <gtest/gtest.h>

#include "base/http/http_headers.h"
#include "base/text/encoding.h"
#include "base/text/exception.h"

namespace ovra {
namespace {

ContentDisposition Parse(const wchar_t* text) {
    return DeStringify<ContentDisposition>::FromString(text);
}

// The text starts out non-empty, so the result is right only if AppendTo adds to the end and keeps
// what was there. The 7 dropped characters are the length of "prefix:".
std::wstring Write(const ContentDisposition& value) {
    std::wstring text = L"prefix:";
    AppendTo(text, value);
    return text.substr(7);
}

// Returns the message rather than asserting, so one table can compare many failures. An exception
// that is not an ovra::Exception passes through and fails the calling test.
std::wstring ParseError(const wchar_t* text) {
    try {
        Parse(text);
    } catch (const Exception& e) {
        return e.ErrorMessage();
    }
    // An input that parses yields a text that equals no expected message, so the missing failure
    // shows up as a mismatch.
    return L"(parsed)";
}

// Null gives an absent value and L"" gives a present, empty one. The row "filename=" depends on
// that difference, since it must yield an empty file name and not a missing one.
boost::optional<std::wstring> Optional(const wchar_t* text) {
    if (!text) return boost::none;
    return std::wstring(text);
}

// The rows fix the lenient cases: spaces around the type and its letter case don't matter, a
// trailing ";" adds no parameter, and quotes are optional. In the extended form "+" reads as a
// space, and "filename*" wins over a plain "filename" even when the plain one comes later.
TEST(ContentDisposition, ParsesTypesAndParameters) {
    struct Case {
        const wchar_t* text;
        ContentDisposition::Type type;
        const wchar_t* name;  // null: absent
        const wchar_t* filename;
        int32_t extended;
    };
    const Case cases[] = {
        {L"attachment", ContentDisposition::Attachment, nullptr, nullptr, 0},
        {L"  ATTACHMENT  ", ContentDisposition::Attachment, nullptr, nullptr, 0},
        {L"inline;", ContentDisposition::Inline, nullptr, nullptr, 0},
        {L"form-data; name=\"file\"; filename=\"a b.txt\"", ContentDisposition::FormData, L"file",
         L"a b.txt", 0},
        {L"attachment; filename=x", ContentDisposition::Attachment, nullptr, L"x", 0},
        {L"attachment; filename=", ContentDisposition::Attachment, nullptr, L"", 0},
        {L"attachment; filename*=UTF-8''%D1%84.txt", ContentDisposition::Attachment, nullptr,
         L"ф.txt", 1},
        {L"attachment; filename*=utf-8''a+b", ContentDisposition::Attachment, nullptr, L"a b", 1},
        {L"attachment; filename*=UTF-8''z; filename=plain", ContentDisposition::Attachment, nullptr,
         L"z", 1},
    };
    for (const Case& c : cases) {
        const ContentDisposition d = Parse(c.text);
        EXPECT_EQ(d.type, c.type) << c.text;
        EXPECT_TRUE(d.name == Optional(c.name)) << c.text;
        EXPECT_TRUE(d.filename == Optional(c.filename)) << c.text;
        EXPECT_EQ(d.extendedFilename, c.extended) << c.text;
    }
}

// A space is refused between the type and ";", though it is accepted around a type that stands
// alone. Quotes don't protect a ";": name="a;b" is cut there, and the rest, b", has no "=", which
// gives the second message. An empty "name" is an error, unlike an empty "filename".
TEST(ContentDisposition, RefusesMalformedValues) {
    const std::wstring m1 = L"Первый параметр (disposition type) имеет неизвестное имя";
    const std::wstring m2 = L"Не найден символ \"=\" после имени параметра";
    struct Case {
        const wchar_t* text;
        std::wstring message;
    };
    const Case cases[] = {
        {L"attachment ; filename=x", m1},
        {L"", m1},
        {L"   ", m1},
        {L"attachment; name", m2},
        {L"attachment; name=\"a;b\"", m2},
        {L"attachment; name=", L"Параметр \"name\" имеет пустое значение"},
        {L"attachment; foo=1", L"Неизвестное имя параметра (16 символ)"},
        {L"attachment; filename*=x",
         L"Параметр \"filename*\": значение не содержит префикс \"UTF-8\""},
        {L"attachment; filename*=UTF-8''%4",
         L"Параметр \"filename*\": неудалось декодировать значение"},
        {L"attachment; filename*=UTF-8''a b",
         L"Параметр \"filename*\": неудалось декодировать значение"},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseError(c.text), c.message) << c.text;
}

// These inputs are already in the form the writer uses: lower-case type, "; " between parts and
// quoted plain values. An input such as filename=x would come back quoted and not match.
TEST(ContentDisposition, WritesBackWhatItParsed) {
    for (const wchar_t* text :
         {L"attachment", L"form-data; name=\"file\"; filename=\"a b.txt\"",
          L"attachment; filename*=UTF-8''%D1%84.txt", L"inline; filename=\"\""}) {
        EXPECT_EQ(Write(Parse(text)), text);
    }
}

TEST(ContentDisposition, ExtendedFileNamesWithSeparatorsReadBack) {
    // The parameter separator and the characters the decoder reads otherwise ('+' is a space)
    // must be written encoded, or the header no longer reads as it was written.
    for (const wchar_t* name : {L";.txt", L"a;b=c", L"a+b", L"x; filename=y", L"\"q\""}) {
        ContentDisposition value;
        value.type = ContentDisposition::Attachment;
        value.filename = std::wstring(name);
        value.extendedFilename = 1;
        const std::wstring written = Write(value);
        ContentDisposition read;
        ASSERT_NO_THROW(read = Parse(written.c_str())) << written;
        // Compares the whole value, so a name like "x; filename=y" must come back as one file name
        // with the type and the extended flag unchanged.
        EXPECT_EQ(read, value) << written;
    }
}

TEST(ContentDisposition, CheckedParseReportsConversionErrors) {
    try {
        ParseContentDispositionChecked(L"bogus");
        FAIL() << "no exception";
    } catch (const DeStringifyError& e) {
        EXPECT_EQ(e.ErrorMessage(), L"Первый параметр (disposition type) имеет неизвестное имя");
        EXPECT_EQ(e.ErrorCode(), -1);
    }
    // %FF is a well-formed escape, but the byte 0xFF can't occur in UTF-8, so the failure comes
    // from the text conversion and not from the percent decoding. The checked parse turns it into
    // DeStringifyError, while the plain parse lets EncodeException out.
    EXPECT_THROW(ParseContentDispositionChecked(L"attachment; filename*=UTF-8''%FF"),
                 DeStringifyError);
    EXPECT_THROW(Parse(L"attachment; filename*=UTF-8''%FF"), EncodeException);
}

TEST(ContentDisposition, OrdersAndComparesAllFields) {
    ContentDisposition plain = Parse(L"attachment; filename=x");
    ContentDisposition extended = plain;
    extended.extendedFilename = 1;
    EXPECT_NE(plain, extended);
    // Both have the same type and file name, so the flag alone decides: 0 sorts before 1.
    EXPECT_TRUE(plain < extended);
    ContentDisposition noName;
    ContentDisposition named;
    // A present but empty name still sorts after an absent one. Checking both directions shows
    // that the two are not treated as equivalent.
    named.name = L"";
    EXPECT_TRUE(noName < named);
    EXPECT_FALSE(named < noName);
}

TEST(ContentDisposition, NarrowFormIsTheWideTextInUtf8) {
    ContentDisposition value = Parse(L"form-data; name=\"поле\"; filename*=UTF-8''%D1%84.txt");
    std::string bytes;
    Stringify<ContentDisposition>::ToString(StlContainerAllocator<std::string>(bytes), value);
    EXPECT_EQ(bytes,
              "form-data; name=\"\xD0\xBF\xD0\xBE\xD0\xBB\xD0\xB5\"; "
              "filename*=UTF-8''%D1%84.txt");
    // The same decoded file name is now written in the plain form: "ф" becomes the raw bytes D1 84
    // inside quotes instead of %D1%84. The name parameter is raw UTF-8 in both forms.
    value.extendedFilename = 0;
    bytes.clear();
    Stringify<ContentDisposition>::ToString(StlContainerAllocator<std::string>(bytes), value);
    EXPECT_EQ(bytes,
              "form-data; name=\"\xD0\xBF\xD0\xBE\xD0\xBB\xD0\xB5\"; "
              "filename=\"\xD1\x84.txt\"");
}

TEST(ContentDisposition, EqualValuesHashEqually) {
    const std::hash<ContentDisposition> hash;
    const ContentDisposition a = Parse(L"attachment; filename=\"a.txt\"");
    // The spelling differs in the type's letter case and in the quotes, yet both parse to the same
    // fields, so the hashes must agree.
    const ContentDisposition b = Parse(L"ATTACHMENT; filename=a.txt");
    EXPECT_EQ(a, b);
    EXPECT_EQ(hash(a), hash(b));
    ContentDisposition c = a;
    c.extendedFilename = 1;
    // A hash may collide in general. These two inequalities pin that the flag and the file name
    // affect the result for these inputs.
    EXPECT_NE(hash(a), hash(c));
    EXPECT_NE(hash(a), hash(Parse(L"attachment; filename=b.txt")));
    EXPECT_EQ(hash(ContentDisposition()), hash(ContentDisposition()));
}

TEST(ContentDisposition, ReadFromAHeaderSet) {
    HttpHeaders headers;
    EXPECT_FALSE(headers.ContentDisposition());
    headers.Add(L"content-disposition", L"attachment; filename=r.pdf");
    // Header names match without regard to case, and the first of two entries is the one returned.
    headers.Add(L"Content-Disposition", L"inline");
    ASSERT_TRUE(headers.ContentDisposition());
    EXPECT_EQ(headers.ContentDisposition()->filename.value_or(L""), L"r.pdf");
    HttpHeaders bad;
    // Adding a malformed value raises nothing; the error appears when the header is read as a
    // ContentDisposition.
    bad.Add(L"Content-Disposition", L"bogus");
    EXPECT_THROW(bad.ContentDisposition(), DeStringifyError);
}

}  // namespace
}  // namespace ovra
