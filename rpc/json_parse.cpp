/*
 * Turns wide text or UTF-8 bytes into a reader that the caller must delete, and tests text for
 * validity without building one. The wide overloads shown here each make their own copy and pass
 * it on as a temporary. The byte version decodes into a NUL-terminated buffer, hands that to the
 * reader, and then settles the protocol version; if parsing fails at a known offset, it builds a
 * new error that quotes the text there.
 */
#include "rpc/json_parse.h"

#include <algorithm>
#include <memory>

#include "base/text/error_log.h"
#include "base/text/format.h"
#include "rpc/buffer_allocator.h"
#include "rpc/json_rapidjson.h"
#include "rpc/rpc_errors.h"

namespace ovra::rpc {

namespace detail {

std::unique_ptr<MemoryBuffer> DecodeToBuffer(const char* data, std::size_t size,
                                             Encoding::Type encoding) {
    auto buffer = std::make_unique<MemoryBuffer>();
    std::size_t length = 0;
    // Empty input skips decoding, and TerminateText then makes the buffer a valid empty text.
    if (size > 0) {
        length = DecodeString(BufferAllocator(buffer), data, size, encoding, ExceptionThrowPolicy{})
                     .size();
    }
    TerminateText(*buffer, length);
    return buffer;
}

void TerminateText(MemoryBuffer& buffer, std::size_t length) {
    // `length` counts characters and the size is in bytes: with a 4-byte wchar_t, 3 characters
    // need 16.
    const uint64_t required = (length + 1) * sizeof(wchar_t);
    if (buffer.Size() < required) buffer.Resize(required);
    static_cast<wchar_t*>(buffer.Data())[length] = L'\0';
}

}  // namespace detail

namespace {

constexpr std::size_t kContextLength = 50;

std::unique_ptr<MemoryBuffer> DecodeUtf8(const char* data, unsigned long size) {
    try {
        return detail::DecodeToBuffer(data, size, Encoding::UTF8);
    } catch (const EncodeException&) {
        throw ParseError(L"Не удалось декодировать JSON-строку из UTF-8");
    }
}

// The parse error again, with the text around its offset; the first decoded copy was
// changed by the in-place parse, so the bytes are decoded once more.
[[noreturn]] void ThrowWithContext(const ParseError& error, const char* data, unsigned long size) {
    std::unique_ptr<MemoryBuffer> buffer;
    try {
        buffer = DecodeUtf8(data, size);
    } catch (...) {
        throw error;
    }
    const StringView text(static_cast<const wchar_t*>(buffer->Data()));
    // The caller must have checked that the offset is set. Clamping keeps both substr calls in
    // range, as the view ends at the first NUL.
    const std::size_t offset = std::min<std::size_t>(*error.GetErrorOffset(), text.size());
    // Offset 70 starts the context at 20, offset 10 at 0, so the subtraction cannot wrap.
    const std::size_t beforeStart = offset >= kContextLength ? offset - kContextLength : 0;
    const StringView before = text.substr(beforeStart, offset - beforeStart);
    const StringView after = text.substr(offset, std::min(text.size() - offset, kContextLength));
    throw ParseError(
        Format(L"%1%\nText near error: %2%(?)%3%", error.ErrorMessageSafe(), before, after));
}

struct AcceptAll : rapidjson::BaseReaderHandler<detail::JsonEncoding, AcceptAll> {};

}  // namespace

IObjectReader* JsonParse(const std::wstring& text, int protocol) {
    // The temporary selects the rvalue overload; passing `text` itself would call this function
    // again without end.
    return JsonParse(std::wstring(text), protocol);
}

IObjectReader* JsonParse(const StringView& text, int protocol) {
    return JsonParse(text.to_string(), protocol);
}

IObjectReader* JsonParse(const wchar_t* text, int protocol) {
    if (!text)
        ovra::detail::ThrowInternalError(
            -1, StringView(L"В функцию JsonParse передана пустая строка!"));
    return JsonParse(std::wstring(text), protocol);
}

IObjectReader* JsonParseUtf8(const char* data, unsigned long size, int protocol) {
    if (!data)
        ovra::detail::ThrowInternalError(
            -1, StringView(L"В функцию JsonParseUtf8 передана пустая строка!"));
    std::unique_ptr<RootJsonObjectReader> reader;
    bool documentProtocol = false;
    try {
        reader = std::make_unique<RootJsonObjectReader>(DecodeUtf8(data, size));
        documentProtocol = detail::ReadDocumentProtocol(*reader);
    } catch (const ParseError& error) {
        // A decoding failure has no offset, and decoding again for context would only fail again.
        if (!error.GetErrorOffset()) throw;
        ThrowWithContext(error, data, size);
    }
    if (!documentProtocol && protocol != 0) reader->SetProtocolVersion(protocol);
    return reader.release();
}

bool IsJsonValid(StringView text) {
    detail::ViewStream<detail::JsonEncoding> stream(text.data(), text.size());
    rapidjson::GenericReader<detail::JsonEncoding, detail::JsonEncoding> reader;
    AcceptAll accept;
    // RapidJSON stops with an error when a handler returns false, so whatever `limited` refuses
    // counts as invalid, even if its grammar is right.
    detail::DepthLimitedHandler<AcceptAll, wchar_t> limited(accept);
    return !reader.Parse(stream, limited).IsError();
}

}  // namespace ovra::rpc
