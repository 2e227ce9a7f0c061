// An object tree in memory for tests: TreeWriter builds it through ovra::IObjectWriter and
// TreeReader reads it back through ovra::IObjectReader, both at a chosen protocol.
//
//   ovra::test::TreeWriter writer(5);
//   ovra::Serialization<ovra::Time>::Write(writer, t);
//   ovra::test::TreeReader reader(writer.Root(), 5);
#pragma once

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/serialization/object_reader.h"
#include "base/serialization/object_writer.h"
#include "base/text/stringify.h"
#include "base/values/rpc_file.h"

namespace ovra::test {

// One value of the tree, with its children held by value, so copying a node copies its whole
// subtree. `type` and `scalarType` select the field that holds the value, and a default node is a
// null.
struct TreeNode {
    // Declared here and defaulted after the class: Clang otherwise instantiates the member
    // vectors of pairs while TreeNode is still incomplete.
    TreeNode();
    TreeNode(const TreeNode&);
    TreeNode(TreeNode&&) noexcept;
    TreeNode& operator=(const TreeNode&);
    TreeNode& operator=(TreeNode&&) noexcept;
    ~TreeNode();

    int type = IObjectReader::Null;
    int scalarType = IObjectReader::NoScalar;
    bool boolean = false;
    long integer = 0;
    double number = 0;
    // Texts, and the literal of a value written as is.
    std::wstring text;
    // A literal is stored as a String scalar with this flag set, so code that must tell 1.5 from
    // "1.5" has to look at the flag and not only at scalarType.
    bool asIs = false;
    // Binary values are String scalars too; their content is in `bytes` and `text` stays empty.
    bool binary = false;
    std::string bytes;
    std::vector<std::pair<std::wstring, TreeNode>> members;
    std::vector<TreeNode> items;

    static TreeNode Text(std::wstring value) {
        TreeNode n;
        n.type = IObjectReader::Scalar;
        n.scalarType = IObjectReader::String;
        n.text = std::move(value);
        return n;
    }
    static TreeNode Int(long value) {
        TreeNode n;
        n.type = IObjectReader::Scalar;
        n.scalarType = IObjectReader::Integer;
        n.integer = value;
        return n;
    }
    static TreeNode Real(double value) {
        TreeNode n;
        n.type = IObjectReader::Scalar;
        n.scalarType = IObjectReader::Double;
        n.number = value;
        return n;
    }
    static TreeNode Bool(bool value) {
        TreeNode n;
        n.type = IObjectReader::Scalar;
        n.scalarType = IObjectReader::Bool;
        n.boolean = value;
        return n;
    }
    static TreeNode Array(std::vector<TreeNode> items) {
        TreeNode n;
        n.type = IObjectReader::Array;
        n.items = std::move(items);
        return n;
    }
    static TreeNode Object(std::vector<std::pair<std::wstring, TreeNode>> members) {
        TreeNode n;
        n.type = IObjectReader::Object;
        n.members = std::move(members);
        return n;
    }

    // A compact text of the tree: 7, "t", ~1.5 (as is), b'..', null, [..], {k:..}.
    std::wstring Show() const {
        // Containers return from inside the switch and recurse into their children, while scalars
        // fall through to the checks below. An object with member a holding 7 and the literal 1.5
        // in an array shows as {a:[7,~1.5]}.
        switch (type) {
            case IObjectReader::Null:
                return L"null";
            case IObjectReader::Array: {
                std::wstring s = L"[";
                for (std::size_t i = 0; i < items.size(); ++i)
                    s += (i ? L"," : L"") + items[i].Show();
                return s + L"]";
            }
            case IObjectReader::Object: {
                std::wstring s = L"{";
                for (std::size_t i = 0; i < members.size(); ++i)
                    s += (i ? L"," : L"") + members[i].first + L":" + members[i].second.Show();
                return s + L"}";
            }
            default:
                break;
        }
        // Both flags are tested before scalarType because such nodes are String scalars and would
        // otherwise come out as quoted text. The bytes are widened one by one, not decoded.
        if (binary) return L"b'" + std::wstring(bytes.begin(), bytes.end()) + L"'";
        if (asIs) return L"~" + text;
        switch (scalarType) {
            case IObjectReader::Bool:
                return boolean ? L"true" : L"false";
            case IObjectReader::Integer:
                return std::to_wstring(integer);
            case IObjectReader::Double:
                // The prefix keeps a double apart from an integer of the same value: d7 against 7.
                return L"d" + text;
            default:
                return L"\"" + text + L"\"";
        }
    }
};

inline TreeNode::TreeNode() = default;
inline TreeNode::TreeNode(const TreeNode&) = default;
inline TreeNode::TreeNode(TreeNode&&) noexcept = default;
inline TreeNode& TreeNode::operator=(const TreeNode&) = default;
inline TreeNode& TreeNode::operator=(TreeNode&&) noexcept = default;
inline TreeNode::~TreeNode() = default;

// Builds the tree in one pass: finished values go through Put, a Begin of a container through Open
// and its End through Close. Root() holds the whole tree once the last container is closed.
class TreeWriter : public IObjectWriter {
public:
    // The protocol is only reported to callers through ProtocolVersion(); it does not change how
    // this class stores a value.
    explicit TreeWriter(int protocol = 6) : protocol_(protocol) {}

    // Refers into the writer, so a TreeReader made on it must not outlive the writer.
    const TreeNode& Root() const { return root_; }

    void WriteElem(long value) override { Put(TreeNode::Int(value)); }
    // A value above the range of long is stored as negative, the largest one as -1. TreeReader
    // casts it back when read as unsigned long, but Show prints the negative number.
    void WriteElem(unsigned long value) override { Put(TreeNode::Int(static_cast<long>(value))); }
    void WriteElem(const StringView& value) override { Put(TreeNode::Text(value.to_string())); }
    void WriteElemAsIs(const StringView& value) override {
        TreeNode n = TreeNode::Text(value.to_string());
        n.asIs = true;
        Put(std::move(n));
    }
    void WriteElem(bool value) override { Put(TreeNode::Bool(value)); }
    void WriteElem(float value, unsigned int digits) override {
        // Widening shows the float's real value: 0.1f is stored as about 0.100000001490116, not as
        // 0.1.
        WriteElem(static_cast<double>(value), digits);
    }
    void WriteElem(double value, unsigned int) override {
        TreeNode n;
        n.type = IObjectReader::Scalar;
        n.scalarType = IObjectReader::Double;
        n.number = value;
        std::wostringstream s;
        // This text is for Show and has six significant digits, so 0.123456789 shows as d0.123457.
        // `number` keeps the exact value, and `digits` is ignored.
        s << value;
        n.text = s.str();
        Put(std::move(n));
    }
    void WriteElem(const RpcFile&) override { throw std::logic_error("files are not used"); }
    void WriteNullElem() override { Put(TreeNode()); }
    void WriteElem(const std::istream& value) override {
        // Reading moves the stream's position, which a const stream does not allow, hence the
        // cast. The caller's stream is at its end afterwards.
        auto& in = const_cast<std::istream&>(value);
        std::ostringstream copy;
        // Inserting an empty buffer sets failbit on `copy`, which does no harm here: str() is then
        // empty and the node gets no bytes.
        copy << in.rdbuf();
        TreeNode n;
        n.type = IObjectReader::Scalar;
        n.scalarType = IObjectReader::String;
        n.binary = true;
        n.bytes = copy.str();
        Put(std::move(n));
    }
    void BeginWriteObject() override { Open(TreeNode::Object({})); }
    void EndWriteObject() override { Close(); }
    // The name waits here until the next Put uses it. A nested object may overwrite it, because
    // Open has by then attached that object under the outer name.
    void BeginWriteObjectElem(const StringView& name) override { pendingName_ = name.to_string(); }
    void EndWriteObjectElem(const StringView&) override {}
    void BeginWriteArray() override { Open(TreeNode::Array({})); }
    void EndWriteArray() override { Close(); }
    int ProtocolVersion() const override { return protocol_; }

private:
    // Where the next value goes: the open container, or the root.
    void Put(TreeNode node) {
        // With nothing open the value is the whole tree, so a second top-level value replaces the
        // first.
        if (open_.empty()) {
            root_ = std::move(node);
            return;
        }
        TreeNode& parent = *open_.back();
        if (parent.type == IObjectReader::Object)
            parent.members.emplace_back(std::move(pendingName_), std::move(node));
        else
            parent.items.push_back(std::move(node));
    }
    void Open(TreeNode node) {
        // The container is placed before it is pushed; the other way round, Put would insert it
        // into itself. Its address is taken only afterwards, since `node` is moved into the parent
        // and the parent's vector may reallocate on insertion.
        Put(std::move(node));
        TreeNode* placed = &root_;
        if (!open_.empty()) {
            TreeNode& parent = *open_.back();
            placed = parent.type == IObjectReader::Object ? &parent.members.back().second
                                                          : &parent.items.back();
        }
        open_.push_back(placed);
    }
    // The node already sits in its parent, so closing just makes the parent current again. Needs
    // an Open before it.
    void Close() { open_.pop_back(); }

    int protocol_;
    TreeNode root_;
    // Path from the root to the innermost open container, as pointers into the parents' vectors.
    // They stay valid because only the innermost container gets children: a vector that holds an
    // open node cannot grow until that node is closed.
    std::vector<TreeNode*> open_;
    std::wstring pendingName_;
};

// Reads a tree it does not own and hands its protocol on to the child readers it creates, so
// nested values see the same version as the root.
class TreeReader : public IObjectReader {
public:
    explicit TreeReader(const TreeNode& node, int protocol = 6)
        : node_(&node), protocol_(protocol) {}

    int Type() const override { return node_->type; }
    int ScalarType() const override {
        return node_->type == Scalar ? node_->scalarType : IObjectReader::ScalarType();
    }
    // No conversion takes place: a number written as is reports String, gives its literal here and
    // leaves Read(double&) at 0.
    void Read(std::wstring& v) const override { v = node_->text; }
    void Read(long& v) const override { v = node_->integer; }
    void Read(unsigned long& v) const override { v = static_cast<unsigned long>(node_->integer); }
    void Read(double& v) const override { v = node_->number; }
    void Read(bool& v) const override { v = node_->boolean; }
    void Read(std::ostream& v) const override { v.write(node_->bytes.data(), node_->bytes.size()); }
    void Read(RpcFile&) const override { throw std::logic_error("files are not used"); }
    void ReadString(std::wstring& v) const override {
        // Numbers are formatted from their value, not from `text`, so a double is not cut to the
        // six digits Show prints. Strings and literals fall to the last branch, and a null reads
        // as the word null.
        if (node_->scalarType == Integer && !node_->asIs)
            v = std::to_wstring(node_->integer);
        else if (node_->scalarType == Double && !node_->asIs)
            v = ToWString(node_->number);
        else if (node_->scalarType == Bool)
            v = node_->boolean ? L"true" : L"false";
        else if (node_->type == Null)
            v = L"null";
        else
            v = node_->text;
    }
    bool HasMember(const StringView& name) const override { return Find(name) != nullptr; }
    bool HasChildItem(unsigned long index) const override {
        return node_->type == Array && index < node_->items.size();
    }
    int ProtocolVersion() const override { return protocol_; }
    std::unique_ptr<IObjectReader> Clone() const override {
        return std::make_unique<TreeReader>(*node_, protocol_);
    }
    // The readers passed on are temporaries, valid only during the callback.
    void DoIterateObject(const MemberFunction& f) const override {
        for (const auto& [name, member] : node_->members)
            f(StringView(name), TreeReader(member, protocol_));
    }
    void DoIterateArray(const ItemFunction& f) const override {
        for (const TreeNode& item : node_->items) f(TreeReader(item, protocol_));
    }
    void DoApplyTo(const StringView& name, const ItemFunction& f) const override {
        const TreeNode* member = Find(name);
        // A missing member is a std::out_of_range here, not an ovra parse error.
        if (!member) throw std::out_of_range("no such member");
        f(TreeReader(*member, protocol_));
    }
    void DoApplyTo(unsigned long index, const ItemFunction& f) const override {
        if (!HasChildItem(index)) throw std::out_of_range("no such item");
        f(TreeReader(node_->items[index], protocol_));
    }
    // The result may outlive this reader but not the tree, as it points at the member's node.
    std::unique_ptr<IObjectReader> DoGetMember(const StringView& name) const override {
        const TreeNode* member = Find(name);
        if (!member) throw std::out_of_range("no such member");
        return std::make_unique<TreeReader>(*member, protocol_);
    }

private:
    const TreeNode* Find(const StringView& name) const {
        if (node_->type != Object) return nullptr;
        for (const auto& [key, member] : node_->members)
            if (StringView(key) == name) return &member;
        return nullptr;
    }

    const TreeNode* node_;
    int protocol_;
};

// Every protocol version the value forms are written and read in.
inline constexpr int kProtocols[] = {1, 2, 3, 4, 5, 6};

}  // namespace ovra::test
