// JSON text as an object tree: ovra::rpc::JsonParse parses a whole text into a reader that
// the caller owns and reads through ovra::IObjectReader.
//
//   std::wstring text = L"{\"product_name\":\"Склад\"}";
//   std::unique_ptr<ovra::IObjectReader> schema(ovra::rpc::JsonParse(std::move(text), 0));
//   std::wstring name;
//   (*schema)[L"product_name"]->Read(name);
//
// A file inside a tree is an object with "ИмяФайла", "Ид", "ContentType",
// "ContentDisposition" and "Данные" (the content, in Base64 in JSON text). Reading
// failures throw ovra::rpc::InvalidParams; parse failures ovra::rpc::ParseError with the
// offset in characters. Containers nested deeper than 512 are a parse error.
#pragma once

#include <memory>
#include <string>

#include "base/serialization/object_reader.h"

namespace ovra::rpc {

class MemoryBuffer;

namespace detail {
struct JsonDocument;
class NumberTexts;
}  // namespace detail

// A reader over one value of a document owned by a root reader; valid while that lives.
class JsonObjectReader : public IObjectReader {
public:
    // `value` is a node of a document parsed by this library; `numbers` the texts of the
    // document's doubles, which ReadString gives as they were written (without them, the
    // text of the double).
    JsonObjectReader(const void* value, int protocol, const detail::NumberTexts* numbers = nullptr)
        : value_(value), protocol_(protocol), numbers_(numbers) {}

    int Type() const override;
    int ScalarType() const override;
    void Read(std::wstring& value) const override;
    void Read(long& value) const override;
    void Read(unsigned long& value) const override;
    void Read(double& value) const override;
    void Read(bool& value) const override;
    void Read(std::ostream& value) const override;
    void Read(RpcFile& value) const override;
    // A number held as a double gives its text as the document wrote it, every digit kept.
    void ReadString(std::wstring& value) const override;
    bool HasMember(const StringView& name) const override;
    bool HasChildItem(unsigned long index) const override;
    int ProtocolVersion() const override { return protocol_; }
    unsigned long NumberOfChildItems() const override;
    std::unique_ptr<IObjectReader> Clone() const override;
    void DoIterateAll(const ChildFunction& function) const override;
    void DoIterateObject(const MemberFunction& function) const override;
    void DoIterateArray(const ItemFunction& function) const override;
    void DoApplyTo(const StringView& name, const ItemFunction& function) const override;
    void DoApplyTo(unsigned long index, const ItemFunction& function) const override;
    std::unique_ptr<IObjectReader> DoGetMember(const StringView& name) const override;

    void SetProtocolVersion(int protocol) { protocol_ = protocol; }
    // The document node this reader stands on.
    const void* Value() const { return value_; }

protected:
    // A new reader of this class on a child value, with this reader's protocol.
    virtual std::unique_ptr<IObjectReader> CreateChildReader(const void* value) const;
    // Calls the function with a temporary reader of this class on a child value.
    virtual void ApplyToChildReader(const ItemFunction& function, const void* value) const;
    void SetValue(const void* value) { value_ = value; }
    const detail::NumberTexts* Numbers() const { return numbers_; }
    void SetNumberTexts(const detail::NumberTexts* numbers) { numbers_ = numbers; }

private:
    // The member's value; InvalidParams "В объекте нет поля <name>" when there is none.
    const void* FindMember(const StringView& name) const;

    const void* value_;
    int protocol_;
    const detail::NumberTexts* numbers_;
};

// Owns the parsed document and the text it was parsed from (in place, so the strings of
// the document point into the text). Protocol version 1 after construction.
class RootJsonObjectReader : public JsonObjectReader {
public:
    // Takes the text over and parses it; it ends at its first NUL character.
    explicit RootJsonObjectReader(std::wstring&& text);
    // Takes the buffer over and parses the NUL-terminated wide text at its start.
    explicit RootJsonObjectReader(std::unique_ptr<MemoryBuffer> buffer);
    ~RootJsonObjectReader() override;

    // Throws InvalidParams "RootJsonObjectReader can not be cloned".
    std::unique_ptr<IObjectReader> Clone() const override;

    // The parsed document, for the parse functions that adjust it.
    detail::JsonDocument& Document() { return *document_; }

private:
    // Released in reverse order: the text, then the buffer, then the document.
    std::unique_ptr<detail::JsonDocument> document_;
    std::unique_ptr<MemoryBuffer> buffer_;
    std::wstring text_;
};

// Parses the text (left empty, also on failure) into a new reader owned by the caller. The
// document's "protocol" member sets the protocol version; otherwise a non-zero `protocol`
// does. Throws ParseError.
IObjectReader* JsonParse(std::wstring&& text, int protocol);

namespace detail {

// Applies the document's "protocol" member to the reader: true when it set the version.
// A string that is no non-negative decimal number throws ParseError
// "Invalid procotol argument type!".
bool ReadDocumentProtocol(JsonObjectReader& reader);

}  // namespace detail
}  // namespace ovra::rpc
