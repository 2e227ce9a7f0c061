// For every content type: values that are equal hash equally and are not ordered before one
// another, and ordered values are ordered one way only.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "base/fields/field_value.h"

namespace ovra {
namespace {

// One row of the table. The closure hides the content type, so checks on different types fit into
// one array.
struct Check {
    const char* name;
    std::function<void()> run;
};

// `a` and `b` are equal values: IsEqual both ways, equal hashes, and, where the type is
// ordered, neither before the other.
template <class T>
Check Equal(const char* name, T a, T b, bool ordered = true) {
    // Captures by copy, because the closure runs after the arguments of Equal are gone.
    return {name, [=] {
                const FieldValue<T> x(a, false, false);
                const FieldValue<T> y(b, false, false);
                EXPECT_TRUE(x.IsEqual(y));
                // Asked both ways, since an IsEqual that looks at one side only could pass a
                // single call.
                EXPECT_TRUE(y.IsEqual(x));
                EXPECT_TRUE(x.IsEqualValue(y));
                // Equal values with different hashes would be lost in a hash container: a lookup
                // would search the wrong bucket.
                EXPECT_EQ(x.Hash(), y.Hash());
                // With ordered false, IsLess is not called at all.
                if (ordered) {
                    EXPECT_FALSE(x.IsLess(y));
                    EXPECT_FALSE(y.IsLess(x));
                }
            }};
}

// `a` comes before `b`: unequal, and ordered one way only.
template <class T>
Check Before(const char* name, T a, T b) {
    return {name, [=] {
                const FieldValue<T> x(a, false, false);
                const FieldValue<T> y(b, false, false);
                EXPECT_FALSE(x.IsEqual(y));
                EXPECT_TRUE(x.IsLess(y));
                EXPECT_FALSE(y.IsLess(x));
            }};
}

// The braces zero the id, so two ids differ in their last byte alone and an order that stops early
// would miss it.
boost::uuids::uuid Uuid(unsigned char last) {
    boost::uuids::uuid id{};
    id.data[15] = last;
    return id;
}

Decimal Money(const wchar_t* text, int precision) { return Decimal(StringView(text), precision); }

// Most rows of interest pair values that are equal but stored differently, where a hash over the
// raw bytes would break the rule. Examples are 0.0 and -0.0, 1.5 with one digit and 1.500 with
// three, and the dynamic values 1 and 1.0. The array rows repeat the first two inside an array,
// and the row with none and 0 puts a missing element first.
TEST(FieldValueAgreementTest, EqualityOrderAndHashAgreeForEveryContentType) {
    TriFlags flags;
    flags.Set(4, false);
    FlagsMask mask;
    mask.SetMaskOf(2, {true, false, false});
    Binary bytes;
    bytes.ReadFrom("ab", 2);
    // A second object with the same bytes, so the row compares content and not one shared object.
    Binary sameBytes;
    sameBytes.ReadFrom("ab", 2);
    const RpcFile file;
    const BlobInfo blob{L"a", L"b", 1L, L"c", L"d"};
    const std::vector<dbi::ColumnSortParameters> sorting{{L"Дата", 1, 0}};
    // The name differs from the one in sorting while both numbers agree, and the row expects the
    // lists to be equal. The hash therefore has to leave the name out as well.
    const std::vector<dbi::ColumnSortParameters> sameFlags{{L"Код", 1, 0}};
    const Check checks[] = {
        Equal<bool>("bool", true, true),
        Before<bool>("bool order", false, true),
        Equal<long>("long", -5, -5),
        Before<long>("long order", -5, 3),
        Equal<double>("double zeros", 0.0, -0.0),
        Before<double>("double order", -0.5, 0.25),
        Equal<Decimal>("decimal scales", Money(L"1.5", 1), Money(L"1.500", 3)),
        Before<Decimal>("decimal order", Money(L"1.49", 2), Money(L"1.5", 1)),
        Equal<std::wstring>("text", L"абв", L"абв"),
        Before<std::wstring>("text order", L"ab", L"abc"),
        Equal<TriFlags>("flags", flags, flags),
        Equal<FlagsMask>("mask", mask, mask, false),
        Equal<EnumInfo>("enumeration", EnumInfo(3), EnumInfo(3)),
        Before<EnumInfo>("enumeration order", EnumInfo(-3), EnumInfo(3)),
        Equal<Date>("date", Date(2024, 2, 29), Date(2024, 2, 29)),
        Before<Date>("date order", Date(2024, 2, 28), Date(2024, 2, 29)),
        Equal<Time>("time", Time::FromTicks(5), Time::FromTicks(5)),
        Equal<DateTime>("date-time", DateTime::FromTicks(7), DateTime::FromTicks(7)),
        Before<DateTime>("date-time order", DateTime::FromTicks(7), DateTime::FromTicks(8)),
        Equal<LinkInfo>("link", LinkInfo(9L), LinkInfo(9L)),
        Equal<boost::uuids::uuid>("uuid", Uuid(1), Uuid(1)),
        Before<boost::uuids::uuid>("uuid order", Uuid(1), Uuid(2)),
        Equal<XmlInfo>("xml", XmlInfo(L"<a/>"), XmlInfo(L"<a/>"), false),
        Equal<ObjectId>("object id", ObjectId(L"a", 1L), ObjectId(L"a", 1L)),
        Before<ObjectId>("object id order", ObjectId(L"a", 2L), ObjectId(L"b", 1L)),
        Equal<TimeInterval>("interval", TimeInterval::FromMicroseconds(3),
                            TimeInterval::FromMicroseconds(3)),
        Equal<Binary>("binary", bytes, sameBytes, false),
        Equal<BlobInfo>("blob", blob, blob, false),
        Equal<AnyValue>("dynamic 1 and 1.0", AnyValue(1L), AnyValue(1.0)),
        Equal<AnyValue>("dynamic text", AnyValue(L"x"), AnyValue(L"x")),
        Before<AnyValue>("dynamic order", AnyValue(1L), AnyValue(2.5)),
        Equal<RpcFile>("file copies", file, file, false),
        Equal<std::vector<dbi::ColumnSortParameters>>("sorting lists", sorting, sameFlags, false),
        Equal<dbi::NavigationResult>("navigation result", dbi::NavigationResult(),
                                     dbi::NavigationResult(), false),
        Equal<OptArray<long>>("long array", {1L, boost::none}, {1L, boost::none}),
        Before<OptArray<long>>("long array order", {boost::none}, {0L}),
        Equal<OptArray<double>>("double array zeros", {0.0}, {-0.0}),
        Equal<OptArray<Decimal>>("decimal array scales", {Money(L"2", 0)}, {Money(L"2.00", 2)}),
        Equal<OptArray<std::wstring>>("text array", {std::wstring(L"a")}, {std::wstring(L"a")}),
        Before<OptArray<std::wstring>>("text array order", {std::wstring(L"a")},
                                       {std::wstring(L"b")}),
        Equal<OptArray<bool>>("bool array", {true, boost::none}, {true, boost::none}),
        Equal<OptArray<boost::uuids::uuid>>("uuid array", {Uuid(3)}, {Uuid(3)}),
        Equal<OptArray<Date>>("date array", {Date(2020, 1, 1)}, {Date(2020, 1, 1)}),
        Equal<OptArray<Time>>("time array", {Time::FromTicks(1)}, {Time::FromTicks(1)}),
        Equal<OptArray<DateTime>>("date-time array", {DateTime::FromTicks(1)},
                                  {DateTime::FromTicks(1)}),
        Equal<OptArray<TimeInterval>>("interval array", {TimeInterval::FromMicroseconds(1)},
                                      {TimeInterval::FromMicroseconds(1)}),
    };
    // The trace adds the row's name to a failure, which would otherwise point at the shared lambda
    // and not tell which type failed.
    for (const auto& check : checks) {
        SCOPED_TRACE(check.name);
        check.run();
    }
}

// Without a present value the state alone decides. Null and not set are different states and so
// compare unequal, even with the same default content.
TEST(FieldValueAgreementTest, ValuesWithoutOneAgreeByTheirState) {
    const FieldValue<long> a(field_state::Make(field_state::kNull, false, false));
    FieldValue<long> b(7L, false, false);
    // SetNull leaves the 7 in place while the other value holds the default content. IsEqual and
    // Hash must both ignore the content here, or two nulls would differ.
    b.SetNull();
    EXPECT_TRUE(a.IsEqual(b));
    EXPECT_EQ(a.Hash(), b.Hash());
    const FieldValue<long> notSet(field_state::Make(field_state::kNotSet, false, false));
    EXPECT_FALSE(a.IsEqual(notSet));
}

}  // namespace
}  // namespace ovra
