/*
 * Tests the object reader and writer interfaces, the copier between them and the parse errors,
 * with GoogleTest. A test builds a Node tree in memory and lets NodeReader present it through
 * IObjectReader; where output matters, RecordingWriter turns the writer calls into lines of text
 * that are compared as a vector. Readers only point into the tree, so a tree has to outlive the
 * readers made on it. Because the fixtures override little beyond what an implementation must
 * supply, the expectations mostly pin down behaviour of the base classes and of Reader2Writer.
 */
#include "base/serialization/object_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "base/serialization/object_parse_error.h"
#include "base/serialization/object_writer.h"
#include "base/serialization/reader_to_writer.h"
#include "base/text/error_log.h"
#include "base/values/decimal.h"
#include "base/values/rpc_file.h"

namespace ovra {
namespace {

// A small in-memory tree: what a parser of some notation would hand out.
struct Node {
    // Declared here and defaulted after the class: Clang otherwise instantiates the member
    // vectors of pairs while Node is still incomplete.
    Node();
    Node(const Node&);
    // noexcept matters to std::vector: when it grows, it moves the nodes it holds with their
    // subtrees, whereas with a move that might throw it would copy them.
    Node(Node&&) noexcept;
    Node& operator=(const Node&);
    Node& operator=(Node&&) noexcept;
    ~Node();

    // `type` decides which of the fields below count, and `scalarType` matters only when it is
    // Scalar. A default Node is therefore a null.
    int type = IObjectReader::Null;
    int scalarType = IObjectReader::NoScalar;
    bool boolean = false;
    long integer = 0;
    double number = 0;
    // Serves three kinds: the value of a String, the name of a File and, when a test sets it, the
    // source text of a Double.
    std::wstring text;
    // A vector of pairs rather than a map, so members keep the order they were given in, which the
    // copy tests compare.
    std::vector<std::pair<std::wstring, Node>> members;
    std::vector<Node> items;

    static Node Bool(bool v) {
        return Scalar(IObjectReader::Bool, [&](Node& n) { n.boolean = v; });
    }
    static Node Int(long v) {
        return Scalar(IObjectReader::Integer, [&](Node& n) { n.integer = v; });
    }
    static Node Dbl(double v) {
        return Scalar(IObjectReader::Double, [&](Node& n) { n.number = v; });
    }
    static Node Text(std::wstring v) {
        return Scalar(IObjectReader::String, [&](Node& n) { n.text = std::move(v); });
    }
    static Node File(std::wstring name) {
        return Scalar(IObjectReader::File, [&](Node& n) { n.text = std::move(name); });
    }
    static Node Array(std::vector<Node> items) {
        Node n;
        n.type = IObjectReader::Array;
        n.items = std::move(items);
        return n;
    }
    static Node Object(std::vector<std::pair<std::wstring, Node>> members) {
        Node n;
        n.type = IObjectReader::Object;
        n.members = std::move(members);
        return n;
    }

private:
    // Sets both type tags and leaves the payload to `fill`. The callback runs before this function
    // returns, so the factories can let their lambdas capture parameters by reference.
    template <class F>
    static Node Scalar(int kind, F&& fill) {
        Node n;
        n.type = IObjectReader::Scalar;
        n.scalarType = kind;
        fill(n);
        return n;
    }
};

inline Node::Node() = default;
inline Node::Node(const Node&) = default;
inline Node::Node(Node&&) noexcept = default;
inline Node& Node::operator=(const Node&) = default;
inline Node& Node::operator=(Node&&) noexcept = default;
inline Node::~Node() = default;

// Implements only the operations the interface leaves pure; the defaults under test stay.
class NodeReader : public IObjectReader {
public:
    // Keeps the address of `node`, not a copy. `context` goes into the inherited context_, and the
    // readers created below for children are not given it.
    explicit NodeReader(const Node& node, std::wstring context = {}) : node_(&node) {
        context_ = std::move(context);
    }

    int Type() const override { return node_->type; }
    // For anything but a scalar the base class answers; its default is checked to be -1 further
    // down.
    int ScalarType() const override {
        return node_->type == Scalar ? node_->scalarType : IObjectReader::ScalarType();
    }
    // The typed reads return their field without looking at scalarType and convert nothing: a node
    // made by Int(5) reads as an empty string here, not as "5".
    void Read(std::wstring& v) const override { v = node_->text; }
    void Read(long& v) const override { v = node_->integer; }
    void Read(unsigned long& v) const override { v = static_cast<unsigned long>(node_->integer); }
    void Read(double& v) const override { v = node_->number; }
    void Read(bool& v) const override { v = node_->boolean; }
    void Read(std::ostream& v) const override { v << "bytes"; }
    void Read(RpcFile& v) const override { v.SetName(node_->text); }
    // Returns the stored text even for numbers, so a test can make the text and the double
    // disagree. A node from Dbl alone has an empty text.
    void ReadString(std::wstring& v) const override { v = node_->text; }
    bool HasMember(const StringView& name) const override { return Find(name) != nullptr; }
    // Needs no type check: Array is the only factory that fills `items`, so for other kinds the
    // vector is empty and no index is below its size.
    bool HasChildItem(unsigned long index) const override { return index < node_->items.size(); }
    int ProtocolVersion() const override { return 3; }
    // The copy shares the node and keeps the context, so it may outlive this reader but not the
    // tree.
    std::unique_ptr<IObjectReader> Clone() const override {
        return std::make_unique<NodeReader>(*node_, context_);
    }
    // The child reader is a temporary that ends when the callback returns, so a callback that
    // wants to keep it must Clone it. Members come in insertion order.
    void DoIterateObject(const MemberFunction& f) const override {
        for (const auto& [name, member] : node_->members) f(StringView(name), NodeReader(member));
    }
    void DoIterateArray(const ItemFunction& f) const override {
        for (const Node& item : node_->items) f(NodeReader(item));
    }
    void DoApplyTo(const StringView& name, const ItemFunction& f) const override {
        f(NodeReader(*Find(name)));
    }
    void DoApplyTo(unsigned long index, const ItemFunction& f) const override {
        f(NodeReader(node_->items.at(index)));
    }
    std::unique_ptr<IObjectReader> DoGetMember(const StringView& name) const override {
        const Node* member = Find(name);
        // Throws, so the dereference below sees only a found member.
        // MissingMemberIsTheImplementationsParseError checks that this very exception reaches the
        // caller of operator[].
        if (!member) detail::ThrowObjectParseError(L"no such member");
        return std::make_unique<NodeReader>(*member);
    }

private:
    // Linear search in insertion order, so with duplicate names the first one wins. A node without
    // members, such as a scalar, gives null.
    const Node* Find(const StringView& name) const {
        for (const auto& [key, member] : node_->members)
            if (StringView(key) == name) return &member;
        return nullptr;
    }

    const Node* node_;
};

// Records every call as one line, so a test can compare the whole sequence.
class RecordingWriter : public IObjectWriter {
public:
    // Values are recorded as a kind and the value, such as "long 1", and containers as bare
    // brackets. The kind shows which overload was called, so "text 5" and "asis 5" stay distinct.
    std::vector<std::wstring> calls;

    void WriteElem(long v) override { calls.push_back(L"long " + std::to_wstring(v)); }
    void WriteElem(unsigned long v) override { calls.push_back(L"ulong " + std::to_wstring(v)); }
    void WriteElem(const StringView& v) override { calls.push_back(L"text " + v.to_string()); }
    void WriteElemAsIs(const StringView& v) override { calls.push_back(L"asis " + v.to_string()); }
    void WriteElem(bool v) override { calls.push_back(v ? L"bool true" : L"bool false"); }
    void WriteElem(float v, unsigned int digits) override {
        calls.push_back(L"float " + std::to_wstring(v) + L" " + std::to_wstring(int(digits)));
    }
    void WriteElem(double v, unsigned int digits) override {
        // A stream is used because std::to_wstring would print 2.5 as 2.500000. It keeps six
        // significant digits, so 0.30000000000000004 is recorded as 0.3. The cast to int makes
        // kDefaultDigits, which is ~0u, show up as -1.
        std::wostringstream s;
        s << L"double " << v << L" " << int(digits);
        calls.push_back(s.str());
    }
    void WriteElem(const RpcFile& v) override { calls.push_back(L"file " + v.Name()); }
    void WriteNullElem() override { calls.push_back(L"null"); }
    void WriteElem(const std::istream&) override { calls.push_back(L"binary"); }
    void BeginWriteObject() override { calls.push_back(L"{"); }
    void EndWriteObject() override { calls.push_back(L"}"); }
    // A member opens as "<a" and closes as "a>", so the name passed at both ends is checked.
    void BeginWriteObjectElem(const StringView& n) override {
        calls.push_back(L"<" + n.to_string());
    }
    void EndWriteObjectElem(const StringView& n) override { calls.push_back(n.to_string() + L">"); }
    void BeginWriteArray() override { calls.push_back(L"["); }
    void EndWriteArray() override { calls.push_back(L"]"); }
    int ProtocolVersion() const override { return 0; }
};

// Returns the Exception part by value, which drops the derived type; tests that need
// RPCObjectParseException catch it themselves. Exceptions outside the Exception hierarchy pass
// through to GoogleTest.
template <class F>
Exception CatchException(F&& f) {
    try {
        f();
    } catch (const Exception& e) {
        return e;
    }
    // ADD_FAILURE records the failure and goes on. FAIL would not compile here, since it returns
    // without a value and this function must return an Exception.
    ADD_FAILURE() << "no exception";
    return Exception(L"");
}

TEST(ObjectReader, MemberCarriesParentContextTextUnchanged) {
    const Node tree = Node::Object({{L"a", Node::Int(1)}});
    EXPECT_EQ(NodeReader(tree)[L"a"]->ContextText(), L"");
    // DoGetMember builds the child without a context, so "ctx" can only have been put there by the
    // base class's operator[].
    EXPECT_EQ(NodeReader(tree, L"ctx")[L"a"]->ContextText(), L"ctx");
}

TEST(ObjectReader, MissingMemberIsTheImplementationsParseError) {
    const Node tree = Node::Object({});
    try {
        (void)NodeReader(tree)[L"absent"];
        FAIL() << "no exception";
    } catch (const RPCObjectParseException& e) {
        EXPECT_EQ(e.ErrorCode(), -1);
        EXPECT_EQ(e.ErrorMessage(), L"no such member");
        // The user message is the general one, while the specific text stays in ErrorMessage().
        EXPECT_EQ(e.ErrorUserMessage(), INTERNAL_SERVER_ERROR_MSG);
    }
}

// NodeReader supplies no count, so the base class has to get it through the iteration hooks.
// Scalars and null count as 0 here, although IterateAll throws for them.
TEST(ObjectReader, NumberOfChildItemsCountsByIteration) {
    struct Case {
        const char* what;
        Node node;
        unsigned long expected;
    };
    const Case cases[] = {
        {"scalar", Node::Int(5), 0},
        {"null", Node(), 0},
        {"empty object", Node::Object({}), 0},
        {"empty array", Node::Array({}), 0},
        {"object", Node::Object({{L"a", Node()}, {L"b", Node::Int(1)}}), 2},
        {"array", Node::Array({Node(), Node(), Node::Text(L"x")}), 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NodeReader(c.node).NumberOfChildItems(), c.expected) << c.what;
}

TEST(ObjectReader, IterateAllNamesMembersButNotItems) {
    const Node object = Node::Object({{L"x", Node::Int(1)}, {L"y", Node::Int(2)}});
    std::vector<std::wstring> names;
    NodeReader(object).IterateAll([&](boost::optional<StringView> name, const IObjectReader&) {
        // ASSERT_TRUE leaves only the lambda, not the test, but that is enough to keep the next
        // line from dereferencing an empty optional.
        ASSERT_TRUE(name);
        names.push_back(name->to_string());
    });
    EXPECT_EQ(names, (std::vector<std::wstring>{L"x", L"y"}));

    const Node array = Node::Array({Node::Int(1), Node::Int(2)});
    long sum = 0;
    NodeReader(array).IterateAll([&](boost::optional<StringView> name, const IObjectReader& item) {
        EXPECT_FALSE(name);
        long v = 0;
        item.Read(v);
        sum += v;
    });
    // 1 + 2 = 3 shows that both items were visited, once each.
    EXPECT_EQ(sum, 3);
}

TEST(ObjectReader, IterateAllRefusesScalarsAndNull) {
    for (const Node& node : {Node::Int(1), Node()}) {
        const Exception e = CatchException([&] {
            NodeReader(node).IterateAll([](boost::optional<StringView>, const IObjectReader&) {});
        });
        EXPECT_EQ(e.ErrorMessage(), L"The value is neither an object nor an array.");
        EXPECT_EQ(e.ErrorCode(), -1);
        // This refusal carries an empty user message, unlike the parse errors, which carry
        // INTERNAL_SERVER_ERROR_MSG.
        EXPECT_EQ(e.ErrorUserMessage(), L"");
    }
}

TEST(ObjectReader, ApplyToReachesMemberAndItem) {
    const Node tree = Node::Object({{L"list", Node::Array({Node::Text(L"a"), Node::Text(L"b")})}});
    std::wstring got;
    NodeReader(tree).ApplyTo(L"list", [&](const IObjectReader& list) {
        // Index 1 is the second item, hence "b". The inner call is nested because `list` is valid
        // only while its callback runs.
        list.ApplyTo(1ul, [&](const IObjectReader& item) { item.Read(got); });
    });
    EXPECT_EQ(got, L"b");
}

TEST(ObjectReader, DefaultScalarKindAndCustomReaderAreEmpty) {
    struct Plain : NodeReader {
        using NodeReader::NodeReader;
        // The qualified call skips NodeReader's override. As the node really is an Integer, the -1
        // expected below must come from the base default and not from the data.
        int ScalarType() const override { return IObjectReader::ScalarType(); }
    };
    const Node node = Node::Int(1);
    EXPECT_EQ(Plain(node).ScalarType(), -1);
    EXPECT_EQ(Plain(node).TryGetCustomReader<long>(), nullptr);
}

class TextCustomWriter : public RecordingWriter, public ICustomWriter<std::wstring> {
public:
    void WriteObject(const std::wstring& value) override { calls.push_back(L"custom " + value); }
    ICustomWriterBase* DoTryGetCustomWriter(const TypeIndex& type) override {
        // The cast picks the ICustomWriter<std::wstring> part of this object. TryGetCustomWriter
        // casts the returned base pointer back down to exactly that type, so the key compared here
        // and the type of the cast must agree.
        if (type == TypeIndex(typeid(std::wstring)))
            return static_cast<ICustomWriter<std::wstring>*>(this);
        return nullptr;
    }
};

TEST(ObjectWriter, CustomWriterIsFoundByTypeAndItsFormatFormForwards) {
    TextCustomWriter writer;
    IObjectWriter& generic = writer;
    EXPECT_EQ(generic.TryGetCustomWriter<long>(), nullptr);
    ICustomWriter<std::wstring>* custom = generic.TryGetCustomWriter<std::wstring>();
    ASSERT_NE(custom, nullptr);
    custom->WriteObject(L"a");
    // The field-format form ignores the format unless the writer overrides it.
    alignas(8) const char format[8] = {};
    custom->WriteObject(L"b", *reinterpret_cast<const IFldFormat*>(format));
    EXPECT_EQ(writer.calls, (std::vector<std::wstring>{L"custom a", L"custom b"}));
}

TEST(ObjectWriter, DecimalIsWrittenByDefaultAsItsTextUnquoted) {
    RecordingWriter writer;
    // The call goes through the base because the WriteElem overloads in RecordingWriter hide the
    // inherited Decimal one from name lookup.
    IObjectWriter& generic = writer;
    // Three fractional digits pad -12.5 to -12.500, which shows that the text comes from the
    // Decimal with its precision.
    Decimal value(Decimal::DecimalPrecision(3));
    value.From(std::wstring(L"-12.5"));
    generic.WriteElem(value);
    EXPECT_EQ(writer.calls, (std::vector<std::wstring>{L"asis -12.500"}));
}

TEST(Reader2Writer, CopiesTreeInOrder) {
    const Node tree =
        Node::Object({{L"a", Node::Array({Node::Int(1), Node::Dbl(2.5), Node::Text(L"x"),
                                          Node::Bool(true), Node()})}});
    RecordingWriter writer;
    Reader2Writer(NodeReader(tree), writer);
    // The member's name brackets its value, and the array is closed before the member. The Dbl
    // node has an empty text, so it arrives as a double with the default digits, shown as -1.
    const std::vector<std::wstring> expected = {
        L"{",    L"<a", L"[",  L"long 1", L"double 2.5 -1", L"text x", L"bool true",
        L"null", L"]",  L"a>", L"}"};
    EXPECT_EQ(writer.calls, expected);
}

// A double's text (ReadString) goes to the writer as it is only where it says more than the
// double: more digits than a double carries, or the same double in a form of its own. A text
// with fewer digits than the double needs, another number or no number leaves the double to
// the writer.
TEST(Reader2Writer, DoubleTextsThatSayMoreThanTheDoubleAreCopiedAsText) {
    // Rows that stay doubles do so for different reasons: 1.5 and 3.0 add nothing, 0.3 and 1.50
    // are other numbers than their doubles, and 01.5, +1.5 and .15e1 equal 1.5 but are not valid
    // JSON numbers, which matters for text that would be written unquoted.
    const struct {
        double value;
        const wchar_t* text;
        const wchar_t* call;
    } cases[] = {
        {12345678901234567890.12, L"12345678901234567890.12", L"asis 12345678901234567890.12"},
        {-1e-30, L"-0.0000000000000000000000000000010000000000000000000001",
         L"asis -0.0000000000000000000000000000010000000000000000000001"},
        {1.5, L"1.50", L"asis 1.50"},
        {100000.0, L"1E5", L"asis 1E5"},
        {0.0025, L"2.5e-3", L"asis 2.5e-3"},
        {1.5, L"1.5", L"double 1.5 -1"},
        {3.0, L"3.0", L"double 3 -1"},
        {0.30000000000000004, L"0.3", L"double 0.3 -1"},
        {2.0, L"1.50", L"double 2 -1"},
        {1.5, L"", L"double 1.5 -1"},
        {1.5, L"1.5x", L"double 1.5 -1"},
        {1.5, L"01.5", L"double 1.5 -1"},
        {1.5, L"+1.5", L"double 1.5 -1"},
        {1.5, L".15e1", L"double 1.5 -1"},
        {std::numeric_limits<double>::infinity(), L"inf", L"double inf -1"},
    };
    for (const auto& c : cases) {
        Node number = Node::Dbl(c.value);
        // From here Read(double&) and ReadString give independent answers, which is the situation
        // Reader2Writer has to judge.
        number.text = c.text;
        RecordingWriter writer;
        Reader2Writer(NodeReader(number), writer);
        EXPECT_EQ(writer.calls, std::vector<std::wstring>{c.call}) << c.text;
    }
}

TEST(Reader2Writer, CopiesFileScalar) {
    const Node tree = Node::Array({Node::File(L"doc.pdf")});
    RecordingWriter writer;
    Reader2Writer(NodeReader(tree), writer);
    EXPECT_EQ(writer.calls, (std::vector<std::wstring>{L"[", L"file doc.pdf", L"]"}));
}

TEST(Reader2Writer, UnknownKindsFailAndKeepWhatWasWritten) {
    Node unknownScalar = Node::Int(1);
    // The node remains a Scalar with only its kind unknown, so the failure comes from choosing the
    // scalar kind. The next node fails one step earlier, on `type` itself.
    unknownScalar.scalarType = IObjectReader::NoScalar;
    Node unknownType;
    unknownType.type = 7;
    struct Case {
        Node node;
        const wchar_t* message;
    };
    // Messages are compared in full, and only the first ends with a full stop.
    const Case cases[] = {
        {Node::Array({Node::Int(1), unknownScalar}),
         L"Неизвестный тип скалярного содержимого в объекте класса IObjectReader."},
        {Node::Array({Node::Int(1), unknownType}),
         L"Непредусмотренный тип значения в объекте класса IObjectReader"},
    };
    for (const Case& c : cases) {
        RecordingWriter writer;
        const Exception e = CatchException([&] { Reader2Writer(NodeReader(c.node), writer); });
        EXPECT_EQ(e.ErrorMessage(), c.message);
        EXPECT_EQ(e.ErrorCode(), -1);
        // The known item before the bad one is already written and no "]" follows. After a failure
        // the output is therefore a cut-off tree with its array still open.
        EXPECT_EQ(writer.calls, (std::vector<std::wstring>{L"[", L"long 1"}));
    }
}

// The least a reader can be: Clone is all it must supply.
class MinimalReader : public EmptyObjectReader {
public:
    // There is no state to carry over, so a new object is as good as a copy.
    std::unique_ptr<IObjectReader> Clone() const override {
        return std::make_unique<MinimalReader>();
    }
};

TEST(EmptyObjectReader, AnswersAsAnEmptyScalar) {
    MinimalReader reader;
    // Being a Scalar explains the answers below: no children are counted, and IterateAll refuses
    // the value as neither object nor array.
    EXPECT_EQ(reader.Type(), IObjectReader::Scalar);
    EXPECT_EQ(reader.ScalarType(), -1);
    EXPECT_FALSE(reader.HasMember(L"a"));
    EXPECT_FALSE(reader.HasChildItem(0));
    EXPECT_EQ(reader.ProtocolVersion(), 0);
    EXPECT_EQ(reader.NumberOfChildItems(), 0u);
    EXPECT_EQ(reader.TryGetCustomReader<bool>(), nullptr);
    EXPECT_EQ(CatchException([&] {
                  reader.IterateAll([](boost::optional<StringView>, const IObjectReader&) {});
              }).ErrorMessage(),
              L"The value is neither an object nor an array.");
}

TEST(EmptyObjectReader, UnimplementedOperationsNameThemselves) {
    MinimalReader reader;
    std::wstring text;
    long integer;
    RpcFile file;
    std::ostringstream bytes;
    const auto noItem = [](const IObjectReader&) {};
    struct Case {
        // std::function lets lambdas of different types share one array. They capture the locals
        // above by reference, so the table must not outlive them.
        std::function<void()> call;
        const wchar_t* message;
    };
    // The messages name the function that throws, not the one called: ReadString reports Read, and
    // IterateObject, IterateArray and ApplyTo report their Do hooks.
    const Case cases[] = {
        {[&] { reader.Read(text); }, L"Function EmptyObjectReader::Read not implemented"},
        {[&] { reader.Read(integer); }, L"Function EmptyObjectReader::Read not implemented"},
        {[&] { reader.Read(bytes); }, L"Function EmptyObjectReader::Read not implemented"},
        {[&] { reader.Read(file); }, L"Function EmptyObjectReader::Read not implemented"},
        {[&] { reader.ReadString(text); }, L"Function EmptyObjectReader::Read not implemented"},
        {[&] { (void)reader[L"a"]; }, L"Function EmptyObjectReader::operator[] not implemented"},
        {[&] { reader.IterateObject([](const StringView&, const IObjectReader&) {}); },
         L"Function EmptyObjectReader::DoIterateObject not implemented"},
        {[&] { reader.IterateArray(noItem); },
         L"Function EmptyObjectReader::DoIterateArray not implemented"},
        {[&] { reader.ApplyTo(L"a", noItem); },
         L"Function EmptyObjectReader::DoApplyTo not implemented"},
        {[&] { reader.ApplyTo(0ul, noItem); },
         L"Function EmptyObjectReader::DoApplyTo not implemented"},
    };
    for (const Case& c : cases) {
        const Exception e = CatchException(c.call);
        EXPECT_EQ(e.ErrorMessage(), c.message);
        EXPECT_EQ(e.ErrorCode(), -1);
        EXPECT_EQ(e.ErrorUserMessage(), INTERNAL_SERVER_ERROR_MSG);
    }
}

TEST(ObjectParseError, ThrowsParseExceptionWithSignature) {
    try {
        detail::ThrowObjectParseError(7, StringView(L"bad input"));
        FAIL() << "no exception";
    } catch (const RPCObjectParseException& e) {
        EXPECT_EQ(e.ErrorCode(), 7);
        EXPECT_EQ(e.ErrorMessage(), L"bad input");
        EXPECT_EQ(e.ErrorUserMessage(), INTERNAL_SERVER_ERROR_MSG);
        const std::vector<TypeIndex> signature = e.ClassSignature();
        // An assertion rather than an expectation, since the two lines below index the vector. The
        // signature runs from the base class to the derived one.
        ASSERT_EQ(signature.size(), 2u);
        EXPECT_EQ(signature[0], TypeIndex(typeid(Exception)));
        EXPECT_EQ(signature[1], TypeIndex(typeid(RPCObjectParseException)));
    }
    try {
        detail::ThrowObjectParseError(L"bad");
    } catch (const RPCObjectParseException& e) {
        // -1 is the code when the caller gives only a text.
        EXPECT_EQ(e.ErrorCode(), -1);
    }
}

}  // namespace
}  // namespace ovra
