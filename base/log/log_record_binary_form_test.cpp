/*
 * Checks the byte layout of a log record by writing records, reading them back and feeding the
 * reader bytes built by hand. Most tests go through `Encode` and `Decode`, which work on plain
 * strings of bytes, so a test can compare, cut or rewrite a stream between the two steps.
 * `FullRecord` and `SomeTime` supply values picked so that a lost sign, a dropped high half or a
 * wrong length shows up. The encoding is passed in by each test, and several tests run once for
 * each of the two encodings.
 */
#include "base/log/log_record_binary_form.h"

#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <string>
#include <utility>
#include <vector>

#include "base/log/log_context.h"
#include "base/serialization/memory_stream.h"
#include "base/text/exception.h"

namespace ovra::log {
namespace {

using Form = bs::BinarySerialization<LogRecord>;

// Calls `WriteLogRecord` rather than `ImplSerialize`, because the latter takes the encoding from a
// setting that is read once per process. With the flag passed in, one run can cover both
// encodings.
std::string Encode(const LogRecord& record, bool utf8) {
    bs::MemoryStream out(64);
    detail::WriteLogRecord(out, record, utf8);
    return out.Release();
}

// Exceptions from the reader pass through to the caller, which the tests on bad input rely on. The
// check that nothing remains catches a reader that stops early, for example at a payload byte 0
// taken for the end tag. It is an EXPECT because a fatal gtest assertion cannot be used in a
// function that returns a value.
LogRecord Decode(const std::string& bytes) {
    bs::DataBufStream in(bytes.data(), bytes.size(), false);
    LogRecord record;
    Form::ImplDeserialize(in, record, true);
    EXPECT_EQ(in.Remaining(), 0u);
    return record;
}

LogTimestamp SomeTime() {
    LogTimestamp timestamp;
    timestamp.time = DateTime(2024, 5, 1, 10, 15, 30);
    timestamp.time.SetMicrosecond(123456);
    // Needs 45 bits, so a tick cut to 32 bits would come back as 0x56789ABC and fail the
    // comparison.
    timestamp.tick = 0x123456789ABCull;
    timestamp.utcOffset = -180;
    return timestamp;
}

// A record with every field that travels filled in.
LogRecord FullRecord() {
    LogRecord record = LogRecord::CreateEmpty();
    record.SetMessage(L"Ошибка чтения 50%");
    record.SetUserMessage(L"Не удалось");
    record.SetTimestamp(SomeTime());
    record.SetMemoryUsage(123456789);
    record.SetExecPeriod({1500, 777});
    record.SetResponseStatus(-404);
    record.SetMessageType(4);
    record.SetLogRecordType(36);
    // Uses the top bit of the single byte that travels: read back as a signed byte, 200 would
    // become -56.
    record.SetLogLevel(static_cast<logging::LogLevel>(200));
    record.SetTaskFinished();
    record.SetFatalError();
    record.SetExternalAccessError();
    // Set here only to prove that it does not travel: the round trip expects this flag to be false
    // again.
    record.SetBypassTimeLimit();
    auto global = GlobalContext::New();
    global->pid = 4242;
    global->label.assign(L"узел-1");
    // The fields have to be filled in before this line, since `global` gives up its object here.
    record.SetGlobalContext(ImmutablePtr<GlobalContext>(std::move(global)));
    auto thread = ThreadContext::New();
    thread->threadId = 777;
    thread->auxiliaryId = 9;
    thread->auxiliaryCode = 0xFFFFFFF0u;
    thread->operationNumber = -12;
    thread->SetUuid(L"01234567-89ab-cdef-0123-456789abcdef");
    thread->SetRequestUuid(L"fedcba98-7654-3210-fedc-ba9876543210");
    // Exactly 39 characters, the one length accepted for a session id. Cyrillic letters take two
    // bytes each in UTF-8, so a length check on the 78 bytes instead of the decoded text would
    // drop this id.
    thread->sessionId.assign(std::wstring(39, L'с').c_str());
    thread->methodName.assign(L"Файлы.Прочитать");
    thread->callNumber = 17;
    thread->auxiliaryText1.assign(L"a1");
    thread->auxiliaryText2.assign(L"a2");
    thread->auxiliaryName.assign(L"not carried");
    record.SetThreadContext(ImmutablePtr<ThreadContext>(std::move(thread)));
    return record;
}

TEST(LogRecordBinaryFormTest, RoundTripKeepsWhatTravels) {
    for (bool utf8 : {false, true}) {
        SCOPED_TRACE(utf8);
        const LogRecord source = FullRecord();
        const LogRecord read = Decode(Encode(source, utf8));
        ASSERT_TRUE(read);
        EXPECT_EQ(read.Message(), source.Message());
        EXPECT_EQ(read.UserMessage(), source.UserMessage());
        EXPECT_EQ(read.Timestamp().time, source.Timestamp().time);
        EXPECT_EQ(read.Timestamp().tick, source.Timestamp().tick);
        EXPECT_EQ(read.Timestamp().utcOffset, -180);
        EXPECT_EQ(read.MemoryUsage(), 123456789u);
        EXPECT_EQ(read.ExecPeriod(), (LogDuration{1500, 777}));
        EXPECT_EQ(read.ResponseStatus(), -404);
        EXPECT_EQ(read.MessageType(), 4);
        EXPECT_EQ(read.LogRecordType(), 36);
        EXPECT_EQ(static_cast<int>(read.GetLogLevel()), 200);
        EXPECT_TRUE(read.IsTaskFinished());
        EXPECT_TRUE(read.IsFatalError());
        EXPECT_TRUE(read.IsExternalAccessError());
        EXPECT_FALSE(read.IsBypassTimeLimit());
        EXPECT_EQ(read.GetGlobalContext()->pid, 4242);
        EXPECT_EQ(read.GetGlobalContext()->label, source.GetGlobalContext()->label);
        // References into contexts held by `source` and `read`, so both records must stay alive
        // until the checks below are done.
        const ThreadContext& in = *source.GetThreadContext();
        const ThreadContext& out = *read.GetThreadContext();
        EXPECT_EQ(out.threadId, 777);
        EXPECT_EQ(out.auxiliaryId, 9);
        EXPECT_EQ(out.auxiliaryCode, 0xFFFFFFF0u);
        EXPECT_EQ(out.operationNumber, -12);
        EXPECT_EQ(out.uuid, in.uuid);
        EXPECT_EQ(out.requestUuid, in.requestUuid);
        EXPECT_EQ(out.sessionId, in.sessionId);
        EXPECT_EQ(out.methodName, in.methodName);
        EXPECT_EQ(out.callNumber, 17);
        EXPECT_EQ(out.auxiliaryText1, in.auxiliaryText1);
        EXPECT_EQ(out.auxiliaryText2, in.auxiliaryText2);
        // The source held "not carried" here. The field does not travel, so the decoded context
        // shows the reading thread's own value, which is empty in this test.
        EXPECT_TRUE(out.auxiliaryName.empty());
        EXPECT_TRUE(out.frozen);
    }
}

TEST(LogRecordBinaryFormTest, ContextFieldsThatAreCutOrChecked) {
    LogRecord record = LogRecord::CreateEmpty();
    record.SetTimestamp(SomeTime());
    auto thread = ThreadContext::New();
    // One bit above the 32 that are written: 0x100000005 is 2^32 + 5, so 5 is what comes back.
    thread->auxiliaryId = 0x100000005;
    thread->sessionId.assign(std::wstring(38, L'x').c_str());
    record.SetThreadContext(ImmutablePtr<ThreadContext>(std::move(thread)));
    const LogRecord read = Decode(Encode(record, false));
    EXPECT_EQ(read.GetThreadContext()->auxiliaryId, 5);
    // A session id of any length but 39 is no session id.
    EXPECT_TRUE(read.GetThreadContext()->sessionId.empty());
    // Without a global context in the stream the reader's process stands in.
    ASSERT_TRUE(read.GetGlobalContext());
    EXPECT_EQ(read.GetGlobalContext()->pid, GlobalContext().pid);
}

TEST(LogRecordBinaryFormTest, TextBytesByEncoding) {
    struct Case {
        std::wstring text;
        bool utf8;
        std::string bytes;  // after the count
    };
    // The marker 0x98 ends every UTF-8 text, even the empty one, and is counted: six Cyrillic
    // letters give 12 + 1 = 13 bytes. Windows-1251 assigns no character to 0x98, which lets the
    // reader tell the forms apart. The letter in the third case itself ends in 0x98, so the reader
    // must strip exactly one such byte.
    const Case cases[] = {
        {L"Ошибка", false, "\xCE\xF8\xE8\xE1\xEA\xE0"},
        {L"Ошибка", true, "\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0\x98"},
        {L"И", true, "\xD0\x98\x98"},
        {L"", true, "\x98"},
        {L"", false, ""},
        {L"a\u4E2Db", false, "a?b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.bytes));
        bs::MemoryStream out(16);
        detail::WriteLogText(out, StringView(c.text), c.utf8);
        const std::string written = out.Release();
        ASSERT_EQ(written.size(), 4 + c.bytes.size());
        // Looks at the low byte of the little-endian count only, which is enough while the texts
        // in the table stay below 256 bytes.
        EXPECT_EQ(static_cast<unsigned char>(written[0]), c.bytes.size());
        EXPECT_EQ(written.substr(4), c.bytes);
        bs::DataBufStream in(written.data(), written.size(), false);
        // The character outside Windows-1251 was replaced on writing, so the reader can only
        // return the question mark.
        const std::wstring expected = c.text == L"a\u4E2Db" ? L"a?b" : c.text;
        EXPECT_EQ(detail::ReadLogText(in), expected);
    }
}

TEST(LogRecordBinaryFormTest, EmptyRecordSize) {
    // Pins the size of the smallest form the writer makes for an empty record. UTF-8 costs one
    // byte more, the marker that follows even an empty text. An item that is added or no longer
    // left out changes these numbers.
    EXPECT_EQ(Encode(LogRecord(), false).size(), 43u);
    EXPECT_EQ(Encode(LogRecord(), true).size(), 44u);
    const LogRecord read = Decode(Encode(LogRecord(), true));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read.Message().empty());
    EXPECT_TRUE(read.Timestamp().time.IsValid());
}

TEST(LogRecordBinaryFormTest, RecordWithContextsAndNoOptionalItem) {
    LogRecord record = LogRecord::CreateEmpty();
    record.SetMessage(L"abc");
    record.SetTimestamp(SomeTime());
    record.SetGlobalContext(ImmutablePtr<GlobalContext>(GlobalContext::New()));
    record.SetThreadContext(ImmutablePtr<ThreadContext>(ThreadContext::New()));
    // The 3 is the message "abc" at one byte a letter in Windows-1251; 61 is the rest, with absent
    // and zero items left out.
    EXPECT_EQ(Encode(record, false).size(), 61u + 3);
}

// Builds a stream by hand: the message "m", the given middle, the end tag.
std::string Stream(const std::string& middle) {
    // The lengths are given explicitly because the strings hold zero bytes, at which a string
    // built from a bare literal would end. The first four bytes are the count 1.
    return std::string("\x01\x00\x00\x00m", 5) + middle + std::string(1, '\0');
}

TEST(LogRecordBinaryFormTest, UnknownTagsAreSingleBytes) {
    // Tags 2, 12 and 200, then tag 6 with message type 3, then tag 11 with a 64-bit id.
    const std::string middle = std::string("\x02\x0C\xC8\x06\x03\x00\x00\x00", 8) + "\x0B" +
                               std::string("\x05\x00\x00\x00\x01\x00\x00\x00", 8);
    // The writer sends only the low half of this id, but the reader takes eight bytes: 05 00 00 00
    // 01 00 00 00 is 0x100000005. Were an unknown tag skipped with more than its own byte, the
    // items after it would be misread and these values would not match.
    const LogRecord read = Decode(Stream(middle));
    EXPECT_EQ(read.Message(), StringView(L"m"));
    EXPECT_EQ(read.MessageType(), 3);
    EXPECT_EQ(read.GetThreadContext()->auxiliaryId, 0x100000005);
    EXPECT_FALSE(read.Timestamp().time.IsValid());
}

// A record that came without a timestamp, or that holds no time, is written so that it reads
// again: a frame written from it must not be lost to the next reader.
TEST(LogRecordBinaryFormTest, RecordWithoutTimeWritesAFormThatReadsAgain) {
    LogRecord untimed = LogRecord::CreateEmpty();
    untimed.SetMessage(L"без времени");
    LogTimestamp infinite = SomeTime();
    // Only the date-time is made unusable; the tick and offset stay filled in, so the choice to
    // leave the timestamp out must rest on the date-time.
    infinite.time = DateTime::PosInfinity();
    untimed.SetTimestamp(infinite);
    std::vector<LogRecord> records;
    records.push_back(Decode(std::string("\x01\x00\x00\x00m\x00", 6)));  // no timestamp item
    records.push_back(std::move(untimed));
    for (const LogRecord& record : records) {
        for (bool utf8 : {false, true}) {
            const std::string written = Encode(record, utf8);
            LogRecord again;
            ASSERT_NO_THROW(again = Decode(written));
            EXPECT_EQ(again.Message(), record.Message());
            EXPECT_FALSE(again.Timestamp().time.IsValid());
            // What was read writes the same again (the contexts now filled in).
            const std::string rewritten = Encode(again, utf8);
            // Compared with the second writing, not the first: `untimed` has no contexts, so its
            // first form lacks items that decoding then adds.
            EXPECT_EQ(Encode(Decode(rewritten), utf8), rewritten);
        }
    }
}

TEST(LogRecordBinaryFormTest, TruncatedStreamKeepsThePreviousBody) {
    const std::string whole = Encode(FullRecord(), true);
    // The cut at 30 falls inside the message, which takes 4 + 30 bytes in UTF-8. The third case
    // claims 4294967295 bytes and has 3; its literal is split because a, b and c are hex digits
    // and would be read as part of the last escape. The fourth has an empty message and then a
    // timestamp tag with no payload.
    const std::string cases[] = {
        whole.substr(0, whole.size() - 1),  // no end tag
        whole.substr(0, 30),
        std::string("\xFF\xFF\xFF\xFF"
                    "abc",
                    7),                          // a count far beyond the stream
        std::string("\x00\x00\x00\x00\x01", 5),  // a cut date-time
    };
    for (const std::string& bytes : cases) {
        // Starts from a record with a body, so that a reader filling the target as it goes,
        // instead of handing over a finished body at the end, would be caught by the last check.
        LogRecord record = LogRecord::CreateEmpty();
        record.SetMessage(L"before");
        bs::DataBufStream in(bytes.data(), bytes.size(), false);
        EXPECT_THROW(Form::ImplDeserialize(in, record, true), Exception);
        EXPECT_EQ(record.Message(), StringView(L"before"));
    }
}

}  // namespace
}  // namespace ovra::log
