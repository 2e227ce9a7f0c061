// The binary form of ovra::log::LogRecord: the message text, then tagged items (a tag byte
// and its payload, items that are absent or zero left out), then the end tag 0. It is the
// payload of every frame of a binary log package.
//
//   #include "base/serialization/memory_stream.h"
//   auto record = ovra::log::LogRecord::Create(ovra::logging::Minimal, L"disk full");
//   ovra::bs::MemoryStream out(256);
//   ovra::bs::BinarySerialization<ovra::log::LogRecord>::ImplSerialize(out, record, true);
//
// Integers are little-endian. A text is a uint32 byte count and the bytes: Windows-1251
// ("?" for what it cannot hold), or, when "Ядро.Сервер приложений.
// ИспользоватьUTF8ПриБинарнойСериализации" is true (read once, at the first text the
// process writes), UTF-8 followed by the marker byte 0x98, which the count includes. The
// reader tells the two apart by the marker and needs no setting.
//
// Travels: message, user message, timestamp (to the microsecond), memory usage, message and
// record type, level (low byte), the task-finished, fatal-error and external-access-error
// flags, execution period, response status; of the global context the pid and label; of the
// thread context the thread id, the low 32 bits of auxiliaryId, auxiliaryCode,
// operationNumber, both UUIDs, sessionId, methodName with callNumber and both auxiliary
// texts. A decoded record always has both contexts; what did not travel takes the reading
// process's and thread's values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/log/log_record.h"
#include "base/serialization/binary_serialization.h"

namespace ovra::bs {

template <>
struct BinarySerialization<log::LogRecord> {
    // Writes the record (an empty record as an empty message stamped now). A timestamp
    // without a date-time (not-a-date-time, an infinity) is left out, so that the record
    // reads again, as not-a-date-time. The flag does not change the layout. Throws what the
    // stream throws.
    static AbstractOStream& ImplSerialize(AbstractOStream& out, const log::LogRecord& record,
                                          bool flag);
    // Reads one record and gives `record` its body. A stream that ends before the end tag,
    // or a date-time outside the calendar, throws ovra::Exception (or the date-time's
    // warning) and leaves `record` as it was. Unknown tags are skipped as single bytes.
    static AbstractIStream& ImplDeserialize(AbstractIStream& in, log::LogRecord& record, bool flag);
};

}  // namespace ovra::bs

namespace ovra::log::detail {

// The two halves of the log text form; `utf8` chooses the writer's encoding.
void WriteLogText(bs::AbstractOStream& out, const StringView& text, bool utf8);
std::wstring ReadLogText(bs::AbstractIStream& in);
// The setting that chooses the writer's encoding, read at its first call.
bool LogTextIsUtf8();
// ImplSerialize with the text encoding given instead of read from the settings.
void WriteLogRecord(bs::AbstractOStream& out, const LogRecord& record, bool utf8);

// What the reader would take of the item whose tag byte is `at[0]`, judged from the item's
// fixed part alone (no text is read), with `available` bytes at `at`: cheap enough to try
// at every offset of a damaged package. A record reads only if each of its items measures
// as `Item` or `End`; the date-time of a timestamp is checked only for its ranges of the
// time of day, its calendar date only when read.
struct ItemExtent {
    enum Kind {
        Item,     // an item of `size` bytes, tag included (may reach past `available`)
        End,      // the end tag, 1 byte
        Short,    // fewer than `available` bytes hold its size: more are needed to judge
        Invalid,  // the reader would refuse it
    };
    Kind kind;
    uint64_t size;
};
ItemExtent MeasureLogRecordItem(const unsigned char* at, std::size_t available);
// The bytes of the message text at the start of a record, its 4-byte count included; 0 when
// fewer than 4 bytes are available.
uint64_t MeasureLogText(const unsigned char* at, std::size_t available);

}  // namespace ovra::log::detail
