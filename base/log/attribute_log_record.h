// ovra::logging::LogRecord, the older log record: a message and numbered attributes, of
// which two have a fixed meaning, 82 (record type) and 83 (log level). It has a binary form
// for byte streams; the logger itself works with ovra::log::LogRecord.
//
//   #include "base/serialization/memory_stream.h"
//   ovra::logging::LogRecord record(L"disk full");
//   record.SetLogLevel(ovra::logging::Minimal);
//   ovra::bs::MemoryStream out;
//   ovra::bs::BinarySerialization<ovra::logging::LogRecord>::ImplSerialize(out, record, true);
//
// Binary form: the message (see ImplSerialize), a uint32 count of set attributes, then per
// attribute in ascending key order an int32 key, an int32 kind (LogRecordAttrVal::Type) and
// the payload: a text in the layer's text form, 8 bytes of integer, an 11-byte date-time, or
// nothing. Records read back faithfully when both sides use the text flag on.
#pragma once

#include <string>

#include "base/log/log_level.h"
#include "base/log/log_record_attrs.h"
#include "base/serialization/binary_serialization.h"

namespace ovra::logging {

class LogRecord {
public:
    static constexpr int RECORD_TYPE_ATTR = 82;
    static constexpr int LOG_LEVEL_ATTR = 83;

    LogRecord() = default;
    // The text must not be null (std::logic_error).
    explicit LogRecord(const wchar_t* message);
    LogRecord(const wchar_t* message, LogRecordAttrs&& attrs);
    explicit LogRecord(std::wstring&& message) : message_(std::move(message)) {}
    LogRecord(std::wstring&& message, LogRecordAttrs&& attrs)
        : attrs_(std::move(attrs)), message_(std::move(message)) {}
    explicit LogRecord(const std::wstring& message) : message_(message) {}
    LogRecord(const std::wstring& message, const LogRecordAttrs& attrs)
        : attrs_(attrs), message_(message) {}
    // Takes both parts; the source keeps no attribute map and an empty message.
    LogRecord(LogRecord&& other) noexcept
        : attrs_(std::move(other.attrs_)), message_(std::move(other.message_)) {
        other.message_.clear();
    }
    // Swaps both parts.
    LogRecord& operator=(LogRecord&& other) noexcept;
    LogRecord(const LogRecord&) = delete;
    LogRecord& operator=(const LogRecord&) = delete;

    // A copy of the message and a handle sharing the source's attributes (copied on write).
    static LogRecord Clone(const LogRecord& source);

    // The attribute when set, else a process-wide value of kind empty.
    const LogRecordAttrVal& GetAttr(int key) const;
    const LogRecordAttrs& Attrs() const { return attrs_; }
    LogRecordAttrs& Attrs() { return attrs_; }
    const std::wstring& Message() const { return message_; }

    // Swaps the message with the argument.
    void SetMsg(std::wstring&& message) { message_.swap(message); }
    void SetMsg(const std::wstring& message) { message_ = message; }
    // Swaps the attribute handles (nothing for the record's own handle).
    void SetAttrs(LogRecordAttrs&& attrs);
    void SetAttrs(const LogRecordAttrs& attrs) { attrs_ = attrs; }

    // Attribute 82 when it holds an integer (low 32 bits), else 1.
    int Type() const;
    // Attribute 83 (low 32 bits) when set, else 2. An attribute 83 of another kind raises
    // ovra::Exception "Variant type mismatch".
    LogLevel GetLogLevel() const;
    void SetLogLevel(LogLevel level);

private:
    LogRecordAttrs attrs_;
    std::wstring message_;
};

// Equal messages and equal attribute maps.
bool operator==(const LogRecord& a, const LogRecord& b);

namespace detail {

// ImplSerialize with the UTF-8 setting given instead of read from the settings.
void WriteAttributeLogRecord(bs::AbstractOStream& out, const LogRecord& record, bool textFlag,
                             bool utf8);

}  // namespace detail
}  // namespace ovra::logging

namespace ovra::bs {

template <>
struct BinarySerialization<logging::LogRecord> {
    // The message: with "Ядро.Сервер приложений.ИспользоватьUTF8ПриБинарнойСериализации"
    // false (read at the first record written), Windows-1251 bytes with "?" for what it
    // cannot hold; when true, the layer's wide-text form by `textFlag` (UTF-8 and the marker
    // 0x98, or raw UTF-32). Text attributes are written with the flag on; a character the
    // code page cannot hold raises ovra::EncodeException. Throws what the stream throws.
    static AbstractOStream& ImplSerialize(AbstractOStream& out, const logging::LogRecord& record,
                                          bool textFlag);
    // The message is always read as encoded text (undecodable bytes as U+FFFD) and replaces
    // the record's at once; text attributes are read by `textFlag`. More than 200 attributes,
    // or a kind above 3, raise ovra::Exception and leave the record's attributes unchanged.
    static AbstractIStream& ImplDeserialize(AbstractIStream& in, logging::LogRecord& record,
                                            bool textFlag);
};

}  // namespace ovra::bs
