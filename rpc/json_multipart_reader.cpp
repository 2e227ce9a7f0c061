/*
 * Reads a JSON message whose binary values and files travel in other parts of the same multipart
 * body. The root reader copies the body, builds the delimiter from the content type, splits the
 * body, parses the request part and only then gives its base class the document, the number texts
 * and the parts. Readers of nested values receive the same body pointer, so references below the
 * root resolve too. They hold plain pointers into what the root owns and must not be used after it
 * is gone.
 */
#include "rpc/json_multipart_reader.h"

#include <ostream>
#include <sstream>

#include "base/text/encoding.h"
#include "base/values/rpc_file.h"
#include "rpc/json_rapidjson.h"
#include "rpc/multipart_body.h"
#include "rpc/rpc_errors.h"

namespace ovra::rpc {

namespace {

using detail::AsJsonValue;
using detail::JsonValue;

template <class C>
bool IsBlank(C c) {
    return c == C(' ') || c == C('\t') || c == C('\r') || c == C('\n');
}

// The result is a view into the given text and lives no longer than that text.
template <class C>
std::basic_string_view<C> Trim(std::basic_string_view<C> text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
    return text;
}

template <class C>
C LowerAscii(C c) {
    return c >= C('A') && c <= C('Z') ? static_cast<C>(c - C('A') + C('a')) : c;
}

template <class C>
bool EqualIgnoringCase(std::basic_string_view<C> a, std::basic_string_view<C> b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    return true;
}

// Returns the first segment whose name matches, as a view into value. The leading segment, such as
// form-data, is compared like the others.
template <class C>
std::optional<std::basic_string_view<C>> FindParameter(std::basic_string_view<C> value,
                                                       std::basic_string_view<C> name) {
    std::size_t start = 0;
    while (start <= value.size()) {
        std::size_t end = start;
        bool quoted = false;
        // A quote flips the state, so the semicolon in name="a;b" does not end the segment. An
        // unclosed quote makes the segment run to the end of the value.
        while (end < value.size() && (quoted || value[end] != C(';'))) {
            if (value[end] == C('"')) quoted = !quoted;
            ++end;
        }
        const std::basic_string_view<C> segment = value.substr(start, end - start);
        const std::size_t equals = segment.find(C('='));
        // Without an equals sign the whole segment is the name, and the parameter is present with
        // an empty value.
        const auto segmentName = Trim(segment.substr(0, equals));
        if (EqualIgnoringCase(segmentName, name)) {
            auto result = equals == segment.npos ? std::basic_string_view<C>()
                                                 : Trim(segment.substr(equals + 1));
            // Blanks were trimmed before this, so those inside the quotes stay. The size test
            // keeps a lone quote, which is both front and back, as it is.
            if (result.size() > 1 && result.front() == C('"') && result.back() == C('"'))
                result = result.substr(1, result.size() - 2);
            return result;
        }
        // After the last segment end equals the size, so start passes it and the loop stops.
        start = end + 1;
    }
    return std::nullopt;
}

// Being noreturn, it lets callers use a pointer right after the check that calls it.
[[noreturn]] void Fail(const std::wstring& message) { throw InvalidParams(message); }

// FindMember may only be called on an object, hence the test before it; null covers both a
// non-object and an absent member.
const JsonValue* Member(const JsonValue& value, const wchar_t* name) {
    if (!value.IsObject()) return nullptr;
    const auto found = value.FindMember(name);
    return found == value.MemberEnd() ? nullptr : &found->value;
}

// The part name of {"href": name}, the only member; null for anything else.
const JsonValue* Reference(const JsonValue& value) {
    if (!value.IsObject() || value.MemberCount() != 1) return nullptr;
    const JsonValue* href = Member(value, L"href");
    return href && href->IsString() ? href : nullptr;
}

StringView Text(const JsonValue& value) {
    return StringView(value.GetString(), value.GetStringLength());
}

}  // namespace

std::optional<std::string_view> FindHeaderParameter(std::string_view value, std::string_view name) {
    return FindParameter(value, name);
}

std::optional<StringView> FindHeaderParameter(StringView value, StringView name) {
    const auto found = FindParameter(std::wstring_view(value.data(), value.size()),
                                     std::wstring_view(name.data(), name.size()));
    if (!found) return std::nullopt;
    return StringView(found->data(), found->size());
}

// True only if the named part exists. With an unknown part name the value keeps the type the base
// class gives it. The body pointer is used only once an href has been found.
bool JsonMultipartObjectReader::IsFileReference() const {
    const JsonValue* data = Member(AsJsonValue(Value()), L"Данные");
    const JsonValue* href = data ? Reference(*data) : nullptr;
    return href && body_->FindPart(Text(*href));
}

int JsonMultipartObjectReader::Type() const {
    return IsFileReference() ? Scalar : JsonObjectReader::Type();
}

int JsonMultipartObjectReader::ScalarType() const {
    return IsFileReference() ? File : JsonObjectReader::ScalarType();
}

// A string goes to the base class; otherwise the value must be a reference, so null or a number
// fails before a part is looked for.
void JsonMultipartObjectReader::Read(std::ostream& value) const {
    const JsonValue& v = AsJsonValue(Value());
    if (v.IsString()) {
        JsonObjectReader::Read(value);
        return;
    }
    const JsonValue* href = Reference(v);
    if (!href) Fail(L"The type cannot be casted to binary data");
    const detail::MultipartPart* part = body_->FindPart(Text(*href));
    if (!part) Fail(L"The following part was not found in the request: " + Text(*href).to_string());
    // Written by length, so NUL bytes and line breaks in the part arrive unchanged.
    value.write(part->data.data(), static_cast<std::streamsize>(part->data.size()));
}

// The checks go from the outside in, so the message names the first level that does not fit.
void JsonMultipartObjectReader::Read(RpcFile& value) const {
    const JsonValue& v = AsJsonValue(Value());
    if (!v.IsObject()) Fail(L"Reading error: file is not an object");
    const JsonValue* data = Member(v, L"Данные");
    if (!data) Fail(L"Reading error: file does not have \"Данные\" field");
    if (!data->IsObject()) Fail(L"Reading error: \"Данные\" filed is not an object");
    const JsonValue* href = Member(*data, L"href");
    if (!href || !href->IsString()) Fail(L"The reference to the file data was not found");
    const detail::MultipartPart* part = body_->FindPart(Text(*href));
    if (!part) Fail(L"При чтении файла не найдена часть " + Text(*href).to_string());

    // The bytes are copied into a stream that the file shares, so the file can outlive this reader
    // and the body.
    auto stream = std::make_shared<std::stringstream>();
    stream->write(part->data.data(), static_cast<std::streamsize>(part->data.size()));
    value.SetStream(stream, part->data.size());
    // A first choice only: a string in "ИмяФайла" replaces it at the end.
    value.SetName(part->fileName);
    const std::string_view contentType = part->FindHeader("content-type");
    // The header is searched for its colon because the value follows the name: "Content-Type:
    // image/png" gives "image/png". With no colon or nothing after it, no content type is set.
    const std::size_t colon = contentType.find(':');
    if (colon != std::string_view::npos) {
        const std::string_view type = Trim(contentType.substr(colon + 1));
        if (!type.empty())
            value.SetContentType(
                DecodeString<Encoding::ASCII>(type.data(), type.size(), ExceptionThrowPolicy{}));
    }
    const JsonValue* id = Member(v, L"Ид");
    // A number here is passed over, not converted.
    if (id && id->IsString()) value.SetId(id->GetString());
    const JsonValue* name = Member(v, L"ИмяФайла");
    if (name && name->IsString()) value.SetName(name->GetString());
}

std::unique_ptr<IObjectReader> JsonMultipartObjectReader::Clone() const {
    auto copy =
        std::make_unique<JsonMultipartObjectReader>(Value(), ProtocolVersion(), body_, Numbers());
    // The constructor takes no context, so it is copied separately. The value, body and number
    // texts are shared with the original.
    copy->context_ = context_;
    return copy;
}

// Without this override nested values would be read by a class that knows no parts.
std::unique_ptr<IObjectReader> JsonMultipartObjectReader::CreateChildReader(
    const void* value) const {
    return std::make_unique<JsonMultipartObjectReader>(value, ProtocolVersion(), body_, Numbers());
}

void JsonMultipartObjectReader::ApplyToChildReader(const ItemFunction& function,
                                                   const void* value) const {
    // The child lives on the stack for this one call; a function that wants to keep it has to
    // clone it.
    const JsonMultipartObjectReader child(value, ProtocolVersion(), body_, Numbers());
    function(child);
}

// The base starts with null pointers because the document and the parts do not exist yet; they are
// set at the end.
RootJsonMultipartObjectReader::RootJsonMultipartObjectReader(StringView content_type,
                                                             std::string_view body)
    : JsonMultipartObjectReader(nullptr, 1, nullptr),
      document_(std::make_unique<detail::JsonDocument>()),
      bodyCopy_(body) {
    // A boundary outside ASCII is matched by its UTF-8 bytes.
    std::string delimiter = "--";
    // With boundary=b the delimiter is "--b"; without the parameter it stays "--".
    if (const auto boundary = FindHeaderParameter(content_type, StringView(L"boundary"))) {
        if (boundary->size() > kMaxBoundaryLength) {
            throw ParseError(L"The multipart boundary is longer than " +
                             std::to_wstring(kMaxBoundaryLength) + L" characters");
        }
        delimiter += EncodeString<Encoding::UTF8>(boundary->data(), boundary->size(),
                                                  ovra::detail::BaseReplacePolicy<char>('?'));
    }
    multipart_ = std::make_unique<detail::MultipartBody>(bodyCopy_, std::move(delimiter));
    if (bodyCopy_.empty()) throw ParseError(L"Request body is empty");
    // Names and the request text that do not decode make a malformed body too.
    bool parsed = false;
    try {
        parsed = multipart_->Parse();
    } catch (const EncodeException& e) {
        throw ParseError(e.ErrorMessageSafe());
    }
    if (!parsed) throw ParseError(multipart_->Error());
    try {
        detail::ParseInPlace(*document_, static_cast<wchar_t*>(multipart_->JsonBuffer().Data()));
    } catch (const ParseError& e) {
        // The offset counts within the JSON part, not the body, so only the message is passed on.
        throw ParseError(e.ErrorMessageSafe());
    }
    // The base keeps plain pointers to all three, so document_ and multipart_ must stay in place
    // for the life of the reader.
    SetValue(static_cast<const detail::JsonValue*>(document_.get()));
    SetNumberTexts(&document_->numbers);
    SetBody(multipart_.get());
}

// Defined here because the header only declares MultipartBody, and unique_ptr needs the full type
// to delete it.
RootJsonMultipartObjectReader::~RootJsonMultipartObjectReader() = default;

// The inherited version would return a reader that points into this object's document without
// owning it.
std::unique_ptr<IObjectReader> RootJsonMultipartObjectReader::Clone() const {
    throw InvalidParams(L"RootJsonMultipartObjectReader can not be cloned");
}

}  // namespace ovra::rpc
