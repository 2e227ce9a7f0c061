/*
 * Checks the binary form of the attribute record by encoding and decoding in memory, along with
 * the defaults, cloning and moves of the record itself. The two helpers pair the writer that takes
 * the UTF-8 setting as an argument with the public reader, so both encodings run in one process.
 * Round trips compare whole records, while the malformed streams also check what a failed read
 * leaves behind.
 */
#include "base/log/attribute_log_record.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "base/files/test_temp_folder.h"
#include "base/serialization/memory_stream.h"

namespace ovra::logging {
namespace {

using test::ThrownMessage;
using Form = bs::BinarySerialization<LogRecord>;

std::string EncodeAttributeRecord(const LogRecord& record, bool textFlag, bool utf8) {
    bs::MemoryStream out(64);
    detail::WriteAttributeLogRecord(out, record, textFlag, utf8);
    return out.Release();
}

LogRecord DecodeAttributeRecord(const std::string& bytes, bool textFlag = true) {
    bs::DataBufStream in(bytes.data(), bytes.size(), false);
    // The starting message must be gone after decoding, even when the decoded one is empty.
    LogRecord record(L"before");
    Form::ImplDeserialize(in, record, textFlag);
    EXPECT_EQ(in.Remaining(), 0u);
    return record;
}

TEST(AttributeLogRecordTest, TypeAndLevel) {
    LogRecord record;
    EXPECT_EQ(record.Type(), 1);
    EXPECT_EQ(record.GetLogLevel(), Standard);
    EXPECT_EQ(record.GetAttr(12).Type(), 3);
    record.SetLogLevel(Debug);
    EXPECT_EQ(record.GetLogLevel(), Debug);
    EXPECT_EQ(record.GetAttr(83).AsInt64(), 4);
    record.Attrs().GetOrConstruct(82) = 37L;
    EXPECT_EQ(record.Type(), 37);
    // Assigning a text changes the attribute's kind: Type() then falls back to 1, while
    // GetLogLevel() throws after the same change below.
    record.Attrs().GetOrConstruct(82) = StringView(L"x");
    EXPECT_EQ(record.Type(), 1);
    record.Attrs().GetOrConstruct(83) = StringView(L"x");
    EXPECT_EQ(ThrownMessage([&] { record.GetLogLevel(); }), L"Variant type mismatch");
    EXPECT_THROW(LogRecord(static_cast<const wchar_t*>(nullptr)), std::logic_error);
}

TEST(AttributeLogRecordTest, CloneAndMove) {
    LogRecord source(L"text");
    source.SetLogLevel(Minimal);
    LogRecord clone = LogRecord::Clone(source);
    EXPECT_EQ(clone, source);
    // The clone shares the attributes until this write, which must not reach the source.
    clone.SetLogLevel(Debug);
    EXPECT_EQ(source.GetLogLevel(), Minimal);
    EXPECT_FALSE(clone == source);

    LogRecord moved(std::move(source));
    EXPECT_EQ(moved.Message(), L"text");
    EXPECT_TRUE(source.Message().empty());
    LogRecord other(L"other");
    other = std::move(moved);
    EXPECT_EQ(other.Message(), L"text");
    EXPECT_EQ(moved.Message(), L"other");
}

// Five attributes covering the integer, text, date and empty kinds, with a negative key and an
// insertion order that is not ascending.
LogRecord FullRecord(const std::wstring& message) {
    LogRecord record{std::wstring(message)};
    record.SetLogLevel(Extended);
    record.Attrs().GetOrConstruct(82) = 36L;
    record.Attrs().GetOrConstruct(-5) = StringView(L"Ошибка");
    record.Attrs().GetOrConstruct(1000) = DateTime(2024, 5, 1, 10, 15, 30);
    record.Attrs().GetOrConstruct(7) = EmptyType();
    return record;
}

TEST(AttributeLogRecordTest, RoundTrips) {
    for (bool utf8 : {false, true}) {
        SCOPED_TRACE(utf8);
        const LogRecord source = FullRecord(L"Сообщение");
        EXPECT_EQ(DecodeAttributeRecord(EncodeAttributeRecord(source, true, utf8)), source);
    }
    // A message outside Windows-1251 keeps "?" in its place.
    EXPECT_EQ(
        DecodeAttributeRecord(EncodeAttributeRecord(LogRecord(L"a\u4E2Db"), true, false)).Message(),
        L"a?b");
    EXPECT_EQ(
        DecodeAttributeRecord(EncodeAttributeRecord(LogRecord(L"a\u4E2Db"), true, true)).Message(),
        L"a\u4E2Db");
    // An empty message in UTF-8 is the marker alone.
    const std::string empty = EncodeAttributeRecord(LogRecord(), true, true);
    // Length 1, the marker, then a zero attribute count. The explicit size of 9 is needed because
    // the literal has zero bytes inside.
    EXPECT_EQ(empty, std::string("\x01\x00\x00\x00\x98\x00\x00\x00\x00", 9));
    EXPECT_EQ(DecodeAttributeRecord(empty).Message(), L"");
    // Bytes that are no valid UTF-8 before the marker fall back to Windows-1251.
    EXPECT_EQ(DecodeAttributeRecord(std::string("\x02\x00\x00\x00\xFF\x98\x00\x00\x00\x00", 10))
                  .Message(),
              L"я\uFFFD");
}

TEST(AttributeLogRecordTest, MalformedStreams) {
    LogRecord many(L"m");
    // Keys 0 to 200 make 201 attributes, one above the limit, which the exception text shows as
    // 0xc9.
    for (int key = 0; key < 201; ++key) many.Attrs().GetOrConstruct(key) = 1L;
    LogRecord none(L"n");
    none.Attrs().GetOrConstruct(4);  // set, never assigned: kind none
    struct Case {
        std::string bytes;
        std::wstring message;
        std::wstring newMessage;
    };
    const Case cases[] = {
        {EncodeAttributeRecord(many, true, false),
         L"Слишком много атрибутов (0xc9) в сериализованном logging::LogRecord, возможно "
         L"нарушение формата",
         L"m"},
        {EncodeAttributeRecord(none, true, false),
         L"Неверный тип атрибута (0xffffffff) в сериализованном logging::LogRecord", L"n"},
    };
    for (const Case& c : cases) {
        LogRecord record(L"old");
        record.SetLogLevel(Debug);
        bs::DataBufStream in(c.bytes.data(), c.bytes.size(), false);
        EXPECT_EQ(ThrownMessage([&] { Form::ImplDeserialize(in, record, true); }), c.message);
        // The message is replaced before the attributes are read, so the new text stays although
        // the read threw; the level set above shows that the attributes did not change.
        EXPECT_EQ(record.Message(), c.newMessage);
        EXPECT_EQ(record.GetLogLevel(), Debug);
    }
    const std::string whole = EncodeAttributeRecord(FullRecord(L"x"), true, false);
    LogRecord record;
    // Attributes are written in ascending key order, so the date under key 1000 comes last.
    // Cutting 3 bytes leaves 8 of its 11, and the read fails inside it.
    bs::DataBufStream in(whole.data(), whole.size() - 3, false);
    EXPECT_THROW(Form::ImplDeserialize(in, record, true), Exception);
}

}  // namespace
}  // namespace ovra::logging
