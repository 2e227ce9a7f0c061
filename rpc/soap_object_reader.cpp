/*
 * Turns a SOAP envelope into a Boost property tree and serves its nodes through the generic object
 * reader interface. SoapParse takes the text through a nesting check, reference resolution and the
 * XML parser, in that order, then picks the namespace and protocol from the method element. The
 * root reader owns the tree; readers made for members and items hold bare pointers into it and
 * pass the protocol number down. Type and Items decide together what counts as an array and which
 * children are its items, so they have to change together.
 */
#include "rpc/soap_object_reader.h"

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <climits>
#include <cwctype>
#include <iterator>
#include <locale>
#include <optional>
#include <ostream>
#include <sstream>
#include <string_view>
#include <vector>

#include "base/text/destringify.h"
#include "base/text/encoding.h"
#include "base/text/error_log.h"
#include "base/text/translation.h"
#include "base/values/base64.h"
#include "base/values/rpc_file.h"
#include "rpc/rpc_errors.h"
#include "rpc/xml_prescan.h"

namespace ovra::rpc {

namespace {

using Tree = SoapObjectReader::Tree;
using Text = std::wstring_view;

// The deepest level still read: 512 nested elements pass, 513 are refused.
constexpr unsigned kMaxXmlNesting = 512;
// The keys under which Boost's XML reader files a node's attributes and its comments among the
// children, next to the real elements.
const wchar_t kAttributes[] = L"<xmlattr>";
const wchar_t kComment[] = L"<xmlcomment>";

// The result is a view into the key, so it lives no longer than the key. Only the first colon
// splits: "a:b:c" gives "b:c", and a key without a colon, such as "<xmlattr>", comes back whole.
Text LocalName(Text key) {
    const std::size_t colon = key.find(L':');
    return colon == Text::npos ? key : key.substr(colon + 1);
}

Text AsText(const StringView& view) { return Text(view.data(), view.size()); }

bool IsElement(const std::wstring& key) { return key != kAttributes && key != kComment; }

// The size test also bounds the loop. "Array" and "ARRAY" match; a prefixed "p:array" does not,
// being seven characters long.
bool IsArrayKey(const std::wstring& key) {
    if (key.size() != 5) return false;
    for (std::size_t i = 0; i < 5; ++i)
        if (static_cast<wchar_t>(std::towlower(key[i])) != L"array"[i]) return false;
    return true;
}

// The items of a node: the elements of its first child when that is "array", else its own.
std::vector<const Tree::value_type*> Items(const Tree& node) {
    const Tree* holder = &node;
    // Only one wrapper is opened. In <r><array/><array/></r> the first child becomes the holder,
    // and as it has no elements the list is empty.
    if (!node.empty() && IsArrayKey(node.front().first)) holder = &node.front().second;
    std::vector<const Tree::value_type*> items;
    for (const Tree::value_type& child : *holder)
        if (IsElement(child.first)) items.push_back(&child);
    return items;
}

// Both loops stop where they meet, so a text of blanks alone gives an empty string, which
// ReadNumber then reports as null.
std::wstring Trimmed(const std::wstring& text) {
    const std::locale locale;
    std::size_t first = 0, last = text.size();
    while (first < last && std::isspace(text[first], locale)) ++first;
    while (last > first && std::isspace(text[last - 1], locale)) --last;
    return text.substr(first, last - first);
}

// The trimmed text converted; other errors of the conversion become DeStringifyError.
template <class T>
T ReadNumber(const std::wstring& data, const wchar_t* nullMessage) {
    const std::wstring text = Trimmed(data);
    if (text.empty()) throw InvalidParams(nullMessage);
    try {
        return DeStringify<T, void>::FromString(StringView(text));
    } catch (const DeStringifyError&) {
        // Passes on unchanged; the handler below builds a new error from just the code and the two
        // messages.
        throw;
    } catch (const Exception& e) {
        throw DeStringifyError(e.ErrorCode(), e.ErrorMessageSafe(), e.ErrorUserMessage());
    }
}

// The first child of that key, letter case ignored, prefixes kept.
const Tree* Child(const Tree& node, const wchar_t* key) {
    const auto found = node.equal_range(key);
    return found.first == found.second ? nullptr : &found.first->second;
}

// Takes the rest of the stream buffer as it stands, blanks and line breaks included, where reading
// with >> would stop at them.
std::wstring ReadAll(std::wstringstream& stream) {
    return std::wstring(std::istreambuf_iterator<wchar_t>(stream),
                        std::istreambuf_iterator<wchar_t>());
}

// The "xmlns" and "protocol" attributes of the first node of each envelope's body.
void ReadMethodAttributes(const Tree& document, std::wstring& ns, std::wstring& protocol) {
    for (const Tree::value_type& envelope : document) {
        if (LocalName(envelope.first) != L"Envelope") continue;
        for (const Tree::value_type& body : envelope.second) {
            // The emptiness test guards the call of front() below. Text between the tags is no
            // child, so line breaks before the method element do not hide it.
            if (LocalName(body.first) != L"Body" || body.second.empty()) continue;
            const Tree& method = body.second.front().second;
            const Tree* attributes = Child(method, kAttributes);
            if (!attributes) continue;
            for (const Tree::value_type& attribute : *attributes) {
                // Attribute names are compared whole, so a prefix declaration such as xmlns:m does
                // not set the namespace.
                if (attribute.first == L"xmlns") ns = attribute.second.data();
                if (attribute.first == L"protocol") protocol = attribute.second.data();
            }
        }
    }
}

// A 32-bit integer, or nothing for any other text.
std::optional<int> ProtocolVersion(const std::wstring& text) {
    try {
        const long value = DeStringify<long, void>::FromString(StringView(text));
        // Where long has 64 bits, 4294967296 converts without error, and the bare cast would turn
        // it into 0; the range test makes it count as no version.
        if (value >= INT_MIN && value <= INT_MAX) return static_cast<int>(value);
    } catch (const Exception&) {
    }
    return std::nullopt;
}

}  // namespace

// Comments and attributes never count as elements here. Beyond the array wrapper, only the first
// two elements are compared, with letter case and prefix: a, a, b is an array, while a, b, b is an
// object.
int SoapObjectReader::Type() const {
    const Tree& node = Node();
    auto first = node.begin();
    while (first != node.end() && !IsElement(first->first)) ++first;
    if (first == node.end()) return node.data().empty() ? Null : Scalar;
    if (IsArrayKey(node.front().first)) return Array;
    auto next = std::next(first);
    while (next != node.end() && !IsElement(next->first)) ++next;
    return next != node.end() && next->first == first->first ? Array : Object;
}

void SoapObjectReader::Read(std::wstring& value) const { value = Node().data(); }

void SoapObjectReader::ReadString(std::wstring& value) const { value = Node().data(); }

void SoapObjectReader::Read(long& value) const {
    value = ReadNumber<long>(Node().data(), L"Value of Int64 type cannot be null");
}

void SoapObjectReader::Read(unsigned long& value) const {
    value = ReadNumber<unsigned long>(Node().data(), L"Value of UInt64 type cannot be null");
}

void SoapObjectReader::Read(double& value) const {
    value = ReadNumber<double>(Node().data(), L"Value of long type cannot be null");
}

void SoapObjectReader::Read(bool& value) const {
    std::wstring text = Trimmed(Node().data());
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    if (text == L"true" || text == L"1") {
        value = true;
    } else if (text == L"false" || text == L"0") {
        value = false;
    } else {
        // The message is the trimmed, lower-case text: "Yes" is reported as "yes". An empty text
        // lands here too, with an empty message.
        throw ParseError(text);
    }
}

void SoapObjectReader::Read(std::ostream& value) const {
    // Decoding is complete before the first write, so a failed one leaves the stream untouched.
    const std::string bytes = Base64ToStr(Node().data());
    value.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void SoapObjectReader::Read(RpcFile& value) const {
    // Found by its full key, unlike the members in DoGetMember: with a namespace prefix it counts
    // as absent.
    const Tree* data = Child(Node(), L"Данные");
    if (!data) throw InvalidParams(L"Reading error: file is not serialized properly");
    std::string bytes;
    try {
        bytes = Base64ToStr(data->data());
    } catch (const Exception&) {
        ErrorMsg(L"Base64 decoding error");
        throw InvalidParams(-1, L"Base64 decoding error", rk(INTERNAL_SERVER_ERROR_MSG));
    }
    // Taken before the move, because call arguments have no fixed order and the moved string may
    // already be empty.
    const unsigned long size = bytes.size();
    value.SetStream(std::make_shared<std::stringstream>(std::move(bytes)), size);
    // Without the element the file keeps the id it had; the same holds for the name.
    if (const Tree* id = Child(Node(), L"Ид")) value.SetId(id->data());
    if (const Tree* name = Child(Node(), L"ИмяФайла")) value.SetName(name->data());
}

bool SoapObjectReader::HasMember(const StringView& name) const {
    const Text local = LocalName(AsText(name));
    for (const Tree::value_type& child : Node())
        if (LocalName(child.first) == local) return true;
    return false;
}

bool SoapObjectReader::HasChildItem(unsigned long index) const {
    return Items(Node()).size() > index;
}

std::unique_ptr<IObjectReader> SoapObjectReader::Clone() const {
    // Shares the tree instead of copying it, so this clone too depends on the root reader's life.
    auto copy = std::make_unique<SoapObjectReader>(Node(), protocol_);
    copy->context_ = context_;
    return copy;
}

void SoapObjectReader::DoIterateObject(const MemberFunction& function) const {
    for (const Tree::value_type* item : Items(Node())) {
        const Text name = LocalName(item->first);
        function(StringView(name.data(), name.size()), SoapObjectReader(item->second, protocol_));
    }
}

void SoapObjectReader::DoIterateArray(const ItemFunction& function) const {
    for (const Tree::value_type* item : Items(Node()))
        function(SoapObjectReader(item->second, protocol_));
}

void SoapObjectReader::DoApplyTo(const StringView& name, const ItemFunction& function) const {
    const std::unique_ptr<IObjectReader> member = (*this)[name];
    function(*member);
}

void SoapObjectReader::DoApplyTo(unsigned long index, const ItemFunction& function) const {
    // The list is built anew on each call; DoIterateArray builds it once for a whole pass.
    const auto items = Items(Node());
    if (index >= items.size()) throw Exception(L"SoapObjectReader::Iterator::Get() out of range");
    function(SoapObjectReader(items[index]->second, protocol_));
}

std::unique_ptr<IObjectReader> SoapObjectReader::DoGetMember(const StringView& name) const {
    // Searches the node's direct children, without opening an "array" wrapper as Items does.
    // Letter case counts, and of several members with one name the first is returned.
    const Text local = LocalName(AsText(name));
    for (const Tree::value_type& child : Node())
        if (LocalName(child.first) == local)
            return std::make_unique<SoapObjectReader>(child.second, protocol_);
    throw ParseError(name.to_string());
}

RootSoapObjectReader::RootSoapObjectReader() : RootSoapObjectReader(Tree()) {}

RootSoapObjectReader::RootSoapObjectReader(const Tree& document)
    : SoapObjectReader(document, 1), document_(std::make_unique<Tree>(document)) {
    // The base is constructed before document_ exists and so starts out pointing at the caller's
    // tree, which may be a temporary. This moves it to the owned copy.
    SetNode(*document_);
}

// Defined here because the header only forward-declares Tree, and deleting it needs the complete
// type.
RootSoapObjectReader::~RootSoapObjectReader() = default;

std::unique_ptr<IObjectReader> RootSoapObjectReader::Clone() const {
    auto copy = std::make_unique<RootSoapObjectReader>(*document_);
    copy->SetProtocol(ProtocolVersion());
    copy->context_ = context_;
    return copy;
}

IObjectReader* SoapParse(std::wstringstream& stream, std::wstring& ns) {
    // Looks at the end flag alone, which an earlier read must have set; a fresh empty stream
    // passes this test.
    if (stream.eof()) throw InvalidRequest();
    auto root = std::make_unique<RootSoapObjectReader>();
    const std::wstring text = ReadAll(stream);
    if (detail::XmlNestingExceeds(text, kMaxXmlNesting))
        throw ParseError(L"XML elements are nested deeper than " + std::to_wstring(kMaxXmlNesting));
    try {
        std::wistringstream in(detail::ResolveWideCharacterReferences(text));
        // No flags: comments kept, whitespace neither trimmed nor condensed.
        boost::property_tree::read_xml(in, *root->document_, 0);
    } catch (const boost::property_tree::xml_parser_error& e) {
        const std::string_view what = e.what();
        throw ParseError(DecodeString<Encoding::UTF8>(
            what.data(), what.size(), ovra::detail::BaseReplacePolicy<wchar_t>(L'\uFFFD')));
    }
    // Cleared only after a successful parse, so a failure leaves the caller's value alone.
    // ReadMethodAttributes assigns only what it finds.
    ns.clear();
    std::wstring protocol;
    ReadMethodAttributes(*root->document_, ns, protocol);
    if (!protocol.empty())
        if (const auto version = ProtocolVersion(protocol)) root->SetProtocol(*version);
    // Until this point the smart pointer frees the root on any error; from here the caller owns
    // it.
    return root.release();
}

}  // namespace ovra::rpc
