/*
 * Converts log records to and from a binary form: the message text, then items made of a one-byte
 * tag and a body, then an end tag. WriteLogRecord emits the items, the deserializer feeds tags to
 * ReadItem until it reports the end, and MeasureLogRecordItem works out an item's length from raw
 * bytes without decoding it. These three have to agree on tags and body sizes. Texts carry a sign
 * of their encoding, so the setting behind LogTextIsUtf8 affects writing but not reading.
 */
#include "base/log/log_record_binary_form.h"

#include <cstring>

#include "base/config/config.h"
#include "base/datetime/utc_offset.h"
#include "base/log/log_context.h"
#include "base/serialization/binary_serialization.h"
#include "base/serialization/date_time_binary_form.h"
#include "base/text/allocator.h"
#include "base/text/encoding.h"

namespace ovra::log::detail {

namespace {

// Closes a UTF-8 text so that the reader can tell it from Windows-1251, a code page that assigns
// no character to this byte.
constexpr char kUtf8TextMarker = static_cast<char>(0x98);

// These numbers are part of the stored form, so changing one changes the meaning of data already
// written. A new tag that has a body needs a case in ReadItem and in MeasureLogRecordItem: both
// take an unknown tag as a single byte, and its body would then be read as further tags.
enum Tag : uint8_t {
    kEnd = 0,
    kTimestamp = 1,
    kPid = 3,
    kThreadId = 4,
    kMemoryUsage = 5,
    kMessageType = 6,
    kAuxiliaryId32 = 7,
    kTaskFinished = 8,
    kExecPeriod = 9,
    kUuid = 10,
    kAuxiliaryId64 = 11,
    kUserMessage = 16,
    kOperationNumber = 26,
    kFatalError = 28,
    kRequestUuid = 31,
    kExternalAccessError = 32,
    kRecordType = 82,
    kLevel = 83,
    kAuxiliaryText1 = 101,
    kAuxiliaryText2 = 102,
    kMethodName = 103,
    kSessionId = 104,
    kResponseStatus = 105,
    kAuxiliaryCode = 106,
    kLabel = 201,
};

using bs::detail::ReadInt;
using bs::detail::WriteInt;

void WriteTag(bs::AbstractOStream& out, Tag tag) { WriteInt<uint8_t>(out, tag); }

void WriteUuid(bs::AbstractOStream& out, Tag tag, const boost::uuids::uuid& uuid) {
    WriteTag(out, tag);
    out.Write(reinterpret_cast<const char*>(uuid.data), 16);
}

boost::uuids::uuid ReadUuid(bs::AbstractIStream& in) {
    boost::uuids::uuid uuid;
    in.Read(reinterpret_cast<char*>(uuid.data), 16);
    return uuid;
}

template <class S>
StringView ViewOfText(const S& text) {
    return StringView(text.data(), text.size());
}

template <class S>
void AssignRecordText(S& target, const std::wstring& text) {
    target.assign(text.data(), text.size());
}

void WriteTimestamp(bs::AbstractOStream& out, const LogTimestamp& timestamp) {
    WriteTag(out, kTimestamp);
    bs::BinarySerialization<DateTime>::ImplSerialize(out, timestamp.time, true);
    WriteInt<uint64_t>(out, timestamp.tick);
    WriteInt<int16_t>(out, timestamp.utcOffset);
}

// Written for a record that has no data: an empty message, the current time and zeros. Process and
// thread ids are left out, and the end tag still closes it, so the reader handles it like any
// other record.
void WriteEmptyRecord(bs::AbstractOStream& out, bool utf8) {
    WriteLogText(out, StringView(), utf8);
    WriteTimestamp(out, LogTimestamp::Now());
    WriteTag(out, kMemoryUsage);
    WriteInt<uint64_t>(out, 0);
    WriteTag(out, kMessageType);
    WriteInt<int32_t>(out, 0);
    WriteTag(out, kLevel);
    WriteInt<uint8_t>(out, 0);
    WriteTag(out, kEnd);
}

// The optional items, in their fixed order; only the low 32 bits of auxiliaryId travel.
void WriteOptionalItems(bs::AbstractOStream& out, const LogRecordData& data, bool utf8) {
    const ThreadContext* thread = data.threadContext.get();
    if (thread != nullptr && thread->auxiliaryId != 0) {
        WriteTag(out, kAuxiliaryId32);
        WriteInt<uint32_t>(out, static_cast<uint32_t>(thread->auxiliaryId));
    }
    if (data.taskFinished) WriteTag(out, kTaskFinished);
    if (data.execPeriod) {
        WriteTag(out, kExecPeriod);
        WriteInt<int64_t>(out, data.execPeriod->milliseconds);
        WriteInt<int64_t>(out, data.execPeriod->ticks);
    }
    if (thread != nullptr && thread->uuid) WriteUuid(out, kUuid, *thread->uuid);
    if (thread != nullptr && thread->requestUuid)
        WriteUuid(out, kRequestUuid, *thread->requestUuid);
    if (!data.userMessage.empty()) {
        WriteTag(out, kUserMessage);
        WriteLogText(out, ViewOfText(data.userMessage), utf8);
    }
    if (thread != nullptr && thread->operationNumber != 0) {
        WriteTag(out, kOperationNumber);
        WriteInt<int64_t>(out, thread->operationNumber);
    }
    if (data.fatalError) WriteTag(out, kFatalError);
    // The call number shares the method name's item, after the text, so it travels only when the
    // name is not empty.
    if (thread != nullptr && !thread->methodName.empty()) {
        WriteTag(out, kMethodName);
        WriteLogText(out, ViewOfText(thread->methodName), utf8);
        WriteInt<int64_t>(out, thread->callNumber);
    }
    if (data.externalAccessError) WriteTag(out, kExternalAccessError);
    if (data.logRecordType != 0) {
        WriteTag(out, kRecordType);
        WriteInt<int32_t>(out, data.logRecordType);
    }
    if (thread != nullptr && !thread->auxiliaryText1.empty()) {
        WriteTag(out, kAuxiliaryText1);
        WriteLogText(out, ViewOfText(thread->auxiliaryText1), utf8);
    }
    if (thread != nullptr && !thread->auxiliaryText2.empty()) {
        WriteTag(out, kAuxiliaryText2);
        WriteLogText(out, ViewOfText(thread->auxiliaryText2), utf8);
    }
    if (thread != nullptr && !thread->sessionId.empty()) {
        WriteTag(out, kSessionId);
        WriteLogText(out, ViewOfText(thread->sessionId), utf8);
    }
    if (data.responseStatus) {
        WriteTag(out, kResponseStatus);
        WriteInt<int16_t>(out, *data.responseStatus);
    }
    if (thread != nullptr && thread->auxiliaryCode != 0) {
        WriteTag(out, kAuxiliaryCode);
        WriteInt<uint32_t>(out, thread->auxiliaryCode);
    }
    const GlobalContext* global = data.globalContext.get();
    if (global != nullptr && !global->label.empty()) {
        WriteTag(out, kLabel);
        WriteLogText(out, ViewOfText(global->label), utf8);
    }
}

// Applies one item; false at the end tag.
bool ReadItem(bs::AbstractIStream& in, uint8_t tag, LogRecordData& data, GlobalContext& global,
              ThreadContext& thread) {
    // Items are accepted in any order, and a repeated one overwrites the earlier value. A known
    // tag's body must be consumed completely here, as the next byte is taken for a tag.
    switch (tag) {
        case kEnd:
            return false;
        case kTimestamp: {
            LogTimestamp timestamp;
            bs::BinarySerialization<DateTime>::ImplDeserialize(in, timestamp.time, true);
            timestamp.tick = ReadInt<uint64_t>(in);
            timestamp.utcOffset = ReadInt<int16_t>(in);
            data.timestamp = timestamp;
            break;
        }
        case kPid:
            global.pid = ReadInt<int64_t>(in);
            break;
        case kThreadId:
            thread.threadId = ReadInt<int64_t>(in);
            break;
        case kMemoryUsage:
            data.memoryUsage = ReadInt<uint64_t>(in);
            break;
        case kMessageType:
            data.messageType = ReadInt<int32_t>(in);
            break;
        case kLevel:
            data.level = static_cast<logging::LogLevel>(ReadInt<uint8_t>(in));
            break;
        case kAuxiliaryId32:
            thread.auxiliaryId = ReadInt<uint32_t>(in);
            break;
        case kAuxiliaryId64:
            thread.auxiliaryId = ReadInt<int64_t>(in);
            break;
        case kTaskFinished:
            data.taskFinished = true;
            break;
        case kFatalError:
            data.fatalError = true;
            break;
        case kExternalAccessError:
            data.externalAccessError = true;
            break;
        case kExecPeriod: {
            LogDuration period;
            period.milliseconds = ReadInt<int64_t>(in);
            period.ticks = ReadInt<int64_t>(in);
            data.execPeriod = period;
            break;
        }
        case kUuid:
            thread.uuid = ReadUuid(in);
            break;
        case kRequestUuid:
            thread.requestUuid = ReadUuid(in);
            break;
        case kUserMessage: {
            const std::wstring text = ReadLogText(in);
            data.userMessage.assign(text.data(), text.size());
            break;
        }
        case kOperationNumber:
            thread.operationNumber = ReadInt<int64_t>(in);
            break;
        case kMethodName:
            AssignRecordText(thread.methodName, ReadLogText(in));
            thread.callNumber = ReadInt<int64_t>(in);
            break;
        case kRecordType:
            data.logRecordType = ReadInt<int32_t>(in);
            break;
        case kAuxiliaryText1:
            AssignRecordText(thread.auxiliaryText1, ReadLogText(in));
            break;
        case kAuxiliaryText2:
            AssignRecordText(thread.auxiliaryText2, ReadLogText(in));
            break;
        case kSessionId:
            // The temporary string lives until the end of this statement, so the view stays valid
            // throughout the call.
            thread.SetSessionId(StringView(ReadLogText(in)));
            break;
        case kResponseStatus:
            data.responseStatus = ReadInt<int16_t>(in);
            break;
        case kAuxiliaryCode:
            thread.auxiliaryCode = ReadInt<uint32_t>(in);
            break;
        case kLabel:
            AssignRecordText(global.label, ReadLogText(in));
            break;
        default:
            break;  // unknown: the byte alone is skipped
    }
    return true;
}

}  // namespace

bool LogTextIsUtf8() {
    // Read once, on the first call, and kept: a later change of the setting has no effect in this
    // process. The default is false, which selects Windows-1251.
    static const bool utf8 = Config::Instance().GetBool(
        L"Ядро.Сервер приложений.ИспользоватьUTF8ПриБинарнойСериализации", false);
    return utf8;
}

// The layout is a 32-bit byte count and then the bytes, with the UTF-8 marker included in the
// count. The text INFO goes out as count 4 and four bytes in Windows-1251, and as count 5 and five
// bytes in UTF-8; an empty text has count 0 or 1 respectively. The replacement for characters that
// cannot be encoded is a question mark.
void WriteLogText(bs::AbstractOStream& out, const StringView& text, bool utf8) {
    std::string bytes;
    StlContainerAllocator<std::string> target(bytes);
    if (utf8) {
        EncodeString<Encoding::UTF8>(target, text.data(), text.size(),
                                     ovra::detail::BaseReplacePolicy<char>('?'));
        bytes.push_back(kUtf8TextMarker);
    } else {
        EncodeString<Encoding::Windows1251>(target, text.data(), text.size(),
                                            ovra::detail::BaseReplacePolicy<char>('?'));
    }
    // A text past 4 GiB keeps the low 32 bits of its length, as the form allows no more.
    WriteInt<uint32_t>(out, static_cast<uint32_t>(bytes.size()));
    out.Write(bytes.data(), bytes.size());
}

std::wstring ReadLogText(bs::AbstractIStream& in) {
    // The byte-text reader takes a corrupt count in bounded chunks: memory grows only with
    // the bytes that really arrive.
    std::string bytes;
    bs::BinarySerialization<std::string>::ImplDeserialize(in, bytes, true);
    const ovra::detail::BaseReplacePolicy<wchar_t> replace(L'\uFFFD');
    // The last byte alone picks the decoder, so texts of both encodings can be read whatever the
    // current setting is. The marker is cut off before decoding, and a text of just the marker
    // yields an empty string.
    if (!bytes.empty() && bytes.back() == kUtf8TextMarker) {
        return DecodeString<Encoding::UTF8>(bytes.data(), bytes.size() - 1, replace);
    }
    return DecodeString<Encoding::Windows1251>(bytes.data(), bytes.size(), replace);
}

namespace {

// The widening comes before the shifts because an unsigned char is otherwise promoted to int,
// where a top byte of 128 or more shifted by 24 would reach the sign bit. The bytes 5, 1, 0, 0
// give 5 + 256 = 261.
uint32_t LittleEndian32(const unsigned char* at) {
    return at[0] | (uint32_t{at[1]} << 8) | (uint32_t{at[2]} << 16) | (uint32_t{at[3]} << 24);
}

// The time of day of a binary date-time within its ranges, as its reader checks them.
bool TimeOfDayInRange(const unsigned char* b) {
    // Bytes 4 to 6 are hour, minute and second, and the four from byte 7 are the fraction, so 11
    // bytes must be present. The first four bytes are not examined.
    return b[4] <= 23 && b[5] <= 59 && b[6] <= 59 && LittleEndian32(b + 7) < 1000000000;
}

}  // namespace

// Zero means that the count itself is incomplete, which cannot be mistaken for a length because a
// complete count gives at least 4. The result may exceed the bytes available. Adding in 64 bits
// keeps the largest count from wrapping: 4294967295 gives 4294967299.
uint64_t MeasureLogText(const unsigned char* at, std::size_t available) {
    return available < 4 ? 0 : 4 + uint64_t{LittleEndian32(at)};
}

// Works on a buffer that may end in the middle of an item. Short means too few bytes to work out
// the size; Item gives the full size including the tag, which can be larger than what is
// available, so the caller has to compare the two.
ItemExtent MeasureLogRecordItem(const unsigned char* at, std::size_t available) {
    if (available < 1) return {ItemExtent::Short, 0};
    // A fixed size after the tag, or a text (with `extra` bytes after it).
    const auto fixed = [](uint64_t body) { return ItemExtent{ItemExtent::Item, 1 + body}; };
    const auto text = [at, available](uint64_t extra) {
        // The tag and the 32-bit count take 5 bytes; with fewer, the size is unknown. With them, a
        // label of 4 bytes measures 1 + 4 + 4 = 9.
        if (available < 5) return ItemExtent{ItemExtent::Short, 0};
        return ItemExtent{ItemExtent::Item, 1 + MeasureLogText(at + 1, available - 1) + extra};
    };
    switch (at[0]) {
        case kEnd:
            return {ItemExtent::End, 1};
        case kTimestamp:
            // The date-time (11 bytes), the tick (8) and the offset (2).
            if (available < 12) return {ItemExtent::Short, 0};
            // Twelve bytes cover the tag and the date-time, enough to reject a bad time before the
            // tick and offset are there. A good one measures 1 + 21 = 22.
            if (!TimeOfDayInRange(at + 1)) return {ItemExtent::Invalid, 0};
            return fixed(21);
        case kPid:
        case kThreadId:
        case kMemoryUsage:
        case kAuxiliaryId64:
        case kOperationNumber:
            return fixed(8);
        case kMessageType:
        case kAuxiliaryId32:
        case kRecordType:
        case kAuxiliaryCode:
            return fixed(4);
        case kLevel:
            return fixed(1);
        case kResponseStatus:
            return fixed(2);
        case kExecPeriod:
        case kUuid:
        case kRequestUuid:
            return fixed(16);
        case kUserMessage:
        case kAuxiliaryText1:
        case kAuxiliaryText2:
        case kSessionId:
        case kLabel:
            return text(0);
        case kMethodName:
            return text(8);
        default:
            return fixed(0);  // flags, and unknown tags read as the byte alone
    }
}

void WriteLogRecord(bs::AbstractOStream& out, const LogRecord& record, bool utf8) {
    const LogRecordData* data = record.Data();
    if (data == nullptr) {
        WriteEmptyRecord(out, utf8);
        return;
    }
    WriteLogText(out, ViewOfText(data->message), utf8);
    // A time the form cannot hold (a record read without its timestamp has none) is left
    // out: the reader then gives not-a-date-time again, where zeros would not read at all.
    if (!data->timestamp.time.IsSpecial()) WriteTimestamp(out, data->timestamp);
    if (data->globalContext) {
        WriteTag(out, kPid);
        WriteInt<int64_t>(out, data->globalContext->pid);
    }
    const ThreadContext* thread = data->threadContext.get();
    if (thread != nullptr) {
        WriteTag(out, kThreadId);
        WriteInt<int64_t>(out, thread->threadId);
    }
    WriteTag(out, kMemoryUsage);
    WriteInt<uint64_t>(out, data->memoryUsage);
    WriteTag(out, kMessageType);
    WriteInt<int32_t>(out, data->messageType);
    WriteTag(out, kLevel);
    WriteInt<uint8_t>(out, static_cast<uint8_t>(static_cast<int>(data->level) & 0xFF));
    WriteOptionalItems(out, *data, utf8);
    // The reader's loop ends normally only at this tag; without it the bytes that follow the
    // record would be read as its items.
    WriteTag(out, kEnd);
}

}  // namespace ovra::log::detail

namespace ovra::bs {

AbstractOStream& BinarySerialization<log::LogRecord>::ImplSerialize(AbstractOStream& out,
                                                                    const log::LogRecord& record,
                                                                    bool) {
    log::detail::WriteLogRecord(out, record, log::detail::LogTextIsUtf8());
    return out;
}

AbstractIStream& BinarySerialization<log::LogRecord>::ImplDeserialize(AbstractIStream& in,
                                                                      log::LogRecord& record,
                                                                      bool) {
    log::LogRecord::DataPtr body = log::detail::NewLogRecordData();
    // These values stand when the record has no timestamp item, which WriteLogRecord omits for a
    // special time. The offset is then the reader's own, not the writer's.
    body->timestamp.time = DateTime::NotADateTime();
    body->timestamp.tick = 0;
    body->timestamp.utcOffset = static_cast<int16_t>(UTCOffsetInMinutes());
    const std::wstring message = log::detail::ReadLogText(in);
    body->message.assign(message.data(), message.size());
    // Both contexts are filled as mutable objects and handed over as immutable once the loop ends.
    // They are attached even when no item filled them, so a record written without a context comes
    // back with one.
    auto thread = log::ThreadContext::New();
    auto global = log::GlobalContext::New();
    for (;;) {
        unsigned char tag;
        in.Read(reinterpret_cast<char*>(&tag), 1);
        if (!log::detail::ReadItem(in, tag, *body, *global, *thread)) break;
    }
    body->globalContext = log::ImmutablePtr<log::GlobalContext>(std::move(global));
    body->threadContext = log::ImmutablePtr<log::ThreadContext>(std::move(thread));
    // The target is replaced only after the end tag, so an exception during reading leaves the
    // caller's record as it was.
    record = log::LogRecord(std::move(body));
    return in;
}

}  // namespace ovra::bs
