// JSON-multipart bodies: the JSON text of a message travels in the part named "Запрос",
// binary values and file contents in parts of their own that the JSON names with
// {"href": "<part name>"}.
//
//   #include "base/values/rpc_file.h"
//   ovra::RpcFile ReadFile(std::string_view body) {
//       ovra::rpc::RootJsonMultipartObjectReader reader(L"multipart/form-data; boundary=b", body);
//       ovra::RpcFile file;
//       reader[L"params"]->ApplyTo(L"file", [&](const ovra::IObjectReader& f) { f.Read(file); });
//       return file;
//   }
//
// Construction failures are ovra::rpc::ParseError without an offset; reading failures
// ovra::rpc::InvalidParams.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/text/string_view.h"
#include "rpc/json_object_reader.h"

namespace ovra::rpc {

namespace detail {
class MultipartBody;
}  // namespace detail

// The value of the named parameter in a header value ("form-data; name=\"a\""): segments
// split at semicolons outside double quotes, names compared with ASCII case ignored, the
// value trimmed and stripped of enclosing double quotes. Nothing when absent.
std::optional<std::string_view> FindHeaderParameter(std::string_view value, std::string_view name);
std::optional<StringView> FindHeaderParameter(StringView value, StringView name);

// Resolves the part references of a multipart body while the tree is read.
class JsonMultipartObjectReader : public JsonObjectReader {
public:
    JsonMultipartObjectReader(const void* value, int protocol, const detail::MultipartBody* body,
                              const detail::NumberTexts* numbers = nullptr)
        : JsonObjectReader(value, protocol, numbers), body_(body) {}

    // A file object whose "Данные" names an existing part is a scalar of the file kind.
    int Type() const override;
    int ScalarType() const override;
    // A Base64 string, or {"href": name}: the bytes of that part.
    void Read(std::ostream& value) const override;
    // A file object whose "Данные" is {"href": name}.
    void Read(RpcFile& value) const override;
    using JsonObjectReader::Read;
    std::unique_ptr<IObjectReader> Clone() const override;

protected:
    std::unique_ptr<IObjectReader> CreateChildReader(const void* value) const override;
    void ApplyToChildReader(const ItemFunction& function, const void* value) const override;
    const detail::MultipartBody* Body() const { return body_; }
    void SetBody(const detail::MultipartBody* body) { body_ = body; }

private:
    bool IsFileReference() const;

    const detail::MultipartBody* body_;
};

// The longest boundary a multipart body may have, in characters (RFC 2046).
inline constexpr std::size_t kMaxBoundaryLength = 70;

class RootJsonMultipartObjectReader : public JsonMultipartObjectReader {
public:
    // Copies the body, splits it by the content type's "boundary" and parses the JSON part.
    // Throws ParseError for a boundary longer than kMaxBoundaryLength and for a body not in
    // the form.
    RootJsonMultipartObjectReader(StringView content_type, std::string_view body);
    ~RootJsonMultipartObjectReader() override;

    // Throws InvalidParams "RootJsonMultipartObjectReader can not be cloned".
    std::unique_ptr<IObjectReader> Clone() const override;

    detail::JsonDocument& Document() { return *document_; }

private:
    std::unique_ptr<detail::JsonDocument> document_;
    std::string bodyCopy_;
    std::unique_ptr<detail::MultipartBody> multipart_;
};

}  // namespace ovra::rpc
