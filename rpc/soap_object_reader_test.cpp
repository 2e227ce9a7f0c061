/*
 * Runs small XML texts through SoapParse and checks the resulting readers: envelope attributes,
 * kinds of nodes, scalars, files, cloning and refused input. Most tests walk a table of cases,
 * with the text put into the failure trace. Node readers only borrow from the root, so a test
 * keeps the root in a local variable, or does all its reading within the one expression that made
 * it.
 */
#include "rpc/soap_object_reader.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/text/destringify.h"
#include "base/values/rpc_file.h"
#include "rpc/rpc_errors.h"
#include "rpc/test_support.h"

namespace ovra::rpc {
namespace {

using test::ThrownMessage;

// Holds both results of a parse. The root has to outlive the readers taken from it.
struct Parsed {
    std::unique_ptr<IObjectReader> root;
    std::wstring ns;
};

Parsed ParseSoap(const std::wstring& xml) {
    std::wstringstream stream(xml);
    Parsed parsed;
    // SoapParse returns an owning raw pointer; the smart pointer takes it over at once.
    parsed.root.reset(SoapParse(stream, parsed.ns));
    return parsed;
}

// The reader of a node reached from the root by member names; valid while the root lives.
std::unique_ptr<IObjectReader> Node(const std::unique_ptr<IObjectReader>& root,
                                    std::initializer_list<const wchar_t*> path) {
    std::unique_ptr<IObjectReader> node;
    // Each step replaces the reader of the step before. That is harmless, since the new one points
    // into the root's tree and not into its predecessor. An empty path gives null.
    for (const wchar_t* name : path) node = node ? (*node)[name] : (*root)[name];
    return node;
}

// The s: and m: prefixes make every lookup by a plain name a check of local-name matching. The
// body argument goes in front of the method element and so takes the place of the body's first
// node.
std::wstring Envelope(const std::wstring& methodAttributes, const std::wstring& body = L"") {
    return L"<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Header/>"
           L"<s:Body>" +
           body + L"<m:Call" + methodAttributes + L"><A>1</A></m:Call></s:Body></s:Envelope>";
}

TEST(SoapObjectReaderTest, EnvelopeNamespaceAndProtocol) {
    // The two large numbers test the edges of int: 4294967296 is 2^32 and falls back to version 1,
    // while -2147483648 is the lowest value accepted. The latter is written as -2147483647 - 1
    // because 2147483648 alone does not fit an int.
    const struct {
        std::wstring xml;
        std::wstring ns;
        int protocol;
    } cases[] = {
        {Envelope(L" xmlns=\"urn:a\" protocol=\"5\""), L"urn:a", 5},
        {Envelope(L" protocol=\"abc\""), L"", 1},
        {Envelope(L" protocol=\"4294967296\""), L"", 1},
        {Envelope(L" protocol=\"-2147483648\""), L"", -2147483647 - 1},
        {Envelope(L""), L"", 1},
        {Envelope(L" xmlns:m=\"urn:m\" protocol=\"3\""), L"", 3},
        // The body's first node is a comment: its attributes are none.
        {Envelope(L" xmlns=\"urn:a\" protocol=\"5\"", L"<!-- note -->"), L"", 1},
        {L"<Envelope><Body><Call xmlns=\"urn:b\" protocol=\"2\"/></Body></Envelope>", L"urn:b", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        const Parsed parsed = ParseSoap(c.xml);
        EXPECT_EQ(parsed.ns, c.ns);
        EXPECT_EQ(parsed.root->ProtocolVersion(), c.protocol);
    }
    // The version is set on the root only after the parse, and the argument lies four levels
    // below; reading 6 there shows that each child reader takes it over from its parent.
    const Parsed parsed = ParseSoap(Envelope(L" protocol=\"6\""));
    const auto argument = Node(parsed.root, {L"Envelope", L"Body", L"Call", L"A"});
    EXPECT_EQ(argument->ProtocolVersion(), 6);
    EXPECT_TRUE(Node(parsed.root, {L"Envelope"})->HasMember(L"Header"));
    long a = 0;
    argument->Read(a);
    EXPECT_EQ(a, 1);
}

TEST(SoapObjectReaderTest, KindsOfNodes) {
    // The items column counts elements only. With two "array" children the first is the wrapper
    // and is empty, hence 0. Two blanks make a scalar because whitespace is not trimmed on
    // parsing, and an attribute alone leaves the node null.
    const struct {
        const wchar_t* xml;
        int type;
        unsigned long items;
    } cases[] = {
        {L"<r><a>1</a></r>", IObjectReader::Object, 1},
        {L"<r><a>1</a><b>2</b></r>", IObjectReader::Object, 2},
        {L"<r><a>1</a><a>2</a><b/></r>", IObjectReader::Array, 3},
        {L"<r><ARRAY><x>1</x><y>2</y><z/></ARRAY></r>", IObjectReader::Array, 3},
        {L"<r><array/><array/></r>", IObjectReader::Array, 0},
        {L"<r k=\"v\"></r>", IObjectReader::Null, 0},
        {L"<r>  </r>", IObjectReader::Scalar, 0},
        {L"<r><!-- c --><a>1</a><!-- c --><a>2</a></r>", IObjectReader::Array, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        const auto root = ParseSoap(c.xml).root;
        const auto r = Node(root, {L"r"});
        EXPECT_EQ(r->Type(), c.type);
        // With 0 items the index wraps round to the largest unsigned long, which must be absent
        // too, so one expression serves both kinds of row.
        EXPECT_EQ(r->HasChildItem(c.items - 1), c.items > 0);
        EXPECT_FALSE(r->HasChildItem(c.items));
        unsigned long seen = 0;
        // An object is walked as an array as well: its elements are passed without their names.
        if (c.type == IObjectReader::Array || c.type == IObjectReader::Object)
            r->IterateArray([&](const IObjectReader&) { ++seen; });
        EXPECT_EQ(seen, c.items);
    }

    // The items have different names, so only the wrapper makes this an array. Index 2 is the last
    // of three, and index 3 is the first one out of range.
    const auto listRoot = ParseSoap(L"<r><array><v>1</v><w>2</w><x>3</x></array></r>").root;
    const auto list = Node(listRoot, {L"r"});
    long value = 0;
    list->ApplyTo(2ul, [&](const IObjectReader& item) { item.Read(value); });
    EXPECT_EQ(value, 3);
    EXPECT_EQ(ThrownMessage([&] { list->ApplyTo(3ul, [](const IObjectReader&) {}); }),
              L"SoapObjectReader::Iterator::Get() out of range");

    // Members by local name; items of the same name each passed; attributes as a member.
    const auto objectRoot = ParseSoap(L"<p:r><p:a id=\"x\">1</p:a><b>2</b><b>3</b></p:r>").root;
    const auto object = Node(objectRoot, {L"r"});
    std::wstring names;
    object->IterateObject(
        [&](const StringView& name, const IObjectReader&) { names += name.to_string() + L","; });
    EXPECT_EQ(names, L"a,b,b,");
    // The prefix of the requested name is dropped as well, so x:a finds p:a.
    EXPECT_TRUE(object->HasMember(L"x:a"));
    EXPECT_FALSE(object->HasMember(L"c"));
    std::wstring id;
    (*(*(*object)[L"a"])[L"<xmlattr>"])[L"id"]->Read(id);
    EXPECT_EQ(id, L"x");
    // Returns a copy of the caught error so that message and offset can be checked afterwards. If
    // nothing is thrown, the empty message fails the comparison with "c".
    const ParseError missing = [&] {
        try {
            (*object)[L"c"];
        } catch (const ParseError& e) {
            return e;
        }
        return ParseError(L"");
    }();
    EXPECT_EQ(missing.ErrorMessage(), L"c");
    EXPECT_FALSE(missing.GetErrorOffset());
}

TEST(SoapObjectReaderTest, Scalars) {
    const auto root = ParseSoap(
                          L"<r><t> a &amp;&lt;b&gt; &#1046;&#x416; </t><i> -12 </i><u>7</u>"
                          L"<d>2.5</d><e>  </e><n>x1</n><bin>YWJj</bin><bad>!!</bad></r>")
                          .root;
    const auto r = Node(root, {L"r"});
    std::wstring text;
    (*r)[L"t"]->Read(text);
    // 1046 and hexadecimal 416 are the same character, so both notations must give Ж. The outer
    // blanks survive, because text is returned untrimmed.
    EXPECT_EQ(text, L" a &<b> ЖЖ ");
    // References resolve in attribute values as in text, but not inside CDATA or comments.
    const auto refs = ParseSoap(
                          L"<r a=\"&#x416;&#65;&#x1F600;\"><!-- &#1046; --><c><![CDATA[&#1046;]]>"
                          L"</c></r>")
                          .root;
    (*Node(refs, {L"r", L"<xmlattr>"}))[L"a"]->Read(text);
    EXPECT_EQ(text, L"ЖA\U0001F600");
    Node(refs, {L"r", L"c"})->Read(text);
    EXPECT_EQ(text, L"&#1046;");
    Node(refs, {L"r", L"<xmlcomment>"})->Read(text);
    EXPECT_EQ(text, L" &#1046; ");
    long i = 0;
    (*r)[L"i"]->Read(i);
    EXPECT_EQ(i, -12);
    unsigned long u = 0;
    (*r)[L"u"]->Read(u);
    EXPECT_EQ(u, 7u);
    double d = 0;
    (*r)[L"d"]->Read(d);
    EXPECT_EQ(d, 2.5);
    // Two blanks: a scalar by type, yet each numeric read trims them to nothing and reports null
    // with the message of its own type.
    const auto e = (*r)[L"e"];
    EXPECT_EQ(ThrownMessage([&] { e->Read(i); }), L"Value of Int64 type cannot be null");
    EXPECT_EQ(ThrownMessage([&] { e->Read(u); }), L"Value of UInt64 type cannot be null");
    EXPECT_EQ(ThrownMessage([&] { e->Read(d); }), L"Value of long type cannot be null");
    EXPECT_THROW((*r)[L"n"]->Read(i), DeStringifyError);
    std::ostringstream bytes;
    (*r)[L"bin"]->Read(bytes);
    EXPECT_EQ(bytes.str(), "abc");
    EXPECT_THROW((*r)[L"bad"]->Read(bytes), Exception);

    // The value column means nothing in the rows that expect an error.
    const struct {
        const wchar_t* text;
        bool value;
        const wchar_t* error;
    } booleans[] = {
        {L" TRUE ", true, L""}, {L"1", true, L""},       {L"False", false, L""},
        {L"0", false, L""},     {L"Yes", false, L"yes"}, {L"", false, L""},
    };
    for (const auto& c : booleans) {
        SCOPED_TRACE(c.text);
        const auto root = ParseSoap(L"<b>" + std::wstring(c.text) + L"</b>").root;
        const auto b = Node(root, {L"b"});
        // Starts as the opposite of the expected value, so a read that leaves it untouched fails.
        bool value = !c.value;
        // The empty text expects an error whose message is empty, so the error column alone cannot
        // mark that row.
        if (std::wstring(c.text).empty() || *c.error) {
            try {
                b->Read(value);
                ADD_FAILURE() << "no error";
            } catch (const ParseError& error) {
                EXPECT_EQ(error.ErrorMessage(), c.error);
            }
        } else {
            b->Read(value);
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST(SoapObjectReaderTest, FileObjects) {
    const auto root =
        ParseSoap(
            L"<r><full><ИмяФайла>a.txt</ИмяФайла><Ид>7</Ид><Данные>YWJj</Данные></full>"
            L"<empty><Данные></Данные></empty><none><Ид>1</Ид></none>"
            L"<prefixed><p:Данные>YWJj</p:Данные></prefixed>"
            L"<broken><Данные>!!</Данные></broken></r>")
            .root;
    const auto r = Node(root, {L"r"});
    // One object serves all the reads below, so their order matters: the later checks rely on what
    // the first read left behind.
    RpcFile file;
    (*r)[L"full"]->Read(file);
    EXPECT_EQ(file.ToBytes(), "abc");
    EXPECT_EQ(file.Size(), 3u);
    EXPECT_EQ(file.Name(), L"a.txt");
    EXPECT_EQ(file.Id(), L"7");
    (*r)[L"empty"]->Read(file);
    EXPECT_EQ(file.Size(), 0u);
    EXPECT_EQ(file.ToBytes(), "");
    // The second element has data only. Size and content are replaced, while name and id remain
    // from the first read.
    EXPECT_EQ(file.Name(), L"a.txt");
    EXPECT_EQ(file.Id(), L"7");
    // The first has an id but no data; the second has data under a prefixed name, which file
    // members do not match.
    for (const wchar_t* name : {L"none", L"prefixed"})
        EXPECT_EQ(ThrownMessage([&] { (*r)[name]->Read(file); }),
                  L"Reading error: file is not serialized properly");
    try {
        (*r)[L"broken"]->Read(file);
        ADD_FAILURE() << "no error";
    } catch (const InvalidParams& e) {
        EXPECT_EQ(e.ErrorMessage(), L"Base64 decoding error");
        EXPECT_EQ(e.ErrorCode(), -1);
    }
}

TEST(SoapObjectReaderTest, RootCloneOwnsItsDocument) {
    auto parsed = ParseSoap(Envelope(L" protocol=\"4\""));
    const std::unique_ptr<IObjectReader> clone = parsed.root->Clone();
    // Destroys the original tree, so the reads below succeed only if the clone has a copy of its
    // own.
    parsed.root.reset();
    EXPECT_EQ(clone->ProtocolVersion(), 4);
    long a = 0;
    Node(clone, {L"Envelope", L"Body", L"Call", L"A"})->Read(a);
    EXPECT_EQ(a, 1);
}

// The attribute value contains "/>", so a depth count that ignored quotes would take each start
// tag for a closed element and miss the nesting.
std::wstring NestedElements(std::size_t depth) {
    std::wstring text;
    for (std::size_t i = 0; i < depth; ++i) text += L"<a x=\"/>\">";
    for (std::size_t i = 0; i < depth; ++i) text += L"</a>";
    return text;
}

TEST(SoapObjectReaderTest, MalformedAndHostileXml) {
    std::wstringstream atEnd;
    // Reading from the empty stream sets its end flag, the state SoapParse refuses.
    atEnd.get();
    std::wstring ns;
    EXPECT_THROW(SoapParse(atEnd, ns), InvalidRequest);
    // A wrong closing tag, a start tag cut short and a character reference without valid digits.
    // The wording of the messages is left open.
    for (const wchar_t* xml : {L"<a><b></a>", L"<a", L"<a>&#xZZ;</a>"}) {
        SCOPED_TRACE(xml);
        try {
            ParseSoap(xml);
            ADD_FAILURE() << "no error";
        } catch (const ParseError& e) {
            EXPECT_FALSE(e.ErrorMessage().empty());
            EXPECT_FALSE(e.GetErrorOffset());
        }
    }

    // Declared entities are never expanded and external ones never read: the references
    // stay as text, however many the declarations would have made.
    std::wstring laughs = L"<!DOCTYPE r [<!ENTITY l0 \"ha\">";
    // Each entity names the one before it ten times, so expanding l9 would give 10^9 copies of
    // "ha", about two billion characters.
    for (int i = 1; i < 10; ++i) {
        laughs += L"<!ENTITY l" + std::to_wstring(i) + L" \"";
        for (int k = 0; k < 10; ++k) laughs += L"&l" + std::to_wstring(i - 1) + L";";
        laughs += L"\">";
    }
    laughs += L"]><r>&l9;</r>";
    const struct {
        std::wstring xml;
        std::wstring text;
    } entities[] = {
        {laughs, L"&l9;"},
        {L"<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/hostname\">]><r>&x;</r>", L"&x;"},
        {L"<!DOCTYPE r SYSTEM \"http://127.0.0.1:1/r.dtd\"><r>&x;</r>", L"&x;"},
        {L"<!DOCTYPE r [<!ENTITY % p SYSTEM \"file:///etc/hostname\"> %p;]><r>a</r>", L"a"},
    };
    for (const auto& c : entities) {
        SCOPED_TRACE(c.xml);
        std::wstring text;
        // The temporary root lives to the end of the full expression, long enough for the read.
        Node(ParseSoap(c.xml).root, {L"r"})->Read(text);
        EXPECT_EQ(text, c.text);
    }

    // Nesting: 512 levels are read; deeper is refused before the recursive reader runs.
    const auto deep = ParseSoap(NestedElements(512)).root;
    EXPECT_EQ(deep->Type(), IObjectReader::Object);
    // 513 is the first depth refused. 200000 checks that the nesting count itself copes with very
    // deep input.
    for (const std::size_t depth : {513u, 200000u}) {
        SCOPED_TRACE(depth);
        EXPECT_THROW(ParseSoap(NestedElements(depth)), ParseError);
    }
    // Markup that only looks like elements does not count.
    std::wstring flat = L"<r>";
    // Each round holds three unclosed <a> in a comment, a CDATA section and a processing
    // instruction. Counted as elements they would reach 1800 levels, far above 512; the real depth
    // is 2.
    for (int i = 0; i < 600; ++i) flat += L"<!--<a>--><![CDATA[<a>]]><?p <a>?><e/>";
    flat += L"</r>";
    // The comments between them are skipped, so the first two elements are both e, which makes an
    // array.
    EXPECT_EQ(Node(ParseSoap(flat).root, {L"r"})->Type(), IObjectReader::Array);
}

}  // namespace
}  // namespace ovra::rpc
