/*
 * Runs HttpHeaders through its text, object and binary forms with in-memory doubles. TreeReader
 * feeds nested texts to Read, TextWriter records what Write emits as one string, and BytesStream
 * holds the binary image between writing and reading. The corrupt-input cases each start from a
 * valid image, change it in one place and expect an exception with the old set kept. The object
 * form differs there: it empties the set first and keeps the pairs read before a failure. The
 * binary tests use fixed byte offsets, so they depend on the exact layout.
 */
#include "base/http/http_headers_forms.h"

#include <gtest/gtest.h>

#include <sstream>

#include "base/files/test_temp_folder.h"
#include "base/http/http_status.h"
#include "base/serialization/object_reader.h"
#include "base/serialization/object_writer.h"
#include "base/serialization/test_bytes_stream.h"
#include "base/text/exception.h"
#include "base/values/rpc_file.h"

namespace ovra {
namespace {

using test::BytesStream;
using test::ThrownMessage;

// An array tree of texts: a leaf holds a text, a branch holds items.
struct Tree {
    std::wstring text;
    std::vector<Tree> items;
    bool leaf = false;
    static Tree Leaf(std::wstring t) { return Tree{std::move(t), {}, true}; }
};

// Wraps one Tree node: a leaf reports Scalar, a branch Array. The reader keeps just a pointer, so
// the tree must outlive it and its clones. Read overloads with empty bodies leave the caller's
// variable untouched, which is enough because names and values are texts.
class TreeReader : public IObjectReader {
public:
    explicit TreeReader(const Tree& tree) : tree_(&tree) {}
    int Type() const override { return tree_->leaf ? Scalar : Array; }
    void Read(std::wstring& v) const override { v = tree_->text; }
    void Read(long&) const override {}
    void Read(unsigned long&) const override {}
    void Read(double&) const override {}
    void Read(bool&) const override {}
    void Read(std::ostream&) const override {}
    void Read(RpcFile&) const override {}
    void ReadString(std::wstring& v) const override { v = tree_->text; }
    bool HasMember(const StringView&) const override { return false; }
    bool HasChildItem(unsigned long i) const override { return i < tree_->items.size(); }
    int ProtocolVersion() const override { return 0; }
    std::unique_ptr<IObjectReader> Clone() const override {
        return std::make_unique<TreeReader>(*tree_);
    }
    void DoIterateObject(const MemberFunction&) const override {}
    // Every child gets a temporary reader that lives for one call, so a callback must not keep a
    // reference to it.
    void DoIterateArray(const ItemFunction& f) const override {
        for (const Tree& item : tree_->items) f(TreeReader(item));
    }
    void DoApplyTo(const StringView&, const ItemFunction&) const override {}
    void DoApplyTo(unsigned long i, const ItemFunction& f) const override {
        f(TreeReader(tree_->items.at(i)));
    }
    std::unique_ptr<IObjectReader> DoGetMember(const StringView&) const override { return {}; }

private:
    const Tree* tree_;
};

// Writes the calls as one text: "[" and "]" for arrays, texts quoted.
class TextWriter : public IObjectWriter {
public:
    std::wstring text;
    void WriteElem(long) override {}
    void WriteElem(unsigned long) override {}
    // No separator goes between elements, so a name and its value simply meet in the recorded
    // string.
    void WriteElem(const StringView& v) override { text += L"\"" + v.to_string() + L"\""; }
    void WriteElemAsIs(const StringView&) override {}
    void WriteElem(bool) override {}
    void WriteElem(float, unsigned int) override {}
    void WriteElem(double, unsigned int) override {}
    void WriteElem(const RpcFile&) override {}
    void WriteNullElem() override {}
    void WriteElem(const std::istream&) override {}
    void BeginWriteObject() override {}
    void EndWriteObject() override {}
    void BeginWriteObjectElem(const StringView&) override {}
    void EndWriteObjectElem(const StringView&) override {}
    void BeginWriteArray() override { text += L"["; }
    void EndWriteArray() override { text += L"]"; }
    int ProtocolVersion() const override { return 0; }
};

// Makes one inner array per entry and doesn't check its length, so a test can build a pair with
// one text or three as easily as a proper one.
Tree Pairs(std::vector<std::vector<std::wstring>> pairs) {
    Tree tree;
    for (auto& pair : pairs) {
        Tree item;
        for (auto& text : pair) item.items.push_back(Tree::Leaf(text));
        tree.items.push_back(item);
    }
    return tree;
}

TEST(HttpHeadersForms, StatusStreamsAsItsNumber) {
    std::ostringstream out;
    out << HttpStatus::NotFound << ' ' << HttpStatus::Created << ' ' << HttpStatus::Ok;
    EXPECT_EQ(out.str(), "13 201 0");
}

TEST(HttpHeadersForms, WireAndLogTexts) {
    HttpHeaders headers;
    headers.SetNamePolicy(HttpHeaders::AsIs);
    headers.Add(L"Host", L"a");
    headers.Add(L"Accept", L"b");
    EXPECT_EQ(headers.ToHttpString(false), L"Host: a\r\nAccept: b\r\n");
    // The flag adds the blank line that ends a header block; an empty set still gives that one
    // line.
    EXPECT_EQ(headers.ToHttpString(true), L"Host: a\r\nAccept: b\r\n\r\n");
    EXPECT_EQ(headers.ToString(), L"Host: a\nAccept: b");
    EXPECT_EQ(HttpHeaders().ToHttpString(true), L"\r\n");

    std::wstring text = L"GET / HTTP/1.1\r\n";
    // Appends to a string that already holds the request line. The returned view covers only the
    // added part.
    const StringView appended =
        headers.ToHttpString(StlContainerAllocator<std::wstring>(text), true);
    EXPECT_EQ(appended.to_string(), L"Host: a\r\nAccept: b\r\n\r\n");
    EXPECT_EQ(text, L"GET / HTTP/1.1\r\nHost: a\r\nAccept: b\r\n\r\n");

    HttpHeaders upper;
    upper.Add(L"Host", L"a");
    EXPECT_EQ(upper.ToHttpString(false), L"HOST: a\r\n");
}

TEST(HttpHeadersForms, LogTextMasksPrivateValues) {
    const std::wstring sid = L"00000000-0000-0000-0000-000000000000abc";
    const struct {
        const wchar_t* name;
        std::wstring value;
        bool hidden;
    } cases[] = {
        {L"Authorization", L"Basic dXNlcjpwYXNz", true},
        {L"proxy-authorization", L"Bearer token", true},
        {L"Cookie", L"lang=ru; theme=dark", true},
        {L"Set-Cookie", L"sid=secret; path=/", true},
        {L"x-ovrasessionid", sid, true},
        {L"Accept", L"text/html", false},
    };
    for (const auto& c : cases) {
        HttpHeaders headers;
        headers.Add(c.name, c.value);
        const std::wstring logged = headers.ToString();
        // Hidden means the whole value can't be found in the log text. The wire text must still
        // carry it, since masking is for logs alone.
        EXPECT_EQ(logged.find(c.value) == std::wstring::npos, c.hidden) << logged;
        EXPECT_NE(headers.ToHttpString(false).find(c.value), std::wstring::npos);
    }

    HttpHeaders headers;
    headers.Add(L"X-Secret", L"s3");
    headers.Add(L"Cookie", L"a=1");
    // The caller's names add to the built-in ones: Cookie isn't in this set and is hidden all the
    // same. The lower-case x-secret matches the stored X-SECRET.
    PrivateHeaderSet callers;
    callers.Add(L"x-secret");
    std::wstring logged;
    Stringify<HttpHeaders>::ToString(StlContainerAllocator<std::wstring>(logged), headers,
                                     &callers);
    EXPECT_EQ(logged, L"X-SECRET: ***value hidden***\nCOOKIE: ***value hidden***");
}

TEST(HttpHeadersForms, ObjectFormBothWays) {
    HttpHeaders headers;
    headers.Add(L"Host", L"a");
    headers.Add(L"x-b", L"2");
    TextWriter writer;
    Serialization<HttpHeaders>::Write(writer, headers);
    EXPECT_EQ(writer.text, L"[[\"HOST\"\"a\"][\"X-B\"\"2\"]]");

    const Tree tree = Pairs({{L"host", L"a"}, {L"x-b", L"2"}});
    HttpHeaders read;
    read.Add(L"old", L"1");
    Serialization<HttpHeaders>::Read(TreeReader(tree), read);
    EXPECT_EQ(read, headers);
}

TEST(HttpHeadersForms, ObjectFormRefusesBadPairs) {
    // The first pair is complete and is added before the second fails, so one header remains after
    // the throw.
    const Tree shortPair = Pairs({{L"a", L"1"}, {L"b"}});
    HttpHeaders read;
    EXPECT_EQ(ThrownMessage([&] { Serialization<HttpHeaders>::Read(TreeReader(shortPair), read); }),
              L"Failed to parse HttpHeaders object: not enought data in single header array");
    EXPECT_EQ(read.Count(), 1u);

    const Tree longPair = Pairs({{L"a", L"1", L"x"}});
    EXPECT_EQ(ThrownMessage([&] { Serialization<HttpHeaders>::Read(TreeReader(longPair), read); }),
              L"Failed to parse HttpHeaders object: extra data in single header array");

    // A line break inside a value would start a new header line on the wire. Read empties the set
    // before adding, and the refused pair isn't stored, so nothing is left.
    const Tree injected = Pairs({{L"a", L"1\r\nX-Evil: 1"}});
    EXPECT_NE(ThrownMessage([&] { Serialization<HttpHeaders>::Read(TreeReader(injected), read); }),
              L"");
    EXPECT_TRUE(read.Empty());
}

TEST(HttpHeadersForms, BinaryFormRoundTrip) {
    HttpHeaders headers;
    // Seventy headers pass the 64 slots of the first pack and leave six for one more. Values grow
    // by 15 characters from empty to 1035, reaching 600, the length kept as a long text, at i =
    // 40.
    for (int i = 0; i < 70; ++i) {
        headers.Add(L"Name-" + std::to_wstring(i), std::wstring(i * 15, L'a' + i % 26));
    }
    BytesStream stream;
    bs::BinarySerialization<HttpHeaders>::ImplSerialize(stream, headers, true);
    HttpHeaders read;
    bs::BinarySerialization<HttpHeaders>::ImplDeserialize(stream, read, true);
    EXPECT_EQ(read, headers);
    EXPECT_EQ(read.MorePackCount(), 1u);
    EXPECT_EQ(read.ToHttpString(true), headers.ToHttpString(true));
    EXPECT_EQ(*read.TryGet(L"name-69"), headers.GetValue(69));

    HttpHeaders asIs;
    asIs.SetNamePolicy(HttpHeaders::AsIs);
    asIs.Add(L"Mixed-Case", L"v");
    BytesStream second;
    bs::BinarySerialization<HttpHeaders>::ImplSerialize(second, asIs, false);
    // The slots take 64 * 32 bytes, and the bank 2404 whatever its use, so one short header gives
    // the same 4465 bytes as an empty set.
    EXPECT_EQ(second.bytes.size(), 2048u + 3 + 2404 + 2 + 8);
    bs::BinarySerialization<HttpHeaders>::ImplDeserialize(second, read, false);
    EXPECT_EQ(read.GetNamePolicy(), HttpHeaders::AsIs);
    EXPECT_EQ(read.GetName(0).to_string(), L"Mixed-Case");
}

// A set that never stored a text writes the empty own bank it stands for, and one read
// from that form takes headers as any other.
TEST(HttpHeadersForms, BinaryFormOfAnEmptySet) {
    BytesStream stream;
    bs::BinarySerialization<HttpHeaders>::ImplSerialize(stream, HttpHeaders(), true);
    // ASSERT rather than EXPECT, because the offsets used next would lie outside a shorter string.
    ASSERT_EQ(stream.bytes.size(), 2048u + 3 + 2404 + 2 + 8);
    EXPECT_EQ(stream.bytes[2048 + 1], 1) << "the set owns its bank";
    EXPECT_EQ(stream.bytes.substr(2048 + 3, 2404), std::string(2404, '\0'));
    HttpHeaders read;
    read.Add(L"Old", L"0");
    bs::BinarySerialization<HttpHeaders>::ImplDeserialize(stream, read, true);
    EXPECT_TRUE(read.Empty());
    read.Add(L"A", L"1");
    EXPECT_EQ(read.ToHttpString(false), L"A: 1\r\n");
}

std::string SerialisedOneHeader() {
    HttpHeaders headers;
    headers.Add(L"A", L"1");
    BytesStream stream;
    bs::BinarySerialization<HttpHeaders>::ImplSerialize(stream, headers, true);
    return stream.bytes;
}

TEST(HttpHeadersForms, BinaryFormRefusesCorruptInput) {
    const std::string good = SerialisedOneHeader();
    // The header count is the last 8 bytes, low byte first, so 65 written here is one more than
    // the 64 slots of the only pack.
    const std::size_t countAt = good.size() - 8;
    const auto withByte = [&](std::size_t at, char byte) {
        std::string bytes = good;
        bytes[at] = byte;
        return bytes;
    };
    // Offsets point into the first slot and the bank. Bank texts start at 2048 + 3 + 4, four bytes
    // a character; the name A and its end take cells 0 and 1, so the value is cell 2. Byte 28 is
    // the low byte of the value's room: raised from 1 to 2, it needs one cell more than the bank
    // has in use. The same change in byte 16 stretches the name's room into the value.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"count beyond the slots", withByte(countAt, 65)},
        {"value outside the bank", withByte(23, 0x7f)},
        {"CR in a value", withByte(2048 + 3 + 4 + 4 * 2, '\r')},
        {"huge pack count",
         good.substr(0, 2048) + "\1\1\1" + std::string(4, '\xff') + good.substr(2051)},
        {"truncated", good.substr(0, good.size() - 3)},
        // The set finds a header by its name's hash, and writes new texts behind the bank's
        // use and over a text's room: none of them may come from the form unchecked.
        {"name hash that is not its name's", withByte(0, 0x7f)},
        {"bank use beyond its cells", withByte(2051 + 1, 0x7f)},
        {"text room beyond the bank", withByte(28 + 1, 0x7f)},
        {"text room over another text", withByte(16, 2)},
        {"text room beyond the bank's use", withByte(28, 2)},
    };
    for (const auto& c : cases) {
        HttpHeaders read;
        read.Add(L"Kept", L"v");
        BytesStream stream(c.bytes);
        EXPECT_NE(ThrownMessage([&] {
                      bs::BinarySerialization<HttpHeaders>::ImplDeserialize(stream, read, true);
                  }),
                  L"")
            << c.what;
        // A huge pack count must run out of input in small reads, not turn into one giant request.
        EXPECT_LE(stream.largestRead, 4096u) << c.what;
        EXPECT_EQ(read.GetName(0).to_string(), L"KEPT") << c.what;
    }
}

}  // namespace
}  // namespace ovra
