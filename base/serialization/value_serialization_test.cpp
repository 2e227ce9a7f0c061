/*
 * Pins how single values look in the object tree and what comes back from it, across protocols 0
 * to 6. Shown gives the text of the written tree, ReadFrom reads a hand-made node, and RoundTrip
 * does both directions at one protocol. In the expected texts a leading ~ marks a bare decimal and
 * quotes mark text, so a change of form fails even when the value survives. Several cases depend
 * on the protocol number, since older peers get other images of times, decimals and object ids.
 */
#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/optional/optional_io.hpp>
#include <boost/uuid/uuid.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "base/datetime/utc_offset.h"
#include "base/fields/fields_test_support.h"
#include "base/records/fld_format.h"
#include "base/serialization/date_time_serialization.h"
#include "base/serialization/decimal_serialization.h"
#include "base/serialization/flags_serialization.h"
#include "base/serialization/object_id_serialization.h"
#include "base/serialization/object_parse_error.h"
#include "base/serialization/object_tree_test_support.h"
#include "base/serialization/plain_value_serialization.h"
#include "base/serialization/stream_value_forms.h"
#include "base/values/uuid.h"

namespace ovra {
namespace {

using fields_test::ThrownMessage;
using test::TreeNode;
using test::TreeReader;
using test::TreeWriter;

// A value to read into; decimals have no default.
template <class T>
T Fresh() {
    return T{};
}
template <>
Decimal Fresh<Decimal>() {
    // Precision -1 fixes no number of digits, so a value read into it keeps its own: "2.25" stays
    // 2.25.
    return Decimal(static_cast<Decimal::DecimalPrecision>(-1));
}

// Writes the value at the protocol and reads it back into a fresh T at the same protocol.
template <class T>
T RoundTrip(const T& value, int protocol, std::wstring* shown = nullptr) {
    TreeWriter writer(protocol);
    Serialization<T>::Write(writer, value);
    if (shown) *shown = writer.Root().Show();
    T back = Fresh<T>();
    Serialization<T>::Read(TreeReader(writer.Root(), protocol), back);
    return back;
}

template <class T>
std::wstring Shown(const T& value, int protocol) {
    TreeWriter writer(protocol);
    Serialization<T>::Write(writer, value);
    return writer.Root().Show();
}

template <class T>
T ReadFrom(const TreeNode& node, int protocol = 6) {
    // Needs a type with a default value, so decimals go through RoundTrip or read into an object
    // made by Fresh.
    T value{};
    Serialization<T>::Read(TreeReader(node, protocol), value);
    return value;
}

const int kProtocolsFromZero[] = {0, 1, 2, 3, 4, 5, 6};

TEST(ValueSerialization, SimpleValuesRoundTripAtEveryProtocol) {
    const boost::uuids::uuid id = UUIDFromString(L"0f8e1a2b-3c4d-4e5f-8a9b-0c1d2e3f4a5b");
    std::vector<unsigned char> bytes = {0, 1, 0xFF, 'a'};
    Binary blob;
    // The length is given because the first byte is zero; taken as a C string, the literal would
    // be empty.
    blob.ReadFrom("\0x\xfe", 3);
    for (int p : kProtocolsFromZero) {
        SCOPED_TRACE(p);
        EXPECT_EQ(RoundTrip(id, p), id);
        EXPECT_EQ(static_cast<long>(RoundTrip(LinkInfo(-7), p)), -7);
        EXPECT_EQ(static_cast<int>(RoundTrip(EnumInfo(42), p)), 42);
        EXPECT_EQ(RoundTrip(bytes, p), bytes);
        EXPECT_TRUE(RoundTrip(blob, p) == blob);
        EXPECT_EQ(RoundTrip(Date(2024, 2, 29), p), Date(2024, 2, 29));
        EXPECT_EQ(RoundTrip(TimeInterval::FromString(std::wstring(L"P1DT2H3M4.5S")), p),
                  TimeInterval::FromString(std::wstring(L"P1DT2H3M4.5S")));
        // These two bytes are not valid UTF-8, as CF must be followed by a continuation byte and
        // F0 is none. They come back only if the string travels as raw bytes beside its encoding's
        // name.
        const std::pair<Encoding::Type, std::string> encoded{Encoding::Windows1251, "\xcf\xf0"};
        EXPECT_EQ(RoundTrip(encoded, p), encoded);
    }
}

TEST(ValueSerialization, ScalarImages) {
    // The identifier is parsed from capitals but written in lower case, so its text can differ
    // from the input while the value is equal.
    EXPECT_EQ(Shown(UUIDFromString(L"0F8E1A2B-3C4D-4E5F-8A9B-0C1D2E3F4A5B"), 6),
              L"\"0f8e1a2b-3c4d-4e5f-8a9b-0c1d2e3f4a5b\"");
    EXPECT_EQ(Shown(LinkInfo(5), 6), L"5");
    EXPECT_EQ(Shown(Date(2023, 5, 7), 6), L"\"2023-05-07\"");
    EXPECT_EQ(Shown(std::pair<Encoding::Type, std::string>(Encoding::UTF8, "ab"), 6),
              L"[\"" + Encoding::Name(Encoding::UTF8).to_string() + L"\",b'ab']");
}

TEST(ValueSerialization, EnumKeepsTheLow32Bits) {
    // 0x100000005 is 2^32 + 5; dropping the upper half leaves 5, and no range error is raised.
    EXPECT_EQ(static_cast<int>(ReadFrom<EnumInfo>(TreeNode::Int(0x100000005L))), 5);
}

TEST(ValueSerialization, XmlTextRoundTrips) {
    XmlInfo xml(L"<a x=\"1\"/>");
    const XmlInfo back = RoundTrip(xml, 6);
    EXPECT_EQ(static_cast<const std::wstring&>(back), static_cast<const std::wstring&>(xml));
}

TEST(ValueSerialization, UnknownEncodingNameIsRefused) {
    const TreeNode node = TreeNode::Array({TreeNode::Text(L"no-such"), TreeNode::Text(L"")});
    EXPECT_EQ(ThrownMessage([&] { ReadFrom<std::pair<Encoding::Type, std::string>>(node); }),
              L"Unknown encoding name: no-such");
}

TEST(ValueSerialization, TimeCarriesItsZoneOnlyBeforeProtocol5) {
    const Time t = Time::FromString(std::wstring(L"10:20:30"));
    const std::wstring old = Shown(t, 4);
    const std::wstring current = Shown(t, 5);
    EXPECT_EQ(current, L"\"10:20:30\"");
    // The zone suffix depends on where the test runs, so the old image is checked only for its
    // beginning and for being longer than the current one.
    EXPECT_EQ(old.rfind(L"\"10:20:30", 0), 0u);
    EXPECT_GT(old.size(), current.size());
    for (int p : kProtocolsFromZero) {
        SCOPED_TRACE(p);
        // Formatting hours, minutes and seconds keeps the zone out of the comparison, as it
        // travels at some protocols and not at others.
        EXPECT_EQ(RoundTrip(t, p).ToString(L"%H:%M:%S"), L"10:20:30");
    }
}

TEST(ValueSerialization, DateTimeRoundTripsWithItsZone) {
    const DateTime moment(2023, 5, 17, 10, 20, 30);
    for (int p : kProtocolsFromZero) {
        SCOPED_TRACE(p);
        // Below protocol 5 a text without a zone is shifted on reading, so this equality also
        // needs the written text to name its zone there.
        EXPECT_EQ(RoundTrip(moment, p), moment);
    }
}

TEST(ValueSerialization, ZonelessDateTimeOfOldPeersIsServerWallTime) {
    // The shift is (server zone - our zone); our zone is the process's UTC offset.
    const long ourHours = UTCOffset().hours();
    struct Case {
        const wchar_t* text;
        int protocol;
        long shiftHours;
    };
    // The server's offset is 4 hours on the 25th and 3 on the 26th. In a process at offset 3, the
    // first case expects 4 - 3 = 1, so 12:00 reads as 11:00; the second expects 0. From protocol 5
    // the text is taken as it stands, whatever the process's zone.
    const Case cases[] = {
        {L"2014-10-25 12:00:00", 4, 4 - ourHours},
        {L"2014-10-26 12:00:00", 4, 3 - ourHours},
        {L"2014-10-25 12:00:00", 5, 0},
        {L"2014-10-26 12:00:00", 6, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SCOPED_TRACE(c.protocol);
        const DateTime read = ReadFrom<DateTime>(TreeNode::Text(c.text), c.protocol);
        const DateTime wall = DateTime::FromString(std::wstring(c.text));
        // The difference is wall time minus the value read, so a positive shift means that the
        // reader moved the time back.
        EXPECT_EQ((wall - read).TotalSeconds(), c.shiftHours * 3600);
    }
}

TEST(ValueSerialization, DateOnlyTextHasNoZone) {
    // The '-' signs of the date part do not count as a zone.
    const DateTime read = ReadFrom<DateTime>(TreeNode::Text(L"2020-01-02"), 6);
    EXPECT_EQ(read, DateTime(2020, 1, 2, 0, 0, 0));
}

TEST(ValueSerialization, DateTimeFieldWithoutZoneFromProtocol5) {
    FldFormat plain(L"Когда", ftDATE_TIME, 0);
    // The two formats differ only in bit 13. With it the zone is dropped at protocol 5 but still
    // written at 4; without it the zone stays even at 6.
    FldFormat local(L"Когда", ftDATE_TIME, 1u << 13);
    const DateTime moment(2023, 5, 17, 10, 20, 30);
    auto shown = [&](const IFldFormat& format, int protocol) {
        TreeWriter writer(protocol);
        Serialization<DateTime>::Write(writer, format, moment);
        return writer.Root().Show();
    };
    EXPECT_EQ(shown(local, 5), L"\"" + moment.ToString() + L"\"");
    EXPECT_EQ(shown(local, 4), L"\"" + moment.ToStringWithTimezone() + L"\"");
    EXPECT_EQ(shown(plain, 6), L"\"" + moment.ToStringWithTimezone() + L"\"");
}

TEST(ValueSerialization, TypedWritesRefuseFieldsOfAnotherType) {
    FldFormat text(L"Имя", ftSTRING, 0);
    TreeWriter writer;
    Decimal amount = Fresh<Decimal>();
    amount.From(std::wstring(L"1.5"));
    // The message quotes the field type by number, 11 for this ftSTRING field, so renumbering the
    // types would fail here. Searching for a part lets the rest of the message vary.
    EXPECT_NE(ThrownMessage([&] {
                  Serialization<DateTime>::Write(writer, text, DateTime(2020, 1, 1, 0, 0, 0));
              }).find(L"тип 11 поля формата \"Имя\" не соответствует типу \"DateTime\""),
              std::wstring::npos);
    EXPECT_NE(ThrownMessage([&] {
                  Serialization<Decimal>::Write(writer, text, amount);
              }).find(L"не соответствует типу \"Decimal\""),
              std::wstring::npos);
}

TEST(ValueSerialization, DecimalIsTextWhereAPeerCouldLoseDigits) {
    Decimal two(static_cast<Decimal::DecimalPrecision>(2));
    two.From(std::wstring(L"12.5"));
    Decimal four(static_cast<Decimal::DecimalPrecision>(4));
    four.From(std::wstring(L"12.5"));
    // The value's own precision decides here: with 2 digits it stays bare at both protocols, with
    // 4 digits it turns into text from protocol 4.
    EXPECT_EQ(Shown(two, 3), L"~12.50");
    EXPECT_EQ(Shown(two, 6), L"~12.50");
    EXPECT_EQ(Shown(four, 3), L"~12.5000");
    EXPECT_EQ(Shown(four, 4), L"\"12.5000\"");

    // With a field format, the field decides the form: bit 14, or a precision of 4, gives text
    // from protocol 4. The digits still come from the value, so the field with precision 4 shows
    // 12.50 and not 12.5000.
    FldFormat money(L"Сумма", ftMONEY, 0);
    money.SetPrecision(2);
    FldFormat exact(L"Сумма", ftMONEY, 1u << 14);
    exact.SetPrecision(2);
    FldFormat fine(L"Сумма", ftMONEY_ARRAY, 0);
    fine.SetPrecision(4);
    struct Case {
        const IFldFormat* format;
        int protocol;
        const wchar_t* shown;
    };
    const Case cases[] = {
        {&money, 6, L"~12.50"}, {&exact, 3, L"~12.50"},   {&exact, 4, L"\"12.50\""},
        {&fine, 3, L"~12.50"},  {&fine, 4, L"\"12.50\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        TreeWriter writer(c.protocol);
        Serialization<Decimal>::Write(writer, *c.format, two);
        EXPECT_EQ(writer.Root().Show(), c.shown);
    }
    for (int p : kProtocolsFromZero) {
        SCOPED_TRACE(p);
        // Read without a fixed precision: the value, not its trailing zeros, comes back.
        EXPECT_EQ(RoundTrip(four, p).ToString(), L"12.5");
    }
}

// A bare number is read as a double: an amount beyond its range would leave the whole document
// unreadable, so it goes as text; every amount a reader takes keeps its bare form.
TEST(ValueSerialization, DecimalBeyondTheDoubleRangeIsText) {
    struct Case {
        int precision;
        const wchar_t* amount;
        bool bare;
    };
    // The largest double is about 1.7976931348623157E308, so the third amount just fits and
    // 1.8E308 does not. Too small is no obstacle: 1E-400 becomes zero and stays bare.
    const Case cases[] = {
        {1, L"12.5", true},
        {1, L"1E308", true},
        {1, L"-1.7976931348623157E308", true},
        {2, L"1.8E308", false},
        {1, L"-1E400", false},
        {1, L"11111111119111111111111111111111E00915", false},
        {-1, L"1E-400", true},  // reads as zero, but reads
    };
    FldFormat money(L"Сумма", ftMONEY, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.amount));
        Decimal value(static_cast<Decimal::DecimalPrecision>(c.precision));
        value.From(std::wstring(c.amount));
        // The amounts run to hundreds of digits: the form is compared, not the texts.
        const std::wstring text = value.ToString();
        // Names the form by matching the whole image against the value's own text; "other" catches
        // an image whose digits changed.
        const auto form = [&](const std::wstring& shown) {
            if (shown == L"~" + text) return "bare";
            return shown == L"\"" + text + L"\"" ? "text" : "other";
        };
        const char* expected = c.bare ? "bare" : "text";
        EXPECT_STREQ(form(Shown(value, 3)), expected);
        // Precision -1 stands for no fixed precision, so that case has no field precision to set
        // and ends here.
        if (c.precision < 0) continue;
        money.SetPrecision(c.precision);
        // Amounts of 1 or 2 digits are bare at both protocols when in range, so text here comes
        // from the range check and not from the precision rule.
        for (int p : {3, 6}) {
            TreeWriter writer(p);
            Serialization<Decimal>::Write(writer, money, value);
            EXPECT_STREQ(form(writer.Root().Show()), expected) << p;
        }
    }
}

TEST(ValueSerialization, DecimalAsStringTakesTheFieldPrecision) {
    FldFormat money(L"Сумма", ftMONEY_ARRAY, 0);
    money.SetPrecision(1);
    Decimal value = Fresh<Decimal>();
    // The field's one digit turns 2.25 into 2.3: a tie goes up, where rounding to even would give
    // 2.2.
    detail::ReadDecimalAsString(value, TreeReader(TreeNode::Text(L"2.25")), &money);
    EXPECT_EQ(value.ToString(), L"2.3");
    // Reading again into the same object without a format gives 2.25, so the precision of the
    // earlier read does not stick.
    detail::ReadDecimalAsString(value, TreeReader(TreeNode::Text(L"2.25")), nullptr);
    EXPECT_EQ(value.ToString(), L"2.25");
}

TEST(ValueSerialization, ObjectIdImagesByProtocol) {
    struct Case {
        ObjectId id;
        int protocol;
        const wchar_t* shown;
    };
    // Protocol 1 carries the bare number and loses the name. From 2 on the id is an array: the
    // name is left off when there is none, while a missing number is written as null so that the
    // name stays second.
    const Case cases[] = {
        {ObjectId(L"doc", 7L), 1, L"7"},
        {ObjectId(), 1, L"null"},
        {ObjectId(L"doc", 7L), 2, L"[7,\"doc\"]"},
        {ObjectId(7L), 2, L"[7]"},
        {ObjectId(L"doc", boost::optional<long>()), 6, L"[null,\"doc\"]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        std::wstring shown;
        const ObjectId back = RoundTrip(c.id, c.protocol, &shown);
        EXPECT_EQ(shown, c.shown);
        // At protocol 1 the name cannot come back, so only the numbers are compared.
        if (c.protocol == 1)
            EXPECT_EQ(back.Number(), c.id.Number());
        else
            EXPECT_EQ(back, c.id);
    }
}

TEST(ValueSerialization, ObjectIdOfTheWrongShapeIsRefused) {
    const TreeNode object = TreeNode::Object({});
    const TreeNode nested = TreeNode::Array({TreeNode::Array({})});
    struct Case {
        const TreeNode* node;
        int protocol;
        const wchar_t* message;
    };
    // One object node gives two messages: protocol 1 expects a plain value and protocol 2 an
    // array. The third case passes the array check and fails on its first item, which is itself an
    // array.
    const Case cases[] = {
        {&object, 1, L"Невозможно прочитать идентификатор объекта, так как читатель не того типа"},
        {&object, 2,
         L"Невозможно прочитать идентификатор объекта, так как читатель имеет тип отличный от "
         L"массива"},
        {&nested, 2,
         L"Невозможно прочитать идентификатор объекта, так как произошла ошибка при разборе "
         L"массива читателя"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.protocol);
        EXPECT_EQ(ThrownMessage<RPCObjectParseException>(
                      [&] { ReadFrom<ObjectId>(*c.node, c.protocol); }),
                  c.message);
    }
}

TEST(ValueSerialization, ObjectIdWithoutANameItemKeepsTheName) {
    // Reading into a filled id changes only what the array holds: the number goes from 1 to 9 and
    // the name stays. A caller that reuses an id can therefore keep an old name.
    ObjectId id(L"kept", 1L);
    Serialization<ObjectId>::Read(TreeReader(TreeNode::Array({TreeNode::Int(9)}), 3), id);
    EXPECT_EQ(id, ObjectId(L"kept", 9L));
}

TEST(ValueSerialization, TriFlagsAreThirtyTwoTexts) {
    TriFlags flags;
    flags.Set(0, true);
    flags.Set(2, false);
    std::wstring shown;
    const TriFlags back = RoundTrip(flags, 6, &shown);
    EXPECT_EQ(back, flags);
    EXPECT_EQ(shown.rfind(L"[\"true\",\"null\",\"false\",\"null\"", 0), 0u);
    // None of the item texts contains a comma, so 31 separators prove 32 items, unset flags
    // included.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), L','), 31);
}

TEST(ValueSerialization, TriFlagsReadAcceptsBooleansNullsAndTheirTexts) {
    const TriFlags read = ReadFrom<TriFlags>(TreeNode::Array(
        {TreeNode::Bool(true), TreeNode(), TreeNode::Text(L"false"), TreeNode::Text(L"null")}));
    EXPECT_TRUE(read[0] == true);
    EXPECT_TRUE(boost::logic::indeterminate(read[1]));
    EXPECT_TRUE(read[2] == false);
    EXPECT_TRUE(boost::logic::indeterminate(read[3]));
    // The array has four items; flags beyond them stay indeterminate, checked here at the last
    // index, 31.
    EXPECT_TRUE(boost::logic::indeterminate(read[31]));
}

TEST(ValueSerialization, TriFlagsRefuseOtherTextsAndAThirtyThirdItem) {
    // The texts are matched with their case, so "True" is not taken for "true".
    EXPECT_EQ(
        ThrownMessage([&] { ReadFrom<TriFlags>(TreeNode::Array({TreeNode::Text(L"True")})); }),
        L"Недопустимое значение флага True");
    // Indexes run from 0 to 31. The 33rd item is the first without a flag, and the message names
    // its index, 32.
    std::vector<TreeNode> items(33, TreeNode::Bool(true));
    EXPECT_EQ(ThrownMessage([&] { ReadFrom<TriFlags>(TreeNode::Array(items)); }),
              L"Недопустимое значение флага 32");
}

TEST(ValueSerialization, FlagsMaskNegatesTwoStateIndexes) {
    FlagsMask mask;
    mask.SetMaskOf(2, {false, false, true});  // only not set
    mask.SetMaskOf(5, {true, false, true});   // anything but false
    mask.SetMaskOf(7, {true, false, false});  // only true
    mask.SetSplice(FlagsMask::spDefault);
    std::wstring shown;
    const FlagsMask back = RoundTrip(mask, 6, &shown);
    // An index that admits one state is written with that state: 2 with null, 7 with true. Index 5
    // admits two, so it goes negative and is paired with the one state it excludes, false.
    EXPECT_EQ(shown, L"[[2,-5,7],[null,false,true],true]");
    EXPECT_EQ(back, mask);
}

TEST(ValueSerialization, FlagsMaskIndexListMustBeAnArray) {
    const TreeNode node =
        TreeNode::Array({TreeNode::Int(1), TreeNode::Array({}), TreeNode::Bool(true)});
    EXPECT_EQ(ThrownMessage<RPCObjectParseException>([&] { ReadFrom<FlagsMask>(node); }),
              L"Ошибка при разборе маски флагов");
}

TEST(ValueSerialization, BooleanArrays) {
    OptArray<bool> array;
    array.push_back(true);
    array.push_back(boost::none);
    array.push_back(false);
    std::wstring shown;
    EXPECT_EQ(RoundTrip(array, 6, &shown), array);
    // Unlike TriFlags, which writes texts, this array writes bare booleans and null; its reader
    // takes the texts "true" and "null" as well.
    EXPECT_EQ(shown, L"[true,null,false]");

    const auto texts = ReadFrom<OptArray<bool>>(
        TreeNode::Array({TreeNode::Text(L"true"), TreeNode::Text(L"null")}));
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], true);
    EXPECT_FALSE(texts[1]);
    EXPECT_THROW(ReadFrom<OptArray<bool>>(TreeNode::Array({TreeNode::Text(L"maybe")})),
                 DeStringifyError);
}

TEST(ValueSerialization, CallbacksNeverTravel) {
    TreeWriter writer;
    INamedCallback* callback = nullptr;
    Serialization<INamedCallback*>::Write(writer, callback);
    EXPECT_EQ(writer.Root().Show(), L"null");
    // Reading throws even for null, the very image that Write has just produced, so a callback has
    // no round trip.
    EXPECT_NE(ThrownMessage([&] {
                  Serialization<INamedCallback*>::Read(TreeReader(TreeNode()), callback);
              }).find(L"Only local Invoke is supported."),
              std::wstring::npos);
}

TEST(ValueSerialization, StringStreams) {
    // The length of 3 keeps the zero byte inside the content; without it the string would end
    // after "a".
    std::stringstream bytes(std::string("a\0b", 3));
    TreeWriter writer;
    WriteValue(writer, bytes, nullptr);
    // The old content shows that reading replaces the text and does not append to it.
    std::stringstream back("old");
    ReadValue(TreeReader(writer.Root()), back);
    EXPECT_EQ(back.str(), std::string("a\0b", 3));

    std::wstringstream text(L"Привет");
    TreeWriter wide;
    WriteValue(wide, text, nullptr);
    // Six Cyrillic letters take two bytes each in UTF-8, hence twelve bytes.
    EXPECT_EQ(wide.Root().bytes, "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82");
    std::wstringstream wideBack(L"old");
    ReadValue(TreeReader(wide.Root()), wideBack);
    EXPECT_EQ(wideBack.str(), L"Привет");
}

}  // namespace
}  // namespace ovra
