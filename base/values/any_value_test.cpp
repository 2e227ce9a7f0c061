/*
 * Checks how dynamic values are made, assigned, read, compared, copied and moved, alone and inside
 * arrays and tables. Static assertions over a set of concepts settle at compile time which
 * argument types are accepted, so a narrow string slipping in as a boolean breaks the build. The
 * run-time tests compare kinds, JSON text and exact exception messages, with two helpers catching
 * the kind error and composing its expected wording. Several tests depend on the order of their
 * steps, because a change to one value must leave another that shared its container untouched.
 */
#include "base/values/any_value.h"

#include <gtest/gtest.h>

#include <boost/optional/optional.hpp>
#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <type_traits>

namespace ovra {
namespace {

// Runs the call and returns the message of the AnyValueWrongTypeException it must throw.
template <class F>
std::wstring WrongTypeMessage(F&& call) {
    // Only the kind error is caught; an exception of another class leaves this function and fails
    // the test through the framework.
    try {
        call();
    } catch (const AnyValueWrongTypeException& e) {
        EXPECT_EQ(e.ErrorCode(), -1);
        return e.ErrorMessage();
    }
    // Records a failure without stopping the test. The empty text returned next also differs from
    // the message that the caller expects.
    ADD_FAILURE() << "no AnyValueWrongTypeException";
    return {};
}

// Composes the wording of RaiseTypeMismatchError from the two kind names, the held kind first. A
// change to that message has to be repeated here.
std::wstring Mismatch(const wchar_t* actual, const wchar_t* requested) {
    return std::wstring(L"Тип значения AnyValue - ") + actual + L" и его нельзя получить как " +
           requested;
}

// A narrow literal, or any pointer but to wide text, makes no value anywhere a value is made
// or assigned: it would convert to bool and become `true`. Wide text and booleans still do.
template <class T>
concept MakesValue = std::is_convertible_v<T, AnyValue> && std::is_constructible_v<AnyValue, T>;
// The target is an lvalue reference because assignment is tested on an existing value, not on a
// temporary.
template <class T>
concept AssignsValue = std::is_assignable_v<AnyValue&, T>;
// Holds only if every statement compiles, which suits positive assertions. Its negation would
// already hold when a single operation refuses the type, so refusals are tested with TakenAsValue.
template <class T>
concept PutsInTable = requires(HashTable table, T x) {
    table.Put(L"name", x);
    table.Emplace(L"name", x);
    table.Append(L"name", x);
    table[L"name"] = x;
    HashKey(L"name") = x;
};
template <class T>
concept PutsInArray = requires(MixedArray array, T x) {
    array.Append(x);
    array.EmplaceBack(x);
    array.Insert(0, x);
    array[0] = x;
    MixedArray(x, x);
};
// Each operation on its own, so that any one of them taking the pointer shows.
template <class T>
concept TakenAsValue = MakesValue<T> || AssignsValue<T> || requires(HashTable table, T x) {
    table.Put(L"name", x);
} || requires(HashTable table, T x) {
    table.Emplace(L"name", x);
} || requires(HashTable table, T x) {
    table.Append(L"name", x);
} || requires(HashTable table, T x) {
    table[L"name"] = x;
} || requires(T x) {
    HashKey(L"name") = x;
} || requires(MixedArray array, T x) {
    array.Append(x);
} || requires(MixedArray array, T x) {
    array.EmplaceBack(x);
} || requires(MixedArray array, T x) {
    array.Insert(0, x);
} || requires(MixedArray array, T x) {
    array[0] = x;
} || requires(T x) {
    MixedArray(x, x);
};

// The decltype of a string literal is a reference to an array, const char(&)[5] here, so the
// literal is tested as written and not as a decayed pointer.
static_assert(!TakenAsValue<decltype("text")>);
static_assert(!TakenAsValue<const char*>);
static_assert(!TakenAsValue<char*>);
static_assert(!TakenAsValue<const signed char*>);
static_assert(!TakenAsValue<const unsigned char*>);
static_assert(!TakenAsValue<decltype(u8"text")>);
static_assert(!TakenAsValue<const char16_t*>);
static_assert(!TakenAsValue<const char32_t*>);
static_assert(!TakenAsValue<const int*>);
// Any object pointer converts to bool, not only those to characters, so void* and const int* must
// be refused as well.
static_assert(!TakenAsValue<void*>);
static_assert(!TakenAsValue<std::string>);
static_assert(MakesValue<decltype(L"text")> && AssignsValue<decltype(L"text")>);
// A pointer to non-const wide text has to reach the const wchar_t* overload and must not be caught
// by the deleted pointer template.
static_assert(MakesValue<wchar_t*> && AssignsValue<wchar_t*>);
// Dropping volatile is no implicit conversion, so this pointer cannot become const wchar_t*;
// without the refusal it would end up as a boolean.
static_assert(!TakenAsValue<const volatile wchar_t*>);
static_assert(MakesValue<bool> && AssignsValue<bool> && PutsInTable<bool> && PutsInArray<bool>);
static_assert(PutsInTable<const wchar_t*> && PutsInArray<const wchar_t*>);
// nullptr matches the constructor for its own type exactly, so it gives null and is not taken for
// a null text pointer, which would throw.
static_assert(MakesValue<decltype(nullptr)>);
// A narrow character would become its code as a number: refused as narrow text is. A wide
// character is text of one character; signed and unsigned char stay small numbers.
static_assert(!TakenAsValue<char>);
static_assert(!TakenAsValue<const char>);
static_assert(!TakenAsValue<char8_t>);
static_assert(!TakenAsValue<char16_t>);
static_assert(!TakenAsValue<char32_t>);
static_assert(MakesValue<wchar_t> && AssignsValue<wchar_t> && PutsInTable<wchar_t> &&
              PutsInArray<wchar_t>);
// There is no constructor for signed char: it is promoted to int, which the language prefers to
// the other integer conversions. Assignment has an overload of its own for unsigned char.
static_assert(MakesValue<signed char> && AssignsValue<unsigned char>);
// The types a caller has: a view of wide text, what std::stoll and std::stoull return.
static_assert(MakesValue<std::wstring_view> && AssignsValue<std::wstring_view> &&
              PutsInTable<std::wstring_view> && PutsInArray<std::wstring_view>);
// These types need overloads of their own: conversions from long long to long, int or double rank
// equally, so the call would otherwise be ambiguous.
static_assert(MakesValue<long long> && AssignsValue<long long> && PutsInTable<long long> &&
              PutsInArray<long long>);
static_assert(MakesValue<unsigned long long> && AssignsValue<unsigned long long> &&
              PutsInTable<unsigned long long> && PutsInArray<unsigned long long>);

TEST(AnyValueTest, ConstructorsGiveTheirKinds) {
    const struct {
        AnyValue value;
        AnyValue::ValueType kind;
    } cases[] = {
        {AnyValue(), AnyValue::Null},
        {AnyValue(nullptr), AnyValue::Null},
        {AnyValue(true), AnyValue::Bool},
        {AnyValue(5L), AnyValue::Int},
        {AnyValue(5), AnyValue::Int},
        {AnyValue(5ul), AnyValue::Int},
        {AnyValue(0.5), AnyValue::Float},
        {AnyValue(L"x"), AnyValue::Text},
        {AnyValue(std::wstring(L"x")), AnyValue::Text},
        {AnyValue(StringView(L"x")), AnyValue::Text},
        {AnyValue(MixedArray()), AnyValue::Array},
        {AnyValue(HashTable()), AnyValue::Object},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value.GetType(), c.kind);
}

// Each way of making or assigning a value, with a wide character, a view of wide text and
// the 64-bit integer types: the kind and the JSON text it says, and back from that text.
TEST(AnyValueTest, CharactersViewsAndLongLongEverywhereAValueIsMade) {
    const std::wstring text = L"a,b";
    // The view is ",b", starting inside the string, so a conversion that ignored its start would
    // give a different text.
    const std::wstring_view view = std::wstring_view(text).substr(1, 2);
    // The lowest value is parsed because it cannot be written as one literal: the minus sign is
    // applied to 9223372036854775808, which no long long holds.
    const long long lowest = std::stoll("-9223372036854775808");
    // This is 2^63 - 1, the largest number the unsigned constructor accepts; one more is tried at
    // the end of the test.
    const unsigned long long highest = std::stoull("9223372036854775807");
    const struct {
        const char* name;
        // Each value is made inside the loop, so a failure or exception there is reported under
        // the name of its case. Some lambdas refer to the locals above and must not outlive them.
        std::function<AnyValue()> make;
        AnyValue::ValueType kind;
        const wchar_t* json;
    } cases[] = {
        {"wide character", [] { return AnyValue(L','); }, AnyValue::Text, L"\",\""},
        {"assigned wide character",
         [] {
             // Starting from an integer makes the assignment replace a payload of another kind.
             AnyValue v(5L);
             v = L'Ж';
             return v;
         },
         AnyValue::Text, L"\"Ж\""},
        {"view", [&] { return AnyValue(view); }, AnyValue::Text, L"\",b\""},
        {"assigned view",
         [&] {
             AnyValue v;
             v = view;
             return v;
         },
         AnyValue::Text, L"\",b\""},
        {"long long", [&] { return AnyValue(lowest); }, AnyValue::Int, L"-9223372036854775808"},
        {"assigned long long",
         [&] {
             AnyValue v(L"x");
             v = lowest;
             return v;
         },
         AnyValue::Int, L"-9223372036854775808"},
        {"unsigned long long", [&] { return AnyValue(highest); }, AnyValue::Int,
         L"9223372036854775807"},
        {"assigned unsigned long long",
         [&] {
             AnyValue v;
             v = highest;
             return v;
         },
         AnyValue::Int, L"9223372036854775807"},
        {"table entries",
         [&] {
             // The entries are added by constructor, Put, Emplace and Append, and the expected
             // JSON lists them in that order.
             HashTable t(HashKey(L"a") = L',', HashKey(L"b") = view);
             t.Put(L"c", L';');
             t.Emplace(L"d", lowest);
             t.Append(L"e", view);
             t.Put(L"f", 0LL);
             // Subscripting a table only finds existing names and throws for others, so "f" is
             // first put in as 0 and then overwritten.
             t[L"f"] = L'.';
             return AnyValue(t);
         },
         AnyValue::Object,
         L"{\"a\":\",\",\"b\":\",b\",\"c\":\";\",\"d\":-9223372036854775808,\"e\":\",b\","
         L"\"f\":\".\"}"},
        {"array elements",
         [&] {
             // The array starts as x, ",b", 2^63 - 1; y and the lowest number go to the end and z
             // to the front. Index 1 then holds x, which becomes w, giving the six elements
             // expected below.
             MixedArray a(L'x', view, highest);
             a.Append(L'y');
             a.EmplaceBack(lowest);
             a.Insert(0, L'z');
             a[1] = L'w';
             return AnyValue(a);
         },
         AnyValue::Array, L"[\"z\",\"w\",\",b\",9223372036854775807,\"y\",-9223372036854775808]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AnyValue value = c.make();
        EXPECT_EQ(value.GetType(), c.kind);
        EXPECT_EQ(value.ToString(), c.json);
        // Reading the JSON back must give an equal value, which shows that the 64-bit limits pass
        // through text without loss.
        AnyValue back;
        back.FromString(value.ToString());
        EXPECT_EQ(back, value);
    }
    // 2^63 arrives as unsigned long long and is passed on to the unsigned long constructor, whose
    // range check throws.
    EXPECT_THROW(AnyValue(std::stoull("9223372036854775808")), Exception);
}

TEST(AnyValueTest, StrictAccessorsRefuseOtherKinds) {
    EXPECT_EQ(AnyValue(3L).AsFloat(), 3.0);
    // Even a whole number such as 3.0 is not read as an integer; the conversion exists only from
    // integer to floating.
    EXPECT_EQ(WrongTypeMessage([] { AnyValue(3.0).AsInt(); }), Mismatch(L"float", L"int"));
    EXPECT_EQ(WrongTypeMessage([] { AnyValue(3L).FloatRef(); }), Mismatch(L"int", L"float"));
    EXPECT_EQ(WrongTypeMessage([] { AnyValue(L"x").AsInt(); }), Mismatch(L"text", L"int"));
    EXPECT_EQ(WrongTypeMessage([] { AnyValue(true).AsFloat(); }), Mismatch(L"bool", L"float"));
    EXPECT_EQ(WrongTypeMessage([] { AnyValue().AsObject(); }), Mismatch(L"null", L"object"));
    EXPECT_EQ(WrongTypeMessage([] { AnyValue(1L).ArrayRef(); }), Mismatch(L"int", L"array"));
    EXPECT_EQ(WrongTypeMessage([] { AnyValue(L"t")[0]; }), Mismatch(L"text", L"array"));
    EXPECT_EQ(WrongTypeMessage([] { AnyValue(1L)[L"x"]; }), Mismatch(L"int", L"object"));
    // The enum has int as its fixed underlying type, so casting 9 to it is well defined, and
    // KindName answers "unknown".
    EXPECT_EQ(WrongTypeMessage([] {
                  AnyValue::RaiseTypeMismatchError(static_cast<AnyValue::ValueType>(9),
                                                   AnyValue::Text);
              }),
              Mismatch(L"unknown", L"text"));
}

TEST(AnyValueTest, OptionalAccessorsNeverThrow) {
    EXPECT_FALSE(AnyValue(1L).TextOpt());
    EXPECT_EQ(*AnyValue(L"x").TextOpt(), L"x");
    // An empty container still has its kind: an empty table is not taken for an array, nor an
    // empty array for a table.
    EXPECT_FALSE(AnyValue(HashTable()).ArrayOpt());
    EXPECT_FALSE(AnyValue(MixedArray()).ObjectOpt());
    AnyValue text(L"x");
    EXPECT_EQ(text.ObjectPtr(), nullptr);
    EXPECT_EQ(std::as_const(text).ArrayPtr(), nullptr);
}

TEST(AnyValueTest, UnsignedConstructorChecksRangeAssignmentDoesNot) {
    // The literal is 2^63, one above the largest long. The derived class is caught first, since
    // the handler for the base class would otherwise accept it too.
    try {
        AnyValue v(9223372036854775808ul);
        FAIL();
    } catch (const AnyValueWrongTypeException&) {
        FAIL() << "wrong class";
    } catch (const Exception& e) {
        EXPECT_EQ(e.ErrorMessage(), L"Выход за пределы допустимых значений!");
        EXPECT_EQ(e.ErrorCode(), -1);
    }
    AnyValue v;
    // The same number is assigned without a check: its single set bit is the sign bit, so it reads
    // back as the lowest long.
    v = 9223372036854775808ul;
    EXPECT_EQ(v.AsInt(), std::numeric_limits<long>::min());
    EXPECT_EQ(AnyValue(9223372036854775807ul).AsInt(), std::numeric_limits<long>::max());
}

TEST(AnyValueTest, AssignmentsOfSmallTypes) {
    AnyValue v;
    // 0.5 is exact in both float and double, so the comparison needs no tolerance.
    v = 0.5f;
    EXPECT_EQ(v.GetType(), AnyValue::Float);
    EXPECT_EQ(v.AsFloat(), 0.5);
    v = static_cast<signed char>(-3);
    EXPECT_EQ(v.AsInt(), -3);
    // 200 does not fit a signed char; treated as one it would come back as -56.
    v = static_cast<unsigned char>(200);
    EXPECT_EQ(v.AsInt(), 200);
    // The number is above the int range and would turn into -294967296 if it passed through an int
    // on the way to the 64-bit payload.
    v = static_cast<unsigned int>(4000000000u);
    EXPECT_EQ(v.AsInt(), 4000000000L);
    v = static_cast<short>(-2);
    EXPECT_EQ(v.AsInt(), -2);
}

TEST(AnyValueTest, NullPointerTextLeavesNoKind) {
    EXPECT_THROW(AnyValue(static_cast<const wchar_t*>(nullptr)), std::logic_error);
    AnyValue v(5L);
    // The assignment fails after the old payload is gone, so v no longer holds 5, and the checks
    // below see a value without a kind.
    EXPECT_THROW(v = static_cast<const wchar_t*>(nullptr), std::logic_error);
    EXPECT_EQ(static_cast<int>(v.GetType()), -1);
    EXPECT_EQ(WrongTypeMessage([&] { v.AsBool(); }), Mismatch(L"unknown", L"bool"));
    // The state without a kind can be copied like any other and gives the second operand for the
    // ordering check.
    AnyValue copy(v);
    EXPECT_EQ(static_cast<int>(copy.GetType()), -1);
    // A value without a kind orders before every kind, and two of them cannot be ordered.
    EXPECT_TRUE(v < AnyValue());
    EXPECT_EQ(WrongTypeMessage([&] { (void)(v < copy); }),
              L"Неподходящий тип значения AnyValue для проверки на то какое из значений меньше: "
              L"unknown (-1)");
    // A later successful assignment gives the value a kind again.
    v = L"back";
    EXPECT_EQ(v.AsText(), L"back");
}

TEST(AnyValueTest, EqualityAcrossKinds) {
    const double nan = std::nan("");
    EXPECT_TRUE(AnyValue(1L) == AnyValue(1.0));
    EXPECT_TRUE(AnyValue(1.0) == AnyValue(1L));
    // Bool does not count as a number, so true differs from 1; null and 0 differ for the same
    // reason.
    EXPECT_FALSE(AnyValue(1L) == AnyValue(true));
    EXPECT_FALSE(AnyValue() == AnyValue(0L));
    EXPECT_FALSE(AnyValue(L"1") == AnyValue(1L));
    EXPECT_FALSE(AnyValue(nan) == AnyValue(nan));
    EXPECT_TRUE(AnyValue(L"ab") != AnyValue(L"abc"));
    // The numeric rule also holds inside containers: 1 matches 1.0 in the array and 2 matches 2.0
    // in the table nested in it.
    EXPECT_TRUE(AnyValue(MixedArray(1L, HashTable(HashKey(L"a") = 2L))) ==
                AnyValue(MixedArray(1.0, HashTable(HashKey(L"a") = 2.0))));
}

TEST(AnyValueTest, Ordering) {
    const double nan = std::nan("");
    // Each value is less than the next one.
    const AnyValue ascending[] = {AnyValue(),
                                  AnyValue(false),
                                  AnyValue(true),
                                  AnyValue(-5L),
                                  AnyValue(1L),
                                  AnyValue(1.5),
                                  AnyValue(2L),
                                  AnyValue(L""),
                                  AnyValue(L"B"),
                                  AnyValue(L"a"),
                                  AnyValue(L"ab"),
                                  AnyValue(L"b"),
                                  AnyValue(MixedArray()),
                                  AnyValue(HashTable())};
    // Neighbours are checked in both directions. The list crosses kinds, as from true to -5 and
    // from 2 to empty text, mixes both number kinds in 1, 1.5, 2, and has "B" before "a" because
    // codes 66 and 97 are compared.
    for (size_t i = 0; i + 1 < std::size(ascending); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(ascending[i] < ascending[i + 1]);
        EXPECT_FALSE(ascending[i + 1] < ascending[i]);
        EXPECT_TRUE(ascending[i] <= ascending[i + 1]);
        EXPECT_TRUE(ascending[i + 1] > ascending[i]);
        EXPECT_TRUE(ascending[i + 1] >= ascending[i]);
    }
    EXPECT_TRUE(AnyValue(2.5) < AnyValue(3L));
    // NaN is neither less than nor equal to itself, so <= is false, while >= is defined as the
    // negation of < and comes out true.
    EXPECT_FALSE(AnyValue(nan) <= AnyValue(nan));
    EXPECT_TRUE(AnyValue(nan) >= AnyValue(nan));
    EXPECT_FALSE(AnyValue(1L) > AnyValue(1.0));
}

TEST(AnyValueTest, OrderingTwoContainersThrows) {
    const AnyValue a(MixedArray(1L));
    const AnyValue b(MixedArray(2L));
    const std::wstring array_message =
        L"Неподходящий тип значения AnyValue для проверки на то какое из значений меньше: array "
        L"(5)";
    // The four operators all evaluate < first, so each throws the same message even where equality
    // could have answered.
    EXPECT_EQ(WrongTypeMessage([&] { (void)(a < b); }), array_message);
    EXPECT_EQ(WrongTypeMessage([&] { (void)(a <= b); }), array_message);
    EXPECT_EQ(WrongTypeMessage([&] { (void)(a > b); }), array_message);
    EXPECT_EQ(WrongTypeMessage([&] { (void)(a >= b); }), array_message);
    // Braces are needed: with parentheses this line would declare a function taking a function
    // that returns a HashTable.
    const AnyValue o{HashTable()};
    // Comparing a value with itself takes no shortcut; the kind alone leads to the exception.
    EXPECT_EQ(WrongTypeMessage([&] { (void)(o < o); }),
              L"Неподходящий тип значения AnyValue для проверки на то какое из значений меньше: "
              L"object (6)");
}

TEST(AnyValueTest, CopiedArrayIsCopiedOnWrite) {
    AnyValue a(MixedArray(1L, 2L));
    AnyValue b = a;
    // shared: the two values read the very same elements
    EXPECT_EQ(&std::as_const(a).ArrayRef().GetItem(0), &std::as_const(b).ArrayRef().GetItem(0));
    // The append goes through the mutable reference, so b takes its own copy first: it grows to
    // three elements while a stays at two.
    b.ArrayRef().Append(AnyValue(3L));
    EXPECT_EQ(a.AsArray().Size(), 2u);
    EXPECT_EQ(b.AsArray().Size(), 3u);
    EXPECT_FALSE(a == b);
    // Now a grows as well, and the different third elements prove that the two arrays are
    // separate.
    a.ArrayRef().Append(AnyValue(L"x"));
    EXPECT_EQ(b.AsArray()[2], AnyValue(3L));
    EXPECT_EQ(a.AsArray()[2], AnyValue(L"x"));
}

TEST(AnyValueTest, NestedContainersAreCopiedOneLevelAtATime) {
    AnyValue a(HashTable(HashKey(L"inner") = AnyValue(MixedArray(1L))));
    const AnyValue b = a;
    // The table is shared with b and becomes a's own first. Its copy still shares the inner array,
    // which is separated in turn when its element is changed, so b keeps 1.
    a.ObjectRef()[L"inner"].ArrayRef()[0] = 9L;
    EXPECT_EQ(a[L"inner"][0], AnyValue(9L));
    EXPECT_EQ(b[L"inner"][0], AnyValue(1L));
}

TEST(AnyValueTest, ContainerConstructorsShareOrTakeOver) {
    MixedArray array(1L, 2L);
    AnyValue shared(array);
    shared.ArrayRef().Append(AnyValue(3L));
    EXPECT_EQ(array.Size(), 2u);  // the value detached before changing

    // The array is moved this time, so its two elements pass to the new value. The earlier append
    // did not touch them.
    AnyValue taken(std::move(array));
    EXPECT_EQ(taken.AsArray().Size(), 2u);
    EXPECT_EQ(array.Size(), 0u);  // NOLINT: the moved-from array acts as empty

    HashTable table(HashKey(L"a") = 1L);
    AnyValue object(std::move(table));
    EXPECT_EQ(table.Size(), 1u);  // NOLINT: the table handle is copied, not taken
    EXPECT_EQ(object[L"a"], AnyValue(1L));
}

TEST(AnyValueTest, MovedFromValuesKeepTheirKind) {
    AnyValue text(L"abc");
    AnyValue to(std::move(text));
    EXPECT_EQ(text.GetType(), AnyValue::Text);  // NOLINT
    // The text moves away but the kind stays, so reading the source gives an empty string and not
    // a kind error.
    EXPECT_EQ(text.AsText(), L"");
    EXPECT_EQ(to.AsText(), L"abc");

    AnyValue array(MixedArray(1L));
    AnyValue to_array(std::move(array));
    EXPECT_EQ(array.GetType(), AnyValue::Array);  // NOLINT
    EXPECT_EQ(array.AsArray().Size(), 0u);
    EXPECT_FALSE(array.TextOpt());
    EXPECT_TRUE(array == AnyValue(MixedArray()));
    // The moved-from array can be filled again: it gets an empty container of its own, and
    // to_array is not involved.
    array.ArrayRef().Append(AnyValue(1L));
    EXPECT_EQ(array.AsArray().Size(), 1u);

    AnyValue number(7L);
    AnyValue to_number(std::move(number));
    // Moving a scalar copies it, so the source still reads 7.
    EXPECT_EQ(number.AsInt(), 7);  // NOLINT
}

TEST(AnyValueTest, ElementAccessErrorsComeFromTheContainer) {
    const AnyValue array(MixedArray(1L));
    EXPECT_EQ(array[0], AnyValue(1L));
    // The array has one element, so index 1 is the first one out of range. The kind check passes,
    // and the error comes from the container's own subscript.
    EXPECT_THROW(array[1], MixedArrayIndexOutOfRangeException);
    const AnyValue object{HashTable()};
    EXPECT_THROW(object[L"x"], HashKeyNotFoundException);
}

TEST(AnyValueTest, SelfAssignmentKeepsTheValue) {
    AnyValue v(L"same");
    // Assigning through a const reference selects the copy assignment, which leaves the payload
    // alone when both sides are the same object.
    const AnyValue& alias = v;
    v = alias;
    EXPECT_EQ(v.AsText(), L"same");
}

}  // namespace
}  // namespace ovra
