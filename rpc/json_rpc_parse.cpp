#include "rpc/json_rpc_parse.h"

#include <locale>
#include <string_view>

#include "base/text/char_class.h"
#include "rpc/buffer_allocator.h"
#include "rpc/json_multipart_reader.h"
#include "rpc/json_object_reader.h"
#include "rpc/json_rapidjson.h"
#include "rpc/rpc_errors.h"

namespace ovra::rpc {

namespace {

using detail::JsonValue;

bool Contains(const StringView& text, const wchar_t* part) {
    return std::wstring_view(text.data(), text.size()).find(part) != std::wstring_view::npos;
}

bool IsMultipart(const StringView& content_type) {
    return content_type.size() >= 9 && Contains(content_type, L"multipart");
}

// A charset's name is case-insensitive and peers write "UTF-8" as often as "utf-8": read as
// Windows-1251, such a body would arrive garbled without an error. Anything but UTF-8, and
// no charset at all, is Windows-1251.
Encoding::Type BodyEncoding(const StringView& content_type) {
    const auto charset = FindHeaderParameter(content_type, StringView(L"charset"));
    return charset && charset->iequals(StringView(L"utf-8")) ? Encoding::UTF8
                                                             : Encoding::Windows1251;
}

// A parsed body: the reader handed out and the document under it.
struct ParsedBody {
    std::unique_ptr<JsonObjectReader> reader;
    detail::JsonDocument* document;
};

// Splits a multipart body, or decodes the body by its content type, and parses it.
ParsedBody ParseBody(const char* data, std::size_t size, const StringView& content_type,
                     const wchar_t* decoding_error) {
    if (IsMultipart(content_type)) {
        auto reader = std::make_unique<RootJsonMultipartObjectReader>(content_type,
                                                                      std::string_view(data, size));
        detail::JsonDocument* document = &reader->Document();
        return {std::move(reader), document};
    }
    std::unique_ptr<MemoryBuffer> buffer;
    try {
        buffer = detail::DecodeToBuffer(data, size, BodyEncoding(content_type));
    } catch (const EncodeException&) {
        throw ParseError(decoding_error);
    }
    auto reader = std::make_unique<RootJsonObjectReader>(std::move(buffer));
    detail::JsonDocument* document = &reader->Document();
    return {std::move(reader), document};
}

void ReadRequestId(const detail::JsonDocument& document, AnyValue& id) {
    const auto member = document.FindMember(L"id");
    if (member == document.MemberEnd() || member->value.IsNull()) {
        id = nullptr;
    } else if (member->value.IsInt64()) {
        id = static_cast<long>(member->value.GetInt64());
    } else if (member->value.IsUint64()) {
        id = static_cast<unsigned long>(member->value.GetUint64());
    } else if (member->value.IsString()) {
        id = member->value.GetString();
    } else {
        throw ParseError(L"Invalid request id type.");
    }
}

// "params" becomes an empty object, placed last, when it is absent, null or an array. The
// change moves the root's members: their numbers keep their texts.
void NormaliseParams(detail::JsonDocument& document) {
    // HasMember, not a comparison with MemberEnd: RapidJSON's iterator comparison is
    // ambiguous under C++20's reversed operators.
    const bool present = document.HasMember(L"params");
    if (present) {
        const auto member = document.FindMember(L"params");
        if (member->value.IsObject()) return;
        if (!member->value.IsNull() && !member->value.IsArray())
            throw ParseError(L"parameters field must be an object");
    }
    document.numbers.ChangeMembers(document, [&] {
        if (present) document.RemoveMember(document.FindMember(L"params"));
        document.AddMember(JsonValue(rapidjson::StringRef(L"params")),
                           JsonValue(rapidjson::kObjectType), document.GetAllocator());
    });
}

}  // namespace

std::unique_ptr<IObjectReader> JsonParseRequest(const ArrayView<char>& body,
                                                const StringView& content_type,
                                                std::wstring& method, AnyValue* id) {
    auto [reader, parsed] =
        ParseBody(body.data(), body.size(), content_type, L"Error while decoding the request");
    detail::JsonDocument& document = *parsed;
    if (!document.IsObject()) throw ParseError(L"method field not found");
    // HasMember, as in NormaliseParams.
    if (!document.HasMember(L"method")) throw ParseError(L"method field not found");
    const auto found = document.FindMember(L"method");
    if (!found->value.IsString()) throw ParseError(L"method field should be string");
    method.assign(found->value.GetString());
    if (id) ReadRequestId(document, *id);
    detail::ReadDocumentProtocol(*reader);
    NormaliseParams(document);
    return std::move(reader);
}

std::unique_ptr<IObjectReader> JsonParseResponse(const char* data, unsigned long size,
                                                 StringView content_type, bool& is_error) {
    auto [reader, parsed] =
        ParseBody(data, size, content_type, L"Error while decoding the response");
    detail::JsonDocument& document = *parsed;
    if (!document.IsObject()) throw ParseError(L"The response is not a json object.");
    if (!document.HasMember(L"result")) {
        if (!document.HasMember(L"error"))
            throw ParseError(L"The response has neither result nor error members.");
        is_error = true;
    }
    detail::ReadDocumentProtocol(*reader);
    return std::move(reader);
}

IObjectReader* JsonParseResponse(const std::string& body, const std::wstring& content_type,
                                 bool& is_error, bool already_lower_case) {
    if (already_lower_case)
        return JsonParseResponse(body.data(), body.size(), StringView(content_type), is_error)
            .release();
    std::wstring lower = content_type;
    std::use_facet<std::ctype<wchar_t>>(DefaultLocale())
        .tolower(lower.data(), lower.data() + lower.size());
    return JsonParseResponse(body.data(), body.size(), StringView(lower), is_error).release();
}

}  // namespace ovra::rpc
