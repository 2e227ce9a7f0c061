// Reading the dynamic values from an object tree: a tree built from the input (any shape,
// any depth, scalars of any kind) is read as AnyValue, HashTable and MixedArray. Reading
// fails only through ovra::Exception, never deeper than the nesting limit allows, and what
// it read writes as JSON text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/serialization/dynamic_value_serialization.h"
#include "base/values/hash_table.h"
#include "base/values/mixed_array.h"
#include "fuzz/fuzz_support.h"

namespace {

using ovra::IObjectReader;
using ovra::StringView;

// Turns raw input into a tree and shows that tree to the library's deserialisers through their own
// reader interface. Bytes is a cursor that Build drains depth first, so one pass settles the
// shape, the names and the scalars. TreeReader is a view of one Node that hands out further views
// of its children and throws where the node holds another kind. The entry point reads the same
// root as three value types in turn, so the tree has to outlive its readers.
struct Node {
    int type = IObjectReader::Null;
    int scalarKind = IObjectReader::NoScalar;
    bool boolean = false;
    long integer = 0;
    double number = 0;
    std::wstring text;
    std::wstring name;  // of an object's member
    // Since C++17 a vector may be declared with its own still incomplete element type, which lets
    // a node own its children by value.
    std::vector<Node> members;
    std::vector<Node> items;
};

// Takes the input from the front; past its end every read gives zeros.
class Bytes {
public:
    Bytes(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Empty() const { return pos_ >= size_; }
    uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    template <class T>
    T Raw() {
        // Zeroed first because fewer than sizeof(T) bytes may be left: with 01 02 remaining, a
        // little-endian long becomes 0x0201.
        T value{};
        const std::size_t n = std::min(sizeof(T), size_ - std::min(pos_, size_));
        std::memcpy(&value, data_ + pos_, n);
        pos_ += n;
        return value;
    }
    std::wstring Text() {
        const std::size_t n = std::min<std::size_t>(Byte(), size_ - std::min(pos_, size_));
        const std::string bytes(reinterpret_cast<const char*>(data_ + pos_), n);
        pos_ += n;
        return ovra::fuzz::Wide(bytes);
    }

private:
    const uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Recursion ends because each nested level takes an operation byte and a count byte from the
// input, so depth is bounded by the input's length, not by a limit here.
Node Build(Bytes& in) {
    Node node;
    const uint8_t op = in.Byte();
    switch (op % 9) {
        case 0:
            break;  // null
        case 1:
            node.type = IObjectReader::Scalar;
            node.scalarKind = IObjectReader::Bool;
            node.boolean = (in.Byte() & 1) != 0;
            break;
        case 2:
            node.type = IObjectReader::Scalar;
            node.scalarKind = IObjectReader::Integer;
            node.integer = in.Raw<long>();
            break;
        case 3:
            node.type = IObjectReader::Scalar;
            node.scalarKind = IObjectReader::Double;
            node.number = in.Raw<double>();
            break;
        case 4:
        case 5:  // a file, or a scalar that does not tell its kind
            node.type = IObjectReader::Scalar;
            // The operation byte's high bit splits case 5: 131 % 9 is 5 with the bit set, giving
            // File, while plain 5 gives NoScalar. Only ReadString hands out the text of a NoScalar
            // leaf.
            node.scalarKind = op % 9 == 4 ? IObjectReader::String
                              : op & 0x80 ? IObjectReader::File
                                          : IObjectReader::NoScalar;
            node.text = in.Text();
            break;
        case 6: {
            node.type = IObjectReader::Array;
            // At most four children: a count byte of 12 gives 12 % 5 = 2. Testing Empty() before
            // each one stops the list early when the input runs out.
            for (uint8_t n = in.Byte() % 5; n > 0 && !in.Empty(); --n)
                node.items.push_back(Build(in));
            break;
        }
        case 7: {
            node.type = IObjectReader::Object;
            for (uint8_t n = in.Byte() % 5; n > 0 && !in.Empty(); --n) {
                // The name precedes its value in the input, so it is taken before Build moves the
                // cursor on. Names may repeat or be empty.
                std::wstring name = in.Text();
                node.members.push_back(Build(in));
                node.members.back().name = std::move(name);
            }
            break;
        }
        default:
            node.type = in.Byte();  // a type the interface does not name
            break;
    }
    return node;
}

// Throws the exception type that ReadAs catches, so a refused leaf counts as an ordinary failed
// read.
[[noreturn]] void Mismatch() { throw ovra::Exception(-1, L"the leaf holds another kind"); }

class TreeReader : public IObjectReader {
public:
    explicit TreeReader(const Node& node) : node_(&node) {}

    int Type() const override { return node_->type; }
    int ScalarType() const override { return node_->scalarKind; }
    void Read(std::wstring& v) const override {
        if (node_->scalarKind != String && node_->scalarKind != File) Mismatch();
        v = node_->text;
    }
    void Read(long& v) const override {
        if (node_->scalarKind != Integer) Mismatch();
        v = node_->integer;
    }
    void Read(unsigned long& v) const override {
        if (node_->scalarKind != Integer) Mismatch();
        // Negative integers are not refused but wrap: -1 reads as the largest unsigned long.
        v = static_cast<unsigned long>(node_->integer);
    }
    void Read(double& v) const override {
        if (node_->scalarKind != Double) Mismatch();
        v = node_->number;
    }
    void Read(bool& v) const override {
        if (node_->scalarKind != Bool) Mismatch();
        v = node_->boolean;
    }
    // Writes the same fixed text for whatever node this is, without checking its type.
    void Read(std::ostream& v) const override { v << "bytes"; }
    void Read(ovra::RpcFile&) const override { Mismatch(); }
    void ReadString(std::wstring& v) const override {
        // Looser than the typed reads: any scalar passes, and a boolean, integer or double gives
        // an empty string because Build leaves its text unset.
        if (node_->type != Scalar) Mismatch();
        v = node_->text;
    }
    bool HasMember(const StringView& name) const override { return Find(name) != nullptr; }
    bool HasChildItem(unsigned long index) const override { return index < node_->items.size(); }
    int ProtocolVersion() const override { return 0; }
    std::unique_ptr<IObjectReader> Clone() const override {
        // The copy points at the same node, so it depends on the tree's lifetime just as this
        // reader does.
        return std::make_unique<TreeReader>(*node_);
    }
    void DoIterateObject(const MemberFunction& f) const override {
        if (node_->type != Object) Mismatch();
        // Passes on every member, repeated names included, whereas lookup by name reaches only the
        // first of them.
        for (const Node& member : node_->members) f(StringView(member.name), TreeReader(member));
    }
    void DoIterateArray(const ItemFunction& f) const override {
        if (node_->type != Array) Mismatch();
        for (const Node& item : node_->items) f(TreeReader(item));
    }
    void DoApplyTo(const StringView& name, const ItemFunction& f) const override {
        // An absent name just means no call to f; DoGetMember throws for the same case.
        if (const Node* member = Find(name)) f(TreeReader(*member));
    }
    void DoApplyTo(unsigned long index, const ItemFunction& f) const override {
        if (index < node_->items.size()) f(TreeReader(node_->items[index]));
    }
    std::unique_ptr<IObjectReader> DoGetMember(const StringView& name) const override {
        const Node* member = Find(name);
        if (!member) Mismatch();
        return std::make_unique<TreeReader>(*member);
    }

private:
    // Needs no type check, since nodes other than objects have no members and so give null.
    const Node* Find(const StringView& name) const {
        for (const Node& member : node_->members)
            if (StringView(member.name) == name) return &member;
        return nullptr;
    }

    const Node* node_;
};

template <class Value>
void ReadAs(const IObjectReader& reader) {
    // Construction, reading and ToString share one try block, so a library error from any of them
    // ends this attempt quietly; an exception of another type escapes and stops the run.
    try {
        Value value;
        ovra::Serialization<Value>::Read(reader, value);
        (void)value.ToString();
    } catch (const ovra::Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    const Node root = Build(in);
    const TreeReader reader(root);
    ReadAs<ovra::AnyValue>(reader);
    ReadAs<ovra::HashTable>(reader);
    ReadAs<ovra::MixedArray>(reader);
    return 0;
}
