// Values, records and navigation results through the JSON writer and reader, at every
// protocol the forms distinguish.
#include <gtest/gtest.h>

#include <boost/optional/optional_io.hpp>
#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "base/records/record.h"
#include "base/serialization/date_time_serialization.h"
#include "base/serialization/decimal_serialization.h"
#include "base/serialization/dynamic_value_serialization.h"
#include "base/serialization/flags_serialization.h"
#include "base/serialization/navigation_serialization.h"
#include "base/serialization/object_id_serialization.h"
#include "base/serialization/plain_value_serialization.h"
#include "base/serialization/reader_to_writer.h"
#include "base/serialization/record_reader.h"
#include "base/serialization/record_serialization.h"
#include "base/serialization/record_set_serialization.h"
#include "base/serialization/sorting_list_serialization.h"
#include "base/values/uuid.h"
#include "rpc/json_parse.h"
#include "rpc/json_sax.h"
#include "rpc/test_support.h"

namespace ovra::rpc {
namespace {

using test::Parse;
using test::WriteJson;

// Each test runs over all of these, since the written form changes between them: the tests below
// tell protocol 1 from the rest and expect changes at 4 and at 6.
const int kProtocols[] = {1, 2, 3, 4, 5, 6};

// Writes the value, reads it into `back` and returns that. The caller supplies the starting object
// because its state can matter: decimals, for one, are passed in with a precision of -1 instead of
// the one written.
template <class T>
T RoundTrip(const T& value, T back, int protocol) {
    const std::wstring text =
        WriteJson([&](IObjectWriter& writer) { Serialization<T>::Write(writer, value); }, protocol);
    // A bare value is no JSON document: it travels as the only item of an array.
    const auto reader = Parse(L"[" + text + L"]", protocol);
    // Index 0 picks the item out of the array wrapped around it above.
    reader->ApplyTo(0ul, [&](const IObjectReader& item) { Serialization<T>::Read(item, back); });
    return back;
}

TEST(JsonValueRoundTrip, ValueTypes) {
    const auto id = UUIDFromString(L"0f8e1a2b-3c4d-4e5f-8a9b-0c1d2e3f4a5b");
    FlagsMask mask;
    mask.SetMaskOf(1, {true, true, false});
    TriFlags flags;
    flags.Set(4, false);
    // Four decimal places, as many as the amount has, so its text can be compared without
    // rounding.
    Decimal amount(static_cast<Decimal::DecimalPrecision>(4));
    amount.From(std::wstring(L"-12.3456"));
    HashTable table;
    table.Append(L"a", AnyValue(1L));
    // The values are built once and written afresh at each protocol, so a failure at one of them,
    // named by the trace, does not depend on the protocols before it.
    for (int p : kProtocols) {
        SCOPED_TRACE(p);
        EXPECT_EQ(RoundTrip(id, boost::uuids::uuid{}, p), id);
        EXPECT_EQ(RoundTrip(Date(2024, 2, 29), Date(), p), Date(2024, 2, 29));
        EXPECT_EQ(RoundTrip(DateTime(2023, 5, 17, 10, 20, 30), DateTime(), p),
                  DateTime(2023, 5, 17, 10, 20, 30));
        // The number alone is compared, as protocol 1 does not carry the rest of the identifier.
        EXPECT_EQ(RoundTrip(ObjectId(L"doc", 7L), ObjectId(), p).Number(),
                  boost::optional<long>(7));
        EXPECT_TRUE(RoundTrip(mask, FlagsMask(), p) == mask);
        EXPECT_TRUE(RoundTrip(flags, TriFlags(), p) == flags);
        EXPECT_EQ(
            RoundTrip(amount, Decimal(static_cast<Decimal::DecimalPrecision>(-1)), p).ToString(),
            L"-12.3456");
        EXPECT_EQ(RoundTrip(AnyValue(table), AnyValue(), p).ToString(), AnyValue(table).ToString());
        EXPECT_EQ(RoundTrip(dbi::NavigationResult(25ul), dbi::NavigationResult(), p).GetRecCount(),
                  25ul);
    }
}

// One field for each kind of cell that the record tests cover, with values chosen to be awkward in
// JSON. Both the record and the record set tests start from it, so a field added here is tested in
// both.
Record Sample() {
    auto format = CreateRecFormat();
    // The option bit 1 << 2 is the one that RecordSetsAtEveryProtocol later looks for with
    // TestOption(2).
    format->Add(std::wstring(L"Код"), ftINT64, 1 << 2);
    format->Add(std::wstring(L"Имя"), ftSTRING, 0);
    format->Add(std::wstring(L"Сумма"), ftMONEY, 0).SetPrecision(2);
    format->Add(std::wstring(L"Когда"), ftDATE_TIME, 0);
    format->Add(std::wstring(L"Ид"), ftUUID, 0);
    format->Add(std::wstring(L"Числа"), ftINT64_ARRAY, 0);
    format->Add(std::wstring(L"Р"), ftOBJECT_ID, 0);
    format->Add(std::wstring(L"Р@"), ftBOOL, 0);
    format->Add(std::wstring(L"Р$"), ftBOOL, 0);
    // Left unset below, so a null cell makes the trip too.
    format->Add(std::wstring(L"Пусто"), ftDATE, 0);
    Record record(std::move(format));
    record[L"Код"].Set(1L);
    // Quotes and backslashes have to be escaped on writing and restored on reading.
    record[L"Имя"].Set(StringView(L"Кавычка \" и \\ слэш"));
    // The whole part is zero, so the minus sign would be lost if it were taken from the whole part
    // alone.
    record[L"Сумма"].Set(StringView(L"-0.05"));
    record[L"Когда"].Set(DateTime(2023, 5, 17, 10, 20, 30));
    record[L"Ид"].Set(UUIDFromString(L"0f8e1a2b-3c4d-4e5f-8a9b-0c1d2e3f4a5b"));
    // A null element between the array's bounds is distinct from a null array and has to survive
    // as such.
    OptArray<long> numbers{1L, boost::none};
    record[L"Числа"].Set(numbers);
    record[L"Р"].Set(ObjectId(L"doc", 9L));
    record[L"Р@"].Set(true);
    record[L"Р$"].Set(false);
    return record;
}

TEST(JsonValueRoundTrip, RecordsAtEveryProtocol) {
    const Record original = Sample();
    for (int p : kProtocols) {
        SCOPED_TRACE(p);
        const std::wstring text = WriteJson(
            [&](IObjectWriter& writer) { Serialization<Record>::Write(writer, original); }, p);
        // Starts without fields: the names, types and order come from the document.
        Record back;
        ReadValue(*Parse(text, p), back, nullptr);
        // An assertion, because the loop indexes `back` by the original's count.
        ASSERT_EQ(back.Count(), original.Count()) << ::testing::PrintToString(text);
        for (unsigned long i = 0; i < original.Count(); ++i) {
            // Protocol 1 carries only the identifier's number, without has-children flag.
            if (p == 1 && (original[i].Name() == L"Р$" || original[i].Name() == L"Р")) continue;
            // Cells are compared as text, which lets one loop serve fields of different types.
            EXPECT_EQ(back[i].ToString(), original[i].ToString())
                << ::testing::PrintToString(original[i].Name()) << " "
                << ::testing::PrintToString(text);
        }
    }
}

TEST(JsonValueRoundTrip, RecordSetsAtEveryProtocol) {
    const Record sample = Sample();
    RecordSet original(sample.Format());
    original.AddRow(sample);
    original.AddRow()[L"Код"].Set(2L);  // every other cell null
    // The result built from a single bool reads back as nrIS_NEXT with the value false, as checked
    // at the end.
    original.SetNavResult(dbi::NavigationResult(false));
    // Metadata travels beside the rows and is looked up by name after reading.
    original.Metadata().AppendField(L"Итого", ftINT32, 0).Set(9L);
    for (int p : kProtocols) {
        SCOPED_TRACE(p);
        const std::wstring text = WriteJson(
            [&](IObjectWriter& writer) { Serialization<RecordSet>::Write(writer, original); }, p);
        RecordSet back;
        ReadValue(*Parse(text, p), back, nullptr);
        // Rows and columns are asserted first, since the loops below address cells of `back` by
        // the original's bounds.
        ASSERT_EQ(back.Size(), original.Size()) << ::testing::PrintToString(text);
        ASSERT_EQ(back.ColumnCount(), original.ColumnCount()) << ::testing::PrintToString(text);
        for (unsigned long row = 0; row < original.Size(); ++row)
            for (unsigned long i = 0; i < original.ColumnCount(); ++i) {
                const std::wstring& name = original.Format()->operator[](i).Name();
                // Protocol 1 carries only the identifier's number, without has-children flag.
                if (p == 1 && (name == L"Р$" || name == L"Р")) continue;
                EXPECT_EQ(back.Cell(row, i).ToString(), original.Cell(row, i).ToString())
                    << ::testing::PrintToString(name) << " " << ::testing::PrintToString(text);
            }
        EXPECT_EQ(back.NavResult().GetType(), dbi::NavigationResult::nrIS_NEXT);
        EXPECT_FALSE(back.NavResult().GetIsNext());
        EXPECT_EQ(back.MetadataItem(L"Итого").ToLong(), 9);
        // The options of a column belong to its format, so this shows that the format came through
        // and not just the cells.
        EXPECT_TRUE(back.Format()->operator[](0ul).TestOption(2));
    }
}

// The record set written as JSON at the protocol and read back; reading failures throw.
RecordSet ThroughJson(const RecordSet& original, int protocol) {
    const std::wstring text =
        WriteJson([&](IObjectWriter& writer) { Serialization<RecordSet>::Write(writer, original); },
                  protocol);
    RecordSet back;
    ReadValue(*Parse(text, protocol), back, nullptr);
    return back;
}

// Amounts and doubles read from a document and changed afterwards are written with their new
// value, not with the text that the document held for them.
TEST(JsonValueRoundTrip, ValuesChangedAfterReadingWriteTheirNewValue) {
    auto format = CreateRecFormat();
    format->Add(std::wstring(L"Сумма"), ftMONEY, 0).SetPrecision(2);
    format->Add(std::wstring(L"Доля"), ftDOUBLE, 0);
    RecordSet original(format);
    Decimal amount(static_cast<Decimal::DecimalPrecision>(2));
    // Twenty-two digits, more than a double can hold, so an exact match shows that the amount did
    // not pass through one.
    amount.From(std::wstring(L"-98765432109876543210.99"));
    Record& row = original.AddRow();
    row[L"Сумма"].Set(amount);
    // The double next above 0.3; it takes 17 significant digits to tell the two apart.
    row[L"Доля"].Set(0.30000000000000004);
    Decimal changed(static_cast<Decimal::DecimalPrecision>(2));
    changed.From(std::wstring(L"12345678901234567890.01"));
    for (int p : kProtocols) {
        SCOPED_TRACE(p);
        RecordSet back = ThroughJson(original, p);
        ASSERT_EQ(back.Size(), 1u);
        // The first reading is verified before anything changes, so a failure further down points
        // to the second writing.
        EXPECT_TRUE(back[0][L"Сумма"].Ref<Decimal>() == amount);
        EXPECT_EQ(back[0][L"Доля"].Ref<double>(), 0.30000000000000004);
        // The cells now hold values other than the texts they were read from. A writer that still
        // used the old text would bring back -98765432109876543210.99 here.
        back[0][L"Сумма"].Set(changed);
        back[0][L"Доля"].Set(1.5);
        // Written from `back`, not from `original`: only a set that was itself read can carry
        // texts kept from a document.
        const RecordSet again = ThroughJson(back, p);
        ASSERT_EQ(again.Size(), 1u);
        EXPECT_TRUE(again[0][L"Сумма"].Ref<Decimal>() == changed)
            << ::testing::PrintToString(again[0][L"Сумма"].ToString());
        EXPECT_EQ(again[0][L"Доля"].Ref<double>(), 1.5);
    }
}

// The reader takes a bare number as a double and refuses a longer one: amounts beyond the
// double's range, in money fields of a low precision and in money arrays, still read back.
TEST(JsonValueRoundTrip, MoneyBeyondTheDoubleRangeAtEveryProtocol) {
    // The columns differ in precision: 1, 4, 2 for the array, and none set for the last one. The
    // same amount goes into each.
    auto format = CreateRecFormat();
    format->Add(std::wstring(L"Сумма"), ftMONEY, 0).SetPrecision(1);
    format->Add(std::wstring(L"Точно"), ftMONEY, 0).SetPrecision(4);
    format->Add(std::wstring(L"Суммы"), ftMONEY_ARRAY, 0).SetPrecision(2);
    format->Add(std::wstring(L"Тип"), ftMONEY, 0);
    RecordSet original(format);
    // The first amount lies just past the largest double, about 1.797E308. The second lies far
    // past it, with leading zeros in its exponent.
    for (const wchar_t* amount : {L"-1.8E308", L"11111111119111111111111111111111E00915"}) {
        Decimal value(static_cast<Decimal::DecimalPrecision>(-1));
        value.From(std::wstring(amount));
        Record& row = original.AddRow();
        row[L"Сумма"].Set(value);
        row[L"Точно"].Set(value);
        // The null element checks that a large amount does not disturb its neighbour in the array.
        row[L"Суммы"].Set(OptArray<Decimal>{value, boost::none});
        row[L"Тип"].Set(value);
    }
    // An amount written alone has no column or schema around it, so it is tested apart from the
    // record set.
    Decimal alone(static_cast<Decimal::DecimalPrecision>(2));
    alone.From(std::wstring(L"1E400"));
    for (int p : kProtocols) {
        SCOPED_TRACE(p);
        const RecordSet back = ThroughJson(original, p);
        ASSERT_EQ(back.Size(), original.Size());
        // Below protocol 4 the schema carries no precision: the amounts are compared.
        for (unsigned long row = 0; row < original.Size(); ++row) {
            for (const wchar_t* name : {L"Сумма", L"Точно", L"Тип"})
                EXPECT_TRUE(back[row][name].Ref<Decimal>() == original[row][name].Ref<Decimal>())
                    << row << " " << ::testing::PrintToString(name);
            const auto& array = back[row][L"Суммы"].Ref<OptArray<Decimal>>();
            EXPECT_TRUE(array == original[row][L"Суммы"].Ref<OptArray<Decimal>>()) << row;
        }
        Decimal read(static_cast<Decimal::DecimalPrecision>(-1));
        // A refusal by the reader would be an exception; caught here, it fails the test under the
        // current protocol's trace. The result is assigned inside the macro because it is compared
        // afterwards.
        ASSERT_NO_THROW(read = RoundTrip(alone, read, p));
        EXPECT_TRUE(read == alone);
    }
}

// A bare number holds more digits than a double: the reader keeps its text, so every amount
// reads back exactly, in records, record sets, money arrays and alone.
TEST(JsonValueRoundTrip, MoneyOfEveryLengthAtEveryProtocol) {
    // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold; through a double
    // it would come back as 9007199254740992. The short amounts cover trailing zeros, a zero whole
    // part with a minus sign, and zero itself.
    const wchar_t* const amounts[] = {L"12345678901234.56",
                                      L"9007199254740993.00",
                                      L"123456789012345.67",
                                      L"-98765432109876543210.99",
                                      L"0.10",
                                      L"-0.05",
                                      L"10.50",
                                      L"1.00",
                                      L"0.00"};
    auto format = CreateRecFormat();
    format->Add(std::wstring(L"Сумма"), ftMONEY, 0).SetPrecision(2);
    // Written as a text from protocol 4 on.
    format->Add(std::wstring(L"Текстом"), ftMONEY, 1 << 14).SetPrecision(2);
    format->Add(std::wstring(L"Суммы"), ftMONEY_ARRAY, 0).SetPrecision(2);
    RecordSet original(format);
    for (const wchar_t* amount : amounts) {
        Decimal value(static_cast<Decimal::DecimalPrecision>(2));
        value.From(std::wstring(amount));
        // Checks the input before any JSON is involved: precision 2 must hold the amount digit for
        // digit, or the comparisons below would prove nothing.
        ASSERT_EQ(value.ToString(), amount);
        Record& row = original.AddRow();
        row[L"Сумма"].Set(value);
        row[L"Текстом"].Set(value);
        row[L"Суммы"].Set(OptArray<Decimal>{value, boost::none});
    }
    for (int p : kProtocols) {
        SCOPED_TRACE(p);
        const RecordSet back = ThroughJson(original, p);
        ASSERT_EQ(back.Size(), original.Size());
        for (unsigned long row = 0; row < original.Size(); ++row) {
            // Names the amount in a failure message; rows were added in the order of `amounts`, so
            // the row number indexes both.
            SCOPED_TRACE(::testing::PrintToString(amounts[row]));
            // Below protocol 4 the schema carries no precision: the amounts are compared.
            for (const wchar_t* name : {L"Сумма", L"Текстом"})
                EXPECT_TRUE(back[row][name].Ref<Decimal>() == original[row][name].Ref<Decimal>())
                    << ::testing::PrintToString(back[row][name].ToString()) << " "
                    << ::testing::PrintToString(name);
            EXPECT_TRUE(back[row][L"Суммы"].Ref<OptArray<Decimal>>() ==
                        original[row][L"Суммы"].Ref<OptArray<Decimal>>())
                << ::testing::PrintToString(back[row][L"Суммы"].ToString());

            // The same row is written again as a single record, which has its own serialization
            // apart from the record set's.
            const Record& record = original[row];
            const std::wstring recordText = WriteJson(
                [&](IObjectWriter& writer) { Serialization<Record>::Write(writer, record); }, p);
            Record one;
            ReadValue(*Parse(recordText, p), one, nullptr);
            EXPECT_TRUE(one[L"Сумма"].Ref<Decimal>() == record[L"Сумма"].Ref<Decimal>())
                << ::testing::PrintToString(one[L"Сумма"].ToString()) << " "
                << ::testing::PrintToString(recordText);

            // The third way out: the amount with no record around it. The target starts at
            // precision -1, so the value has to come from the text and not from a matching setup.
            const Decimal& alone = record[L"Сумма"].Ref<Decimal>();
            const Decimal read =
                RoundTrip(alone, Decimal(static_cast<Decimal::DecimalPrecision>(-1)), p);
            EXPECT_TRUE(read == alone) << ::testing::PrintToString(read.ToString());
        }
    }
}

TEST(JsonValueRoundTrip, MultiRootResultsAndSortingListsAtEveryProtocol) {
    // Each root holds a result made by a different constructor, so several kinds of result share
    // one document.
    const dbi::NavigationResult roots(
        std::map<boost::optional<std::wstring>, dbi::NavigationResult>{
            {std::wstring(L"a"), dbi::NavigationResult(true)},
            {std::wstring(L"b"), dbi::NavigationResult(3ul)},
            {std::wstring(L"c"), dbi::NavigationResult(true, false)}});
    // The two numbers are swapped between the columns, so a reader that mixed them up would not
    // give an equal list.
    const std::vector<dbi::ColumnSortParameters> order = {{L"Дата", 1, 0}, {L"Имя", 0, 1}};
    for (int p : kProtocols) {
        SCOPED_TRACE(p);
        EXPECT_TRUE(RoundTrip(roots, dbi::NavigationResult(), p) == roots);
        // The braces give an empty list; its type is deduced from `order`.
        EXPECT_EQ(RoundTrip(order, {}, p), order);
    }
}

// Nested records and record sets of one inner format (repeated, so from 6 only numbered), a
// path and an outcome.
RecordSet NestedSet() {
    // A single format object is shared by the nested records, the nested sets and the path, which
    // makes the repeats real.
    auto inner = CreateRecFormat();
    inner->Add(std::wstring(L"N"), ftINT64, 0);
    inner->Add(std::wstring(L"Имя"), ftSTRING, 0);
    auto format = CreateRecFormat();
    format->Add(std::wstring(L"Запись"), ftRECORD, 0);
    format->Add(std::wstring(L"Строки"), ftRECORD_SET, 0);
    RecordSet set(format);
    // Two filled rows, so the inner format turns up again after its first use in the document.
    for (long n : {1L, 2L}) {
        Record& row = set.AddRow();
        Record nested(inner);
        nested[0ul].Set(n);
        nested[1ul].Set(StringView(L"ряд"));
        row[0ul].Set(nested);
        RecordSet rows(inner);
        // Ten times the row's number, so a nested set attached to the wrong row would show in the
        // text.
        rows.AddRow()[0ul].Set(n * 10);
        // A nested row with nulls in both cells.
        rows.AddRow();
        row[1ul].Set(rows);
    }
    // Here the nested record and the nested set are themselves null, unlike the empty row inside a
    // set above.
    set.AddRow();
    RecordSet path(inner);
    path.AddRow()[0ul].Set(5L);
    // The path is set through its own call but is read back in the test as the metadata item
    // PATH_KEY.
    set.SetPath(path.Cursor());
    auto outcome = std::make_shared<Record>();
    outcome->AddInt64(L"Код", 3);
    set.SetOutcome(outcome);
    return set;
}

// Flattens a set to text so that nested sets can be compared in one step: rows in brackets, a
// semicolon after each cell. The set built for n = 1 gives [10;null;][null;null;]. Nested sets
// recurse; of a nested record just the first two fields are shown, so it must have at least two.
std::wstring SetText(const RecordSet& set) {
    std::wstring all;
    for (unsigned long row = 0; row < set.Size(); ++row) {
        all += L"[";
        for (unsigned long i = 0; i < set.ColumnCount(); ++i) {
            const IField& cell = set.Cell(row, i);
            // Tested before the type, since a null cell still has the type of its column but no
            // record or set for Ref to return.
            if (cell.IsNull())
                all += L"null";
            else if (cell.Type() == ftRECORD_SET)
                all += SetText(cell.Ref<RecordSet>());
            else if (cell.Type() == ftRECORD)
                all +=
                    cell.Ref<Record>()[0ul].ToString() + L"/" + cell.Ref<Record>()[1ul].ToString();
            else
                all += cell.ToString();
            all += L";";
        }
        all += L"]";
    }
    return all;
}

TEST(JsonValueRoundTrip, NestedValuesPathAndOutcomeAtEveryProtocol) {
    const RecordSet original = NestedSet();
    for (int p : kProtocols) {
        SCOPED_TRACE(p);
        const std::wstring text = WriteJson(
            [&](IObjectWriter& writer) { Serialization<RecordSet>::Write(writer, original); }, p);
        RecordSet back;
        ReadValue(*Parse(text, p), back, nullptr);
        EXPECT_EQ(SetText(back), SetText(original)) << ::testing::PrintToString(text);
        // An assertion, as the next line dereferences the outcome.
        ASSERT_TRUE(back.Outcome()) << ::testing::PrintToString(text);
        EXPECT_EQ(back.Outcome()->operator[](L"Код").ToString(), L"3");
        const auto path = back.MetadataItem(RecordSet::PATH_KEY).Ref<RecordSet>();
        // One row: the 5 set in NestedSet and the name left null.
        EXPECT_EQ(SetText(path), L"[5;null;]");
    }
}

TEST(JsonValueRoundTrip, MultiRootNavigationsAtEveryProtocol) {
    const dbi::Navigation page(dbi::NavigationPageTag(), 10, 2, true);
    // Wraps the page navigation under the root "a", so the loop checks the same page both nested
    // and alone.
    const dbi::Navigation multi(
        dbi::NavigationMultiRootTag(),
        std::map<boost::optional<std::wstring>, dbi::Navigation>{{std::wstring(L"a"), page}});
    for (int p : kProtocols) {
        SCOPED_TRACE(p);
        EXPECT_TRUE(RoundTrip(multi, dbi::Navigation(), p) == multi);
        EXPECT_TRUE(RoundTrip(page, dbi::Navigation(), p) == page);
    }
}

// A copy of a parsed tree gives each number as the reader read it: a double whose text says
// more than the double (more digits, a form of its own) as that text, any other double in the
// form its writer chooses for the protocol, integers of either sign range as they are.
TEST(JsonValueRoundTrip, TreeCopiesKeepTheNumbersTheyRead) {
    // Three groups in order: seven doubles whose text must survive, two whole doubles whose form
    // depends on the protocol, and three integers, the last being the largest unsigned 64-bit
    // value.
    const std::wstring text =
        L"[12345678901234567890.12,-98765432109876543210.99,1.50,1E5,2.5e-3,0.1,"
        L"0.30000000000000004,3.0,-0.0,7,-9223372036854775808,18446744073709551615]";
    const std::wstring kept =
        L"12345678901234567890.12,-98765432109876543210.99,1.50,1E5,2.5e-3,0.1,"
        L"0.30000000000000004,";
    const std::wstring integers = L"7,-9223372036854775808,18446744073709551615]";
    for (int p : kProtocols) {
        SCOPED_TRACE(p);
        const auto reader = Parse(text, p);
        // The tree goes straight from reader to writer with no typed value between them, so the
        // number's kept text is the only source of its extra digits.
        const std::wstring copy =
            WriteJson([&](IObjectWriter& writer) { Reader2Writer(*reader, writer); }, p);
        // The middle group is the one part that varies: 3.0 loses its fraction below protocol 6,
        // while 1.50 keeps its trailing zero at each protocol.
        EXPECT_EQ(copy, L"[" + kept + (p >= 6 ? L"3.0,-0.0," : L"3,-0,") + integers);
    }
}

// Negative zero is written as a whole number of its protocol, "-0" below protocol 6, which a
// peer may read as an integer, and "-0.0" from 6. Read back as a double it is negative at
// every protocol; an integer read takes "-0" as 0, and so do dynamic values, which hold whole
// numbers below protocol 6 as integers.
TEST(JsonValueRoundTrip, NegativeZeroKeepsItsSign) {
    // Generic so that a float and a double each reach the WriteElem overload for their own type;
    // both must give the same text.
    const auto written = [](auto number, int p) {
        return WriteJson(
            [&](IObjectWriter& w) {
                w.BeginWriteArray();
                w.WriteElem(number, IObjectWriter::kDefaultDigits);
                w.EndWriteArray();
            },
            p);
    };
    for (int p : kProtocols) {
        SCOPED_TRACE(p);
        for (const std::wstring& text : {written(-0.0, p), written(-0.0f, p)}) {
            SCOPED_TRACE(::testing::PrintToString(text));
            EXPECT_EQ(text, p >= 6 ? L"[-0.0]" : L"[-0]");
            const auto reader = Parse(text, p);
            // Copying character by character is enough for UTF-8, as the text consists of ASCII
            // characters.
            const std::string bytes(text.begin(), text.end());
            const std::unique_ptr<IObjectReader> utf8(JsonParseUtf8(bytes.data(), bytes.size(), p));
            // The wide and the UTF-8 parser are put through the same check.
            for (const IObjectReader* r : {reader.get(), utf8.get()}) {
                // Starts at 1, so a read that stores nothing fails the test.
                double number = 1;
                r->ApplyTo(0ul, [&](const IObjectReader& item) { item.Read(number); });
                // -0.0 compares equal to 0, so the sign has to be tested separately.
                EXPECT_TRUE(number == 0 && std::signbit(number));
            }
            std::wstring asText;
            reader->ApplyTo(0ul, [&](const IObjectReader& item) { item.ReadString(asText); });
            // Read as a string, the number gives back its own characters, with the minus sign.
            EXPECT_EQ(L"[" + asText + L"]", text);
            AnyValue value;
            Serialization<AnyValue>::Read(*reader, value);
            if (p >= 6) {
                // From protocol 6 the ".0" marks the number as a double, and a double can keep the
                // sign.
                EXPECT_TRUE(std::signbit(value.ArrayRef()[0].FloatRef()));
            } else {
                // Below 6 the text is "-0", which a dynamic value takes as an integer, and
                // integers have no negative zero.
                EXPECT_EQ(value.ArrayRef()[0], AnyValue(0L));
                // Non-zero starting values again, so that the zeros below must come from the
                // reads.
                long integer = 1;
                unsigned long natural = 1;
                reader->ApplyTo(0ul, [&](const IObjectReader& item) {
                    item.Read(integer);
                    item.Read(natural);
                });
                EXPECT_EQ(integer, 0);
                EXPECT_EQ(natural, 0u);
            }
        }
        // Positive zero must not pick up a sign from the special handling of the negative one.
        EXPECT_EQ(written(0.0, p), p >= 6 ? L"[0.0]" : L"[0]");
    }
    // Each zero keeps its own sign among others, beside doubles whose texts are kept.
    const auto reader =
        Parse(L"[0,-0,1.50,0,{\"a\":-0,\"b\":0,\"c\":-0.0},-0,12345678901234567890.5,0]");
    std::wstring signs;
    // A std::function, because the lambda calls itself for the members of an object and has to
    // refer to itself by name.
    const std::function<void(const IObjectReader&)> read = [&](const IObjectReader& item) {
        if (item.Type() == IObjectReader::Object)
            return item.IterateObject(
                [&](const StringView&, const IObjectReader& member) { read(member); });
        double number = 1;
        item.Read(number);
        // One character for each number, in document order: x for non-zero, otherwise the zero's
        // sign.
        signs += number != 0 ? L'x' : std::signbit(number) ? L'-' : L'+';
    };
    reader->IterateArray(read);
    // The object contributes -+- in the middle, so zeros inside it and after it are matched to
    // their own signs. The two x marks are the doubles with kept text, 1.50 and the long one.
    EXPECT_EQ(signs, L"+-x+-+--x+");
}

// What each dynamic-value reader makes of a text: the value's JSON, or the refusal's message.
struct ValueReading {
    // Left empty when the text is refused.
    std::wstring value;
    // Left empty when the text is accepted, so the two fields together tell the outcome.
    std::wstring refusal;
};

// FromString does not throw here: it reports through the callback and returns NPOS, so the value
// is rendered only when the return is something else.
ValueReading ThroughFromString(const std::wstring& text) {
    ValueReading reading;
    AnyValue value;
    if (value.FromString(text, [&](const std::wstring& m) { reading.refusal = m; }) !=
        AnyValue::NPOS)
        reading.value = value.ToString();
    return reading;
}

ValueReading ThroughSax(const std::wstring& text) {
    ValueReading reading;
    // The assignment to `value` is reached only if nothing throws, so a refusal leaves it empty.
    reading.refusal = test::ThrownMessage([&] { reading.value = JsonSAXParse(text).ToString(); });
    return reading;
}

ValueReading ThroughReader(const std::wstring& text) {
    ValueReading reading;
    // Parsing and reading both happen inside the lambda, so a refusal from either step is caught.
    reading.refusal = test::ThrownMessage([&] {
        AnyValue value;
        Serialization<AnyValue>::Read(*Parse(text), value);
        reading.value = value.ToString();
    });
    return reading;
}

// An unsigned integer beyond the signed range, which the writers write, is refused by every
// dynamic-value reader in the same words, where one of them read it as -1; the integers of
// the signed range read alike in all of them.
TEST(JsonValueRoundTrip, DynamicValueReadersAgreeOnIntegersBeyondTheSignedRange) {
    const std::wstring words = L"Не удалось разобрать значение целочисленного литерала";
    // The refused text is produced by the project's own writer, which ties the case to documents
    // that really get written.
    const std::wstring written = WriteJson([](IObjectWriter& w) {
        w.BeginWriteArray();
        w.WriteElem(ULONG_MAX);
        w.EndWriteArray();
    });
    // Makes sure that the writer gives the unsigned form, without which the first case would not
    // test the refusal.
    ASSERT_EQ(written, L"[18446744073709551615]");
    // The refused number appears in an array, as the bare root and deep inside an object. The
    // accepted cases include both ends of the signed range.
    const struct {
        std::wstring text;
        const wchar_t* value;  // null: refused
    } cases[] = {
        {written, nullptr},
        {L"18446744073709551615", nullptr},
        {L"{\"a\":[1,9223372036854775808]}", nullptr},
        {L"[9223372036854775807,-9223372036854775808]",
         L"[9223372036854775807,-9223372036854775808]"},
        {L"{\"a\":-1}", L"{\"a\":-1}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        for (const ValueReading& reading :
             {ThroughFromString(c.text), ThroughSax(c.text), ThroughReader(c.text)}) {
            if (c.value) {
                EXPECT_EQ(reading.value, c.value);
                EXPECT_EQ(reading.refusal, L"");
            } else {
                // A refusal must not leave a partly built value behind.
                EXPECT_EQ(reading.value, L"");
                // A search and not an equality, since a reader may put its own words around the
                // shared ones; JsonSAXParse adds the offset in front.
                EXPECT_TRUE(ovra::test::Contains(reading.refusal, words))
                    << ::testing::PrintToString(reading.refusal);
            }
        }
    }
}

}  // namespace
}  // namespace ovra::rpc
