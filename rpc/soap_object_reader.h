// SOAP envelopes read as object trees. ovra::rpc::SoapParse parses the whole envelope into a
// root reader; members, arrays, scalars, binary data and files are then read through
// ovra::IObjectReader as for JSON:
//
//   std::wstringstream text(L"<Envelope><Body><Method><a>1</a></Method></Body></Envelope>");
//   std::wstring ns;
//   std::unique_ptr<ovra::IObjectReader> root(ovra::rpc::SoapParse(text, ns));
//   auto args = (*(*(*root)[L"Envelope"])[L"Body"])[L"Method"];
//
// Members are matched by local name (the text after the first ':'), so namespace prefixes
// are ignored. A node whose first child is "array" (any letter case), or whose first two
// elements share a name, is an array; other nodes with elements are objects; a node
// without elements is null when its text is empty, else a scalar.
//
// The XML reader resolves only the predefined entities and character references: a DTD
// and the entities it declares are never read. Elements nested deeper than 512 are a
// parse error.
#pragma once

#include <boost/property_tree/ptree_fwd.hpp>
#include <memory>
#include <sstream>
#include <string>

#include "base/serialization/object_reader.h"

namespace ovra::rpc {

// A reader over one node of a tree owned by a root reader; valid while that lives.
class SoapObjectReader : public IObjectReader {
public:
    using Tree = boost::property_tree::wiptree;

    SoapObjectReader(const Tree& node, int protocol) : node_(&node), protocol_(protocol) {}

    int Type() const override;
    // The text exactly as parsed.
    void Read(std::wstring& value) const override;
    // Numbers and booleans are read from the text trimmed of spaces. An empty text throws
    // InvalidParams; a text that is no number DeStringifyError; a boolean other than
    // true/false/1/0 (any letter case) ParseError.
    void Read(long& value) const override;
    void Read(unsigned long& value) const override;
    void Read(double& value) const override;
    void Read(bool& value) const override;
    // The text decoded from Base64.
    void Read(std::ostream& value) const override;
    // "Данные" (Base64, required), "Ид" and "ИмяФайла" (optional), letter case ignored.
    void Read(RpcFile& value) const override;
    void ReadString(std::wstring& value) const override;
    // Attribute ("<xmlattr>") and comment nodes count as members too.
    bool HasMember(const StringView& name) const override;
    bool HasChildItem(unsigned long index) const override;
    int ProtocolVersion() const override { return protocol_; }
    std::unique_ptr<IObjectReader> Clone() const override;
    void DoIterateObject(const MemberFunction& function) const override;
    void DoIterateArray(const ItemFunction& function) const override;
    void DoApplyTo(const StringView& name, const ItemFunction& function) const override;
    // ovra::Exception "SoapObjectReader::Iterator::Get() out of range" past the last item.
    void DoApplyTo(unsigned long index, const ItemFunction& function) const override;
    // ParseError with the name as message when no member has that local name.
    std::unique_ptr<IObjectReader> DoGetMember(const StringView& name) const override;

protected:
    const Tree& Node() const { return *node_; }
    void SetNode(const Tree& node) { node_ = &node; }
    void SetProtocol(int protocol) { protocol_ = protocol; }

private:
    const Tree* node_;
    int protocol_;
};

// Owns the parsed document; its node is the document root, so the envelope is its member.
class RootSoapObjectReader : public SoapObjectReader {
public:
    RootSoapObjectReader();
    explicit RootSoapObjectReader(const Tree& document);
    ~RootSoapObjectReader() override;

    // An independent reader over its own copy of the document.
    std::unique_ptr<IObjectReader> Clone() const override;

private:
    friend IObjectReader* SoapParse(std::wstringstream& stream, std::wstring& ns);
    std::unique_ptr<Tree> document_;
};

// Parses the whole envelope (wide text) into a new root reader owned by the caller. `ns`
// receives the method element's "xmlns" attribute (empty without one); its "protocol"
// attribute, when a 32-bit integer, becomes the protocol version, else it stays 1.
// Throws InvalidRequest when the stream is already at its end, ParseError for malformed
// XML or nesting deeper than 512.
IObjectReader* SoapParse(std::wstringstream& stream, std::wstring& ns);

}  // namespace ovra::rpc
