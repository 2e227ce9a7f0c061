/*
 * Pins down the writer's exact output and then checks that SoapParse gives the same values back.
 * Short cases go through Write, which runs a callback on a fresh writer and returns the bytes;
 * tests that change stream settings or read the message back hold their own stream. The locale and
 * format tests separate two influences on numbers: the global locale must not show in the output,
 * while the caller's flags and precision must. The last tests cover text lengths, file streams
 * already read, and a whole envelope.
 */
#include "rpc/soap_object_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <iomanip>
#include <sstream>
#include <vector>

#include "base/text/test_global_locale.h"
#include "base/values/rpc_file.h"
#include "rpc/soap_object_reader.h"

namespace ovra::rpc {
namespace {

// Each call makes a new stream with default format settings and an empty context stack, so cases
// cannot affect one another. The stream also picks up the global locale in force at that moment,
// which the locale test depends on.
template <class F>
std::string Write(F&& write, Encoding::Type encoding = Encoding::UTF8) {
    std::stringstream out;
    SoapObjectWriter writer(out, encoding);
    write(writer);
    return out.str();
}

TEST(SoapObjectWriterTest, ValueForms) {
    const struct {
        const char* name;
        std::function<void(SoapObjectWriter&)> write;
        std::string xml;
    } cases[] = {
        {"scalar outside an array",
         [](SoapObjectWriter& w) {
             // Outside an array a scalar has no markup at all, and the object adds none either, so
             // the 5 runs straight into the "<b>" of the member.
             w.WriteElem(5L);
             w.BeginWriteObject();
             w.BeginWriteObjectElem(L"b");
             w.WriteElem(true);
             w.EndWriteObjectElem(L"b");
             w.EndWriteObject();
         },
         "5<b>true</b>"},
        {"scalars, null and binary data in an array",
         [](SoapObjectWriter& w) {
             std::istringstream data("abc");
             // Moves past the "a". The expected YWJj is Base64 of the full "abc", so the writer
             // has to rewind rather than continue from here.
             data.get();
             w.BeginWriteArray();
             w.WriteElem(7ul);
             // Four items are written but the expected text has three value elements: the null
             // leaves no trace.
             w.WriteNullElem();
             w.WriteElem(StringView(L"x"));
             w.WriteElem(static_cast<const std::istream&>(data));
             w.EndWriteArray();
         },
         "<array><value>7</value><value>x</value><value>YWJj</value></array>"},
        {"array of arrays",
         [](SoapObjectWriter& w) {
             w.BeginWriteArray();
             for (long v : {1L, 2L}) {
                 // The wrapper around this inner array comes from the outer array's context, and
                 // the one around the number from the inner array's own.
                 w.BeginWriteArray();
                 w.WriteElem(v);
                 w.EndWriteArray();
             }
             w.EndWriteArray();
         },
         "<array><value><array><value>1</value></array></value>"
         "<value><array><value>2</value></array></value></array>"},
        {"object in an array",
         [](SoapObjectWriter& w) {
             w.BeginWriteArray();
             // The object takes the array's wrapper and then becomes the innermost context, so the
             // member's false appears without a value element of its own.
             w.BeginWriteObject();
             w.BeginWriteObjectElem(L"a");
             w.WriteElem(false);
             w.EndWriteObjectElem(L"a");
             w.EndWriteObject();
             w.EndWriteArray();
         },
         "<array><value><a>false</a></value></array>"},
        {"escaping", [](SoapObjectWriter& w) { w.WriteElem(StringView(L"<a&'\"b>\x01")); },
         "&lt;a&amp;&apos;\"b&gt;\x01"},
        {"as is", [](SoapObjectWriter& w) { w.WriteElemAsIs(StringView(L"<1.50>")); }, "<1.50>"},
        {"attributes in an element name",
         [](SoapObjectWriter& w) {
             // The same string opens and closes the element; the closing tag keeps only the part
             // before the first space.
             w.BeginWriteObjectElem(L"m:Call xmlns=\"urn:a\" protocol=\"3\"");
             w.EndWriteObjectElem(L"m:Call xmlns=\"urn:a\" protocol=\"3\"");
         },
         "<m:Call xmlns=\"urn:a\" protocol=\"3\"></m:Call>"},
        {"digits",
         [](SoapObjectWriter& w) {
             // Three routes through the number code: fixed with two digits pads to 2.50, default
             // digits give the shortest form 2.5, and the float with one digit goes through the
             // double overload. 0.25 lies exactly between 0.2 and 0.3, and the expected 0.2 takes
             // the tie to the even digit.
             w.WriteElem(2.5, 2u);
             w.WriteElem(L";");
             w.WriteElem(2.5, IObjectWriter::kDefaultDigits);
             w.WriteElem(L";");
             w.WriteElem(0.25f, 1u);
         },
         "2.50;2.5;0.2"},
        {"Cyrillic names in UTF-8",
         [](SoapObjectWriter& w) {
             // Names go through the encoder like text does: six Cyrillic letters become twelve
             // bytes in each tag, while the brackets stay single bytes.
             w.BeginWriteObjectElem(L"Данные");
             w.EndWriteObjectElem(L"Данные");
         },
         "<\xd0\x94\xd0\xb0\xd0\xbd\xd0\xbd\xd1\x8b\xd0\xb5></\xd0\x94\xd0\xb0\xd0\xbd\xd0\xbd"
         "\xd1\x8b\xd0\xb5>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Write(c.write), c.xml);
    }
    // The same letter is one byte in Windows-1251 and has no code in ASCII, where the encoder's
    // exception must reach the caller instead of a substitute character being written.
    EXPECT_EQ(Write([](SoapObjectWriter& w) { w.WriteElem(L"Ж"); }, Encoding::Windows1251), "\xc6");
    EXPECT_THROW(Write([](SoapObjectWriter& w) { w.WriteElem(L"Ж"); }, Encoding::ASCII), Exception);
}

// A program that prints wide text sets the global locale from the user's; streams made
// after that group digits and write decimal commas, which no reader of the message takes.
TEST(SoapObjectWriterTest, NumbersAreClassicInEveryGlobalLocale) {
    // Large enough integers to be grouped, and fractions to show a decimal comma. Member "e" takes
    // the shortest form and "f" the fixed one; both give 1234567.25, so either path going wrong
    // shows up separately.
    const auto numbers = [](SoapObjectWriter& w) {
        const auto member = [&](const wchar_t* name, const std::function<void()>& value) {
            w.BeginWriteObjectElem(name);
            value();
            w.EndWriteObjectElem(name);
        };
        member(L"n", [&] { w.WriteElem(-1234567L); });
        member(L"u", [&] { w.WriteElem(1234567ul); });
        member(L"d", [&] { w.WriteElem(0.5, IObjectWriter::kDefaultDigits); });
        member(L"e", [&] { w.WriteElem(1234567.25, IObjectWriter::kDefaultDigits); });
        member(L"f", [&] { w.WriteElem(1234567.25, 2u); });
        member(L"g", [&] { w.WriteElem(0.5f, 3u); });
    };
    const std::string classic =
        "<n>-1234567</n><u>1234567</u><d>0.5</d><e>1234567.25</e><f>1234567.25</f>"
        "<g>0.500</g>";
    // Checked before any locale is set, and fatal on failure, so that a mismatch in the loop
    // points to the locale and not to the numbers.
    ASSERT_EQ(Write(numbers), classic);
    for (const char* locale : ovra::test::kUserLocales) {
        SCOPED_TRACE(locale);
        // Has to be in place before Write runs, because a stream takes its locale from the global
        // one when it is constructed.
        ovra::test::GlobalLocaleScope scope(locale);
        EXPECT_EQ(Write(numbers), classic);
    }
}

// The caller's format settings apply; only the locale is the classic one. A number of the
// default digits is written in its fewest digits while the stream keeps its own floating-point
// settings (no notation, precision 6), and as the stream formats it where the caller set them.
TEST(SoapObjectWriterTest, NumbersKeepTheStreamsFormatSettings) {
    ovra::test::GlobalLocaleScope scope(ovra::test::kUserLocales[0]);
    const struct {
        const char* settings;
        std::function<void(std::ostream&)> set;
        // Five numbers in order: the long 4096, the doubles 1234.5 and 2.5, the float 0.1f, and
        // 1234.5 with one digit. The last is the same in every row because explicit digits
        // override notation and precision. In the hexadecimal row the fractions stay shortest too,
        // since only the integer base was changed. With precision 3, 1234.5 is cut to 1.23e+03.
        const char* written;
    } cases[] = {
        {"the stream's own", [](std::ostream&) {}, "4096;1234.5;2.5;0.1;1234.5"},
        {"hexadecimal integers", [](std::ostream& s) { s << std::hex << std::showbase; },
         "0x1000;1234.5;2.5;0.1;1234.5"},
        {"fixed, 2 digits", [](std::ostream& s) { s << std::fixed << std::setprecision(2); },
         "4096;1234.50;2.50;0.10;1234.5"},
        {"3 digits", [](std::ostream& s) { s.precision(3); }, "4096;1.23e+03;2.5;0.1;1234.5"},
        {"scientific", [](std::ostream& s) { s << std::scientific; },
         "4096;1.234500e+03;2.500000e+00;1.000000e-01;1234.5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        std::stringstream out;
        c.set(out);
        // Taken after the case has applied its settings, to show at the end that writing, even
        // with explicit digits, leaves the caller's stream as it was.
        const std::ios_base::fmtflags flags = out.flags();
        const std::streamsize precision = out.precision();
        SoapObjectWriter writer(out, Encoding::UTF8);
        writer.WriteElem(4096L);
        writer.WriteElem(L";");
        writer.WriteElem(1234.5, IObjectWriter::kDefaultDigits);
        writer.WriteElem(L";");
        writer.WriteElem(2.5, IObjectWriter::kDefaultDigits);
        writer.WriteElem(L";");
        // While the stream has its own settings this uses the float's shortest form; otherwise it
        // is widened and formatted as a double, giving 0.10 for fixed with two digits.
        writer.WriteElem(0.1f, IObjectWriter::kDefaultDigits);
        writer.WriteElem(L";");
        writer.WriteElem(1234.5, 1u);
        EXPECT_EQ(out.str(), c.written);
        EXPECT_EQ(out.precision(), precision);
        EXPECT_EQ(out.flags(), flags);
    }
}

// Doubles of 7 to 17 significant digits, and floats, come back from the reader as the same
// numbers, written in their fewest digits; digits a caller gives are still fixed digits.
TEST(SoapObjectWriterTest, FloatingNumbersReadBackExactly) {
    // Includes the limits of the type: the largest double, and the smallest subnormal, for which
    // the single digit of 5e-324 is enough. 0.30000000000000004 needs all 17 digits to differ from
    // 0.3. The form changes with size: 1234567890123.45 stays plain, while 9007199254740991, with
    // 16 digits before the point, gets an exponent.
    const struct {
        double value;
        const char* text;
    } doubles[] = {
        {1234567.0, "1234567"},
        {1234567.891, "1234567.891"},
        {-0.012345678, "-0.012345678"},
        {123456789.5, "123456789.5"},
        {1.2345678901, "1.2345678901"},
        {98765432109.5, "98765432109.5"},
        {0.000123456789012, "0.000123456789012"},
        {1234567890123.45, "1234567890123.45"},
        {0.30000000000000004, "0.30000000000000004"},
        {1.2345678901234568e-5, "1.2345678901234568e-05"},
        {9007199254740991.0, "9.007199254740991e+15"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {4.9406564584124654e-324, "5e-324"},
        {0.1, "0.1"},
        {1e21, "1e+21"},
    };
    // 16777216 is 2 to the 24th and has eight digits before the point, which already brings the
    // exponent form for a float. 1.0000001 is the next float above 1, and the last row is the
    // largest finite float.
    const struct {
        float value;
        const char* text;
    } floats[] = {
        {0.1f, "0.1"},
        {16777216.0f, "1.6777216e+07"},
        {1.0000001f, "1.0000001"},
        {3.4028235e38f, "3.4028235e+38"},
    };
    // The expected text, the numbers to read back and the float marks grow together, one entry per
    // item written, so that they can be compared by index below.
    std::string expected;
    std::vector<double> numbers;
    std::vector<bool> isFloat;
    std::stringstream out;
    {
        SoapObjectWriter w(out, Encoding::UTF8);
        w.BeginWriteObjectElem(L"Envelope");
        w.BeginWriteObjectElem(L"Body");
        w.BeginWriteObjectElem(L"Call");
        w.BeginWriteObjectElem(L"List");
        // The array puts each number in its own value element, which keeps neighbours apart and
        // lets the reader iterate over them.
        w.BeginWriteArray();
        for (const auto& c : doubles) {
            w.WriteElem(c.value, IObjectWriter::kDefaultDigits);
            expected += std::string("<value>") + c.text + "</value>";
            numbers.push_back(c.value);
            // Grows the vector by one entry holding false; the second loop adds true in the same
            // way. Earlier entries keep their marks.
            isFloat.resize(numbers.size(), false);
        }
        for (const auto& c : floats) {
            w.WriteElem(c.value, IObjectWriter::kDefaultDigits);
            expected += std::string("<value>") + c.text + "</value>";
            numbers.push_back(c.value);
            isFloat.resize(numbers.size(), true);
        }
        // Explicit digits do round: the third decimal is lost, so the number expected back is
        // 1234567.89 and not the one passed in.
        w.WriteElem(1234567.891, 2u);
        expected += "<value>1234567.89</value>";
        numbers.push_back(1234567.89);
        w.EndWriteArray();
        w.EndWriteObjectElem(L"List");
        w.EndWriteObjectElem(L"Call");
        w.EndWriteObjectElem(L"Body");
        w.EndWriteObjectElem(L"Envelope");
    }
    const std::string bytes = out.str();
    // Searched for rather than compared whole, because the array sits inside the Envelope, Body,
    // Call and List elements.
    EXPECT_NE(bytes.find("<array>" + expected + "</array>"), std::string::npos) << bytes;
    // Widening byte by byte is enough here, since names, tags and digits are all ASCII.
    std::wstringstream text(std::wstring(bytes.begin(), bytes.end()));
    std::wstring ns;
    const std::unique_ptr<IObjectReader> root(SoapParse(text, ns));
    std::vector<double> read;
    (*(*(*(*root)[L"Envelope"])[L"Body"])[L"Call"])[L"List"]->IterateArray(
        [&](const IObjectReader& item) {
            double value = 0;
            item.Read(value);
            read.push_back(value);
        });
    // Fatal on a mismatch, as the loop below uses one index for both vectors.
    ASSERT_EQ(read.size(), numbers.size());
    // The number with explicit digits added no mark of its own; this gives it false, so it is
    // compared as a double.
    isFloat.resize(numbers.size(), false);
    for (std::size_t i = 0; i < read.size(); ++i) {
        // A float is read as a double and then narrowed, as its field would be.
        if (isFloat[i]) {
            EXPECT_EQ(static_cast<float>(read[i]), static_cast<float>(numbers[i])) << i;
        } else {
            // Compares the bits, so there is no tolerance and even the sign of a zero would count.
            EXPECT_EQ(std::memcmp(&read[i], &numbers[i], sizeof(double)), 0)
                << i << ": " << read[i] << " for " << numbers[i];
        }
    }
}

TEST(SoapObjectWriterTest, EscapedStringLengths) {
    // With an explicit length the NUL is an ordinary character. Five characters become eight
    // bytes, "<" taking four, and the expected string needs its count because a plain literal
    // would end at the NUL.
    EXPECT_EQ(Write([](SoapObjectWriter& w) { w.WriteEscapedString(L"a<b\0c", 5); }),
              std::string("a&lt;b\0c", 8));
    EXPECT_EQ(Write([](SoapObjectWriter& w) {
                  // The same text read up to its NUL: the "c" behind it is not written.
                  w.WriteEscapedString(L"a<b\0c", SoapObjectWriter::kUpToNul);
              }),
              "a&lt;b");
}

TEST(SoapObjectWriterTest, FilesFromTheStartOfTheirStream) {
    RpcFile file;
    file.FromBytes("abc");
    // Extracting "abc" leaves the stream at its end with eofbit set, so the writer has to clear
    // the state and seek back to find the content.
    std::string ignored;
    *file.Stream() >> ignored;  // read to the end before
    // With neither name nor id set, only the data element is expected.
    EXPECT_EQ(Write([&](SoapObjectWriter& w) { w.WriteElem(file); }),
              "<\xd0\x94\xd0\xb0\xd0\xbd\xd0\xbd\xd1\x8b\xd0\xb5>YWJj</\xd0\x94\xd0\xb0\xd0\xbd"
              "\xd0\xbd\xd1\x8b\xd0\xb5>");
}

TEST(SoapObjectWriterTest, EnvelopeRoundTrip) {
    RpcFile file;
    // A NUL, a control character and markup characters show that Base64 carries arbitrary bytes.
    // The count is needed because the literal would otherwise stop at its first character.
    file.FromBytes(std::string("\0\x01<&>", 5));
    // Unlike the content, the name is written as text, so its angle brackets depend on escaping to
    // survive the round trip.
    file.SetName(L"a<b>.txt");
    file.SetId(L"id-1");
    std::stringstream out;
    const wchar_t method[] = L"m:Call xmlns=\"urn:test\" protocol=\"7\"";
    {
        SoapObjectWriter w(out, Encoding::UTF8);
        // Only stores the number in the writer and puts nothing in the stream. The 7 the reader
        // reports further down comes from the protocol attribute in the method string, so the
        // caller keeps the two in step.
        w.SetProtocolVersion(7);
        w.BeginWriteObjectElem(
            L"soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"");
        w.BeginWriteObjectElem(L"soap:Body");
        w.BeginWriteObjectElem(method);
        // Adds no element, so Name, Count and the other members become direct children of the call
        // element.
        w.BeginWriteObject();
        w.BeginWriteObjectElem(L"Name");
        w.WriteElem(L"A&B 'q' <x>");
        w.EndWriteObjectElem(L"Name");
        w.BeginWriteObjectElem(L"Count");
        w.WriteElem(-5L);
        w.EndWriteObjectElem(L"Count");
        w.BeginWriteObjectElem(L"List");
        w.BeginWriteArray();
        w.WriteElem(1L);
        w.WriteElem(2L);
        w.EndWriteArray();
        w.EndWriteObjectElem(L"List");
        w.BeginWriteObjectElem(L"Obj");
        w.BeginWriteObject();
        w.BeginWriteObjectElem(L"A");
        w.WriteElem(L"x");
        w.EndWriteObjectElem(L"A");
        w.BeginWriteObjectElem(L"B");
        w.WriteElem(true);
        w.EndWriteObjectElem(L"B");
        w.EndWriteObject();
        w.EndWriteObjectElem(L"Obj");
        w.BeginWriteObjectElem(L"File");
        // The file is an object as well: its name, id and data elements land directly inside File.
        w.WriteElem(file);
        w.EndWriteObjectElem(L"File");
        w.EndWriteObject();
        w.EndWriteObjectElem(method);
        w.EndWriteObjectElem(L"soap:Body");
        w.EndWriteObjectElem(L"soap:Envelope");
    }
    const std::string bytes = out.str();
    // The file's member names are Cyrillic and take two bytes a letter, so the bytes must be
    // decoded from UTF-8; widening them one by one would break those names.
    std::wstringstream text(
        DecodeString<Encoding::UTF8>(bytes.data(), bytes.size(), ExceptionThrowPolicy{}));
    std::wstring ns;
    const std::unique_ptr<IObjectReader> root(SoapParse(text, ns));
    // The namespace declared on the method element, not the one bound to the soap prefix on the
    // envelope.
    EXPECT_EQ(ns, L"urn:test");
    EXPECT_EQ(root->ProtocolVersion(), 7);
    // Elements are looked up without their prefixes: "soap:Envelope" is found as Envelope and
    // "m:Call" as Call.
    const auto args = (*(*(*root)[L"Envelope"])[L"Body"])[L"Call"];
    EXPECT_EQ(args->Type(), IObjectReader::Object);
    std::wstring name;
    (*args)[L"Name"]->Read(name);
    EXPECT_EQ(name, L"A&B 'q' <x>");
    long count = 0;
    (*args)[L"Count"]->Read(count);
    EXPECT_EQ(count, -5);
    const auto list = (*args)[L"List"];
    EXPECT_EQ(list->Type(), IObjectReader::Array);
    long sum = 0;
    list->IterateArray([&](const IObjectReader& item) {
        long v = 0;
        item.Read(v);
        // Appends each item as a decimal digit, so 1 and 2 give 12. A swapped order would give 21
        // and a lost item a single digit, which a plain sum would not tell apart as clearly.
        sum = sum * 10 + v;
    });
    EXPECT_EQ(sum, 12);
    const auto obj = (*args)[L"Obj"];
    EXPECT_EQ(obj->Type(), IObjectReader::Object);
    bool b = false;
    (*obj)[L"B"]->Read(b);
    EXPECT_TRUE(b);
    RpcFile back;
    (*args)[L"File"]->Read(back);
    // The expected bytes again carry their count, so that the comparison covers what follows the
    // leading NUL.
    EXPECT_EQ(back.ToBytes(), std::string("\0\x01<&>", 5));
    EXPECT_EQ(back.Name(), L"a<b>.txt");
    EXPECT_EQ(back.Id(), L"id-1");
}

}  // namespace
}  // namespace ovra::rpc
