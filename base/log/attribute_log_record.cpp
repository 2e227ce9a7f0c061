/*
 * Turns a message with numbered attributes into bytes and back, and answers the record's type and
 * level from two of those attributes. Writing goes from ImplSerialize through
 * WriteAttributeLogRecord, which emits the message, the attribute count and then the attributes;
 * reading has to follow the same order. A setting cached for the process picks the message's
 * encoding, and the reader recognises it by the last byte. Attributes are gathered aside while
 * reading and reach the record at the end, whereas the message is replaced at once.
 */
#include "base/log/attribute_log_record.h"

#include <cstdio>
#include <stdexcept>

#include "base/config/config.h"
#include "base/serialization/binary_serialization.h"
#include "base/serialization/date_time_binary_form.h"
#include "base/text/allocator.h"
#include "base/text/encoding.h"
#include "base/text/exception.h"

namespace ovra::logging {

namespace {

// Windows-1251 assigns no character to 0x98, so text encoded in that code page does not end with
// it and the last byte can tell the two encodings apart.
constexpr char kUtf8Marker = static_cast<char>(0x98);
constexpr uint32_t kMaxAttributes = 200;

// Null is refused before the assignment, because assigning a null pointer to a std::wstring is
// undefined.
const std::wstring& CheckedText(const wchar_t* message, std::wstring& storage) {
    if (message == nullptr) throw std::logic_error("LogRecord: null message");
    storage = message;
    return storage;
}

bool WritesUtf8() {
    // The static is initialised by the first call and kept, so a later change of the setting has
    // no effect in a running process.
    static const bool utf8 = Config::Instance().GetBool(
        L"Ядро.Сервер приложений.ИспользоватьUTF8ПриБинарнойСериализации", false);
    return utf8;
}

std::wstring Hex(uint32_t value) {
    wchar_t buffer[16];
    std::swprintf(buffer, 16, L"%x", value);
    return buffer;
}

using bs::detail::ReadInt;
using bs::detail::WriteInt;

void WriteMessage(bs::AbstractOStream& out, const std::wstring& message, bool textFlag, bool utf8) {
    std::string bytes;
    if (!utf8) {
        bytes = EncodeString<Encoding::Windows1251>(message.data(), message.size(),
                                                    ovra::detail::BaseReplacePolicy<char>('?'));
    } else if (textFlag) {
        bytes =
            EncodeString<Encoding::UTF8>(message.data(), message.size(), ExceptionThrowPolicy());
        // The marker is added before the length is taken, so it counts as part of the string: an
        // empty message is stored with length 1.
        bytes.push_back(kUtf8Marker);
    } else {
        // wchar_t holds UTF-32 in little-endian order on every platform we build for.
        bytes.assign(reinterpret_cast<const char*>(message.data()), message.size() * 4);
    }
    bs::BinarySerialization<std::string>::ImplSerialize(out, bytes, true);
}

std::wstring ReadMessage(bs::AbstractIStream& in) {
    std::string bytes;
    bs::BinarySerialization<std::string>::ImplDeserialize(in, bytes, true);
    try {
        if (!bytes.empty() && bytes.back() == kUtf8Marker) {
            return DecodeString<Encoding::UTF8>(bytes.data(), bytes.size() - 1,
                                                ExceptionThrowPolicy());
        }
        return DecodeString<Encoding::Windows1251>(bytes.data(), bytes.size(),
                                                   ExceptionThrowPolicy());
    } catch (const EncodeException&) {
        // Reached when either strict decoding fails. The whole string is decoded again, marker
        // included, so the bytes FF 98 give я followed by U+FFFD.
        return DecodeString<Encoding::Windows1251>(
            bytes.data(), bytes.size(), ovra::detail::BaseReplacePolicy<wchar_t>(L'\uFFFD'));
    }
}

void WriteAttribute(bs::AbstractOStream& out, int key, const LogRecordAttrVal& value) {
    WriteInt<int32_t>(out, key);
    WriteInt<int32_t>(out, value.Type());
    switch (value.Type()) {
        case LogRecordAttrVal::Text:
            bs::BinarySerialization<StringView>::ImplSerialize(out, value.AsStringUnchecked(),
                                                               true);
            break;
        case LogRecordAttrVal::Integer:
            WriteInt<int64_t>(out, value.AsInt64Unchecked());
            break;
        case LogRecordAttrVal::Date:
            bs::BinarySerialization<DateTime>::ImplSerialize(out, value.AsDateTimeUnchecked(),
                                                             true);
            break;
        default:
            break;
    }
}

void ReadAttribute(bs::AbstractIStream& in, LogRecordAttrs& attrs, bool textFlag) {
    const int32_t key = ReadInt<int32_t>(in);
    // Read as unsigned, so a negative kind fails the single upper bound check too: -1 arrives as
    // 0xffffffff.
    const uint32_t kind = ReadInt<uint32_t>(in);
    if (kind > 3) {
        throw Exception(-1, L"Неверный тип атрибута (0x" + Hex(kind) +
                                L") в сериализованном logging::LogRecord");
    }
    switch (kind) {
        case LogRecordAttrVal::Text: {
            std::wstring text;
            // WriteAttribute passes true for text whatever the caller's flag was, so textFlag has
            // to be true here to match its output.
            bs::BinarySerialization<std::wstring>::ImplDeserialize(in, text, textFlag);
            attrs.GetOrConstruct(key) = StringView(text);
            break;
        }
        case LogRecordAttrVal::Integer: {
            const int64_t value = ReadInt<int64_t>(in);
            attrs.GetOrConstruct(key) = static_cast<long>(value);
            break;
        }
        case LogRecordAttrVal::Date: {
            DateTime value;
            bs::BinarySerialization<DateTime>::ImplDeserialize(in, value, true);
            attrs.GetOrConstruct(key) = value;
            break;
        }
        default:
            attrs.GetOrConstruct(key) = EmptyType();
            break;
    }
}

}  // namespace

LogRecord::LogRecord(const wchar_t* message) { CheckedText(message, message_); }

LogRecord::LogRecord(const wchar_t* message, LogRecordAttrs&& attrs) : attrs_(std::move(attrs)) {
    CheckedText(message, message_);
}

LogRecord& LogRecord::operator=(LogRecord&& other) noexcept {
    std::swap(attrs_, other.attrs_);
    message_.swap(other.message_);
    return *this;
}

LogRecord LogRecord::Clone(const LogRecord& source) {
    return LogRecord(source.message_, source.attrs_);
}

const LogRecordAttrVal& LogRecord::GetAttr(int key) const {
    const LogRecordAttrVal* value = attrs_.TryGet(key);
    return value != nullptr ? *value : EMPTY_VAL();
}

void LogRecord::SetAttrs(LogRecordAttrs&& attrs) {
    if (&attrs != &attrs_) std::swap(attrs_, attrs);
}

int LogRecord::Type() const {
    const LogRecordAttrVal* value = attrs_.TryGet(RECORD_TYPE_ATTR);
    // The kind test is what permits the unchecked read below; a text under this key gives 1 rather
    // than an exception.
    if (value == nullptr || value->Type() != LogRecordAttrVal::Integer) return 1;
    return static_cast<int>(value->AsInt64Unchecked());
}

LogLevel LogRecord::GetLogLevel() const {
    const LogRecordAttrVal* value = attrs_.TryGet(LOG_LEVEL_ATTR);
    if (value == nullptr) return Standard;
    // AsInt64 checks the kind, unlike the read in Type(). The narrowing keeps the low 32 bits, so
    // 4294967300 becomes 4, which is Debug.
    return static_cast<LogLevel>(static_cast<int32_t>(value->AsInt64()));
}

void LogRecord::SetLogLevel(LogLevel level) {
    attrs_.GetOrConstruct(LOG_LEVEL_ATTR) = static_cast<long>(level);
}

bool operator==(const LogRecord& a, const LogRecord& b) {
    return a.Message() == b.Message() && a.Attrs() == b.Attrs();
}

namespace detail {

// Taking utf8 as an argument lets both encodings be produced in one process, where WritesUtf8 has
// a single fixed answer. The count must equal the number of attributes ForEach visits, because the
// reader relies on it to know where the record ends.
void WriteAttributeLogRecord(bs::AbstractOStream& out, const LogRecord& record, bool textFlag,
                             bool utf8) {
    WriteMessage(out, record.Message(), textFlag, utf8);
    WriteInt<uint32_t>(out, static_cast<uint32_t>(record.Attrs().Count()));
    record.Attrs().ForEach(
        [&](int key, const LogRecordAttrVal& value) { WriteAttribute(out, key, value); });
}

}  // namespace detail
}  // namespace ovra::logging

namespace ovra::bs {

AbstractOStream& BinarySerialization<logging::LogRecord>::ImplSerialize(
    AbstractOStream& out, const logging::LogRecord& record, bool textFlag) {
    logging::detail::WriteAttributeLogRecord(out, record, textFlag, logging::WritesUtf8());
    return out;
}

AbstractIStream& BinarySerialization<logging::LogRecord>::ImplDeserialize(
    AbstractIStream& in, logging::LogRecord& record, bool textFlag) {
    // Set before the attributes are read, so a failure further on leaves the new message beside
    // the old attributes.
    record.SetMsg(logging::ReadMessage(in));
    logging::LogRecordAttrs attrs;
    attrs.Reset();
    const uint32_t count = logging::ReadInt<uint32_t>(in);
    // Checking first keeps a corrupt count from driving up to about four billion reads.
    if (count > logging::kMaxAttributes) {
        throw Exception(-1, L"Слишком много атрибутов (0x" + logging::Hex(count) +
                                L") в сериализованном logging::LogRecord, возможно нарушение "
                                L"формата");
    }
    // Key order is not checked, and a repeated key keeps the value read last.
    for (uint32_t i = 0; i < count; ++i) logging::ReadAttribute(in, attrs, textFlag);
    record.SetAttrs(std::move(attrs));
    return in;
}

}  // namespace ovra::bs
