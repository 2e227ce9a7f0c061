// The state word and the common bodies of value objects, told on the long instance.
#include <gtest/gtest.h>

#include <new>
#include <sstream>
#include <typeinfo>

#include "base/fields/field_exceptions.h"
#include "base/fields/field_value.h"
#include "base/fields/fields_test_support.h"
#include "base/text/destringify.h"

namespace ovra {
namespace {

using field_state::kNotSet;
using field_state::kNull;
using fields_test::ThrownMessage;
using Long = FieldValue<long>;

constexpr uint32_t kPresent = 0;

// Builds a value whose stored content is known even when it is null or not set. The copy test
// passes both flags as true together with kNull, which works only because SetNull enforces
// neither.
Long WithContent(long content, uint32_t presence, bool not_nullable = false,
                 bool read_only = false) {
    Long value(content, not_nullable, read_only);
    if (presence == kNull) value.SetNull();
    // SetNull can only give null, so a not-set value starts from a state word. That constructor
    // stores the default content, hence the separate write through Content(), which must leave the
    // state alone.
    if (presence == kNotSet) {
        Long notSet(field_state::Make(kNotSet, not_nullable, read_only));
        notSet.Content() = content;
        return notSet;
    }
    return value;
}

TEST(FieldValueStateTest, PredicatesFollowTheStateWord) {
    struct Case {
        uint32_t state;
        bool alive, hasValue, writable, mayBeNull;
    };
    // The upper half 0x3EBC marks a live value; below it 0x1 is null, 0x10 not set, 0x2 not
    // nullable and 0x4 read-only. So 0x3EBC0012 is alive and writable, but has no value and may
    // not become null. Read-only alone also forbids null, as 0x3EBC0004 shows. The last two words
    // lack the mark and fail every predicate.
    const Case cases[] = {
        {0x3EBC0000, true, true, true, true},     {0x3EBC0001, true, false, true, true},
        {0x3EBC0010, true, false, true, true},    {0x3EBC0002, true, true, true, false},
        {0x3EBC0004, true, true, false, false},   {0x3EBC0012, true, false, true, false},
        {0x3EBC0005, true, false, false, false},  {0x00000000, false, false, false, false},
        {0x12340000, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        EXPECT_EQ(field_state::IsAlive(c.state), c.alive);
        EXPECT_EQ(field_state::HasValue(c.state), c.hasValue);
        EXPECT_EQ(field_state::IsWritable(c.state), c.writable);
        EXPECT_EQ(field_state::MayBeSetNull(c.state), c.mayBeNull);
    }
}

TEST(FieldValueStateTest, ConstructionSetsTheStateWord) {
    EXPECT_EQ(Long(1, false, false).State(), 0x3EBC0000u);
    EXPECT_EQ(Long(1, true, false).State(), 0x3EBC0002u);
    EXPECT_EQ(Long(1, true, true).State(), 0x3EBC0006u);
    EXPECT_EQ(Long(field_state::Make(kNotSet, false, true)).State(), 0x3EBC0014u);
    EXPECT_EQ(Long(field_state::Make(kNull, false, false)).Content(), 0);
}

TEST(FieldValueStateTest, ValueWithoutOneAnswersNullAndRefusesReads) {
    // The stored 7 must not show through: the text is null, while the stream, Value() and
    // CheckedValue throw the same error for both kinds of absence.
    for (uint32_t presence : {kNull, kNotSet}) {
        Long value = WithContent(7, presence);
        EXPECT_EQ(value.ToString(), L"null");
        std::ostringstream out;
        EXPECT_EQ(ThrownMessage<FieldReadNullException>([&] { value.WriteTo(out); }),
                  L"Чтение значения из пустого поля!");
        EXPECT_EQ(ThrownMessage<FieldReadNullException>([&] { value.Value(); }),
                  L"Чтение значения из пустого поля!");
        const FieldData& data = value;
        EXPECT_EQ(ThrownMessage<FieldReadNullException>([&] { data.CheckedValue<long>(); }),
                  L"Чтение значения из пустого поля!");
    }
    // Through the abstract value object, the stored content of each typed form.
    const Long present = WithContent(7, kPresent);
    EXPECT_EQ(static_cast<const FieldData&>(present).CheckedValue<long>(), 7);
    EXPECT_EQ(&static_cast<const FieldData&>(present).CheckedValue<long>(), &present.Content());
    const FieldValue<double> real(2.5, false, false);
    EXPECT_EQ(static_cast<const FieldData&>(real).CheckedValue<double>(), 2.5);
    const FieldValue<bool> flag(true, false, false);
    EXPECT_TRUE(static_cast<const FieldData&>(flag).CheckedValue<bool>());
    const FieldValue<EnumInfo> kind(EnumInfo(3), false, false);
    EXPECT_EQ(static_cast<int>(static_cast<const FieldData&>(kind).CheckedValue<EnumInfo>()), 3);
}

TEST(FieldValueStateTest, FromStringChecksNullAndWriteRulesAndLeavesRefusedValuesAlone) {
    struct Case {
        const wchar_t* name;
        bool notNullable, readOnly;
        const wchar_t* text;
        const wchar_t* error;  // null: accepted
        const wchar_t* after;
    };
    // The null rule comes before the write rule, so null on a read-only value reports the null
    // message and only a number gets the write message. Only the exact lower-case text means null;
    // NULL and the empty text reach the integer parser and fail there.
    const Case cases[] = {
        {L"null on not-nullable", true, false, L"null", L"Поле нельзя задать NULL-значением!",
         L"5"},
        {L"null on read-only", false, true, L"null", L"Поле нельзя задать NULL-значением!", L"5"},
        {L"number on read-only", false, true, L"9", L"Запрещена запись данных в поле!", L"5"},
        {L"null on writable", false, false, L"null", nullptr, L"null"},
        {L"number on writable", false, false, L"-12", nullptr, L"-12"},
        {L"upper-case NULL goes to the parser", false, false, L"NULL",
         L"Строка \"NULL\" не может быть преобразована в Int64", L"5"},
        {L"the empty text goes to the parser", false, false, L"",
         L"Строка \"\" не может быть преобразована в Int64", L"5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Long value(5, c.notNullable, c.readOnly);
        if (c.error) {
            EXPECT_EQ(ThrownMessage([&] { value.FromString(StringView(c.text)); }), c.error);
        } else {
            value.FromString(StringView(c.text));
        }
        EXPECT_EQ(value.ToString(), c.after);
    }
}

// The value may be marked present only once the parse has succeeded; marking it first would leave
// 0x3EBC0000, a present 0 that the text never gave.
TEST(FieldValueStateTest, ParseFailureIsDeStringifyErrorAndKeepsNull) {
    Long value(field_state::Make(kNull, false, false));
    EXPECT_THROW(value.FromString(L"abc"), DeStringifyError);
    EXPECT_EQ(value.State(), 0x3EBC0001u);
}

// Null replaces not set instead of joining it: the word goes from 0x3EBC0010 to 0x3EBC0001, not to
// 0x3EBC0011.
TEST(FieldValueStateTest, SetNullOnNotSetGivesNull) {
    Long value(field_state::Make(kNotSet, false, false));
    value.SetNull();
    EXPECT_EQ(value.State(), 0x3EBC0001u);
    EXPECT_FALSE(value.IsNotSet());
    EXPECT_EQ(value.ToString(), L"null");
}

TEST(FieldValueStateTest, EqualityComparesStatesThenContents) {
    struct Case {
        const char* name;
        Long a, b;
        bool equal, equalValue;
    };
    // IsEqual needs matching state words, so 0x3EBC0004 and 0x3EBC0000 differ though both values
    // hold 4; for two nulls the contents 1 and 2 do not count. IsEqualValue passes over the write
    // flag, and between a present value and a null it compares stored contents: 0 matches a null
    // holding 0, 5 does not.
    const Case cases[] = {
        {"null and not set", WithContent(0, kNull), WithContent(0, kNotSet), false, true},
        {"two nulls of other contents", WithContent(1, kNull), WithContent(2, kNull), true, true},
        {"two not set", WithContent(3, kNotSet), WithContent(3, kNotSet), true, true},
        {"read-only and writable", Long(4, false, true), Long(4, false, false), false, true},
        {"present 0 and null holding 0", Long(0, false, false), WithContent(0, kNull), false, true},
        {"present 5 and null holding 0", Long(5, false, false), WithContent(0, kNull), false,
         false},
        {"equal contents", Long(6, false, false), Long(6, false, false), true, true},
        {"other contents", Long(6, false, false), Long(7, false, false), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a.IsEqual(c.b), c.equal);
        EXPECT_EQ(c.b.IsEqual(c.a, nullptr), c.equal);
        EXPECT_EQ(c.a.IsEqualValue(c.b), c.equalValue);
        EXPECT_EQ(c.b.IsEqualValue(c.a, nullptr), c.equalValue);
        // For the nulls holding 1 and 2 this means that the hash cannot depend on their contents.
        if (c.equal) {
            EXPECT_EQ(c.a.Hash(), c.b.Hash());
        }
    }
}

// 1 and 1.0 are not brought to a common type: the operand is cast to this instance's own type, and
// the cast fails.
TEST(FieldValueStateTest, ComparisonWithAnotherInstanceIsABadCast) {
    Long number(1, false, false);
    FieldValue<double> real(1.0, false, false);
    EXPECT_THROW(number.IsEqual(real), std::bad_cast);
    EXPECT_THROW(number.IsEqualValue(real, nullptr), std::bad_cast);
}

TEST(FieldValueStateTest, OrderingIsSignedOverStoredContents) {
    EXPECT_TRUE(Long(-3, false, false).IsLess(Long(5, false, false)));
    EXPECT_FALSE(Long(5, false, false).IsLess(Long(-3, false, false)));
    EXPECT_FALSE(Long(5, false, false).IsLess(Long(5, false, false)));
    // States are not looked at.
    EXPECT_TRUE(WithContent(1, kNull).IsLess(Long(2, false, false)));
}

TEST(FieldValueStateTest, AssignTakesNullBitsKeepsOwnBitsAndContent) {
    Long target(9, true, false);
    // Null reaches a not-nullable target without an error: its own 0x2 joins the source's 0x1 to
    // give 0x3. The source's 1 is not taken, so the old 9 stays stored.
    target.Assign(WithContent(1, kNull));
    EXPECT_EQ(target.State(), 0x3EBC0003u);
    EXPECT_EQ(target.Content(), 9);

    // A present source clears the null bit and brings its content, but its read-only bit 0x4 stays
    // behind, so the target remains writable.
    target.Assign(Long(4, false, true));
    EXPECT_EQ(target.State(), 0x3EBC0002u);
    EXPECT_EQ(target.Value(), 4);

    Long readOnly(1, false, true);
    EXPECT_EQ(ThrownMessage<FieldNotWritableException>([&] { readOnly.Assign(target); }),
              L"Запрещена запись данных в поле!");
}

TEST(FieldValueStateTest, AssignFromAnotherInstanceFailsAfterTakingItsState) {
    Long target(field_state::Make(kNull, false, false));
    // The state is taken before the content is cast, so after the bad_cast the target, built null,
    // carries the source's present state.
    EXPECT_THROW(target.Assign(FieldValue<double>(1.5, false, false)), std::bad_cast);
    EXPECT_EQ(target.State(), 0x3EBC0000u);
}

TEST(FieldValueStateTest, DestroyedValueIsRefusedAsSourceAndFailsEveryPredicate) {
    // A raw buffer lets the test end the value's life itself; an ordinary local would be destroyed
    // a second time when the scope ends.
    alignas(Long) unsigned char storage[sizeof(Long)];
    Long* dead = new (storage) Long(3, false, false);
    dead->~Long();
    const FieldData& data = *std::launder(reinterpret_cast<FieldData*>(storage));
    // The destructor is expected to zero the word, as in the 0x00000000 row of the predicate
    // table. Without the alive mark, Assign refuses the value as a source.
    EXPECT_EQ(data.State(), 0u);
    EXPECT_FALSE(data.IsAlive());
    EXPECT_FALSE(data.IsWritable());
    Long target(1, false, false);
    EXPECT_EQ(ThrownMessage<FieldDataInvalidException>([&] { target.Assign(data); }),
              L"Данные поля невалидны! Вероятно поле было уничтожено.");
}

TEST(FieldValueStateTest, StreamsWriteCountBytesAndReadsMarkPresent) {
    std::ostringstream out;
    EXPECT_EQ(Long(42, false, false).WriteTo(out), 2);
    EXPECT_EQ(out.str(), "42");

    Long narrow(field_state::Make(kNotSet, false, false));
    std::istringstream in("17 rest");
    narrow.ReadFrom(in);
    EXPECT_EQ(narrow.Value(), 17);

    Long wide(field_state::Make(kNull, false, false));
    std::wistringstream win(L"-8");
    wide.ReadFrom(win);
    EXPECT_EQ(wide.Value(), -8);

    Long readOnly(1, false, true);
    // Narrow and wide reading check in a different order. The narrow one parses first, so 23 is
    // consumed to the end of the stream before the refusal; the wide one refuses first and leaves
    // its stream at position 0.
    std::istringstream consumed("23");
    EXPECT_EQ(ThrownMessage([&] { readOnly.ReadFrom(consumed); }),
              L"Запрещена запись данных в поле!");
    EXPECT_EQ(readOnly.Value(), 1);
    EXPECT_TRUE(consumed.eof());
    std::wistringstream untouched(L"23");
    EXPECT_THROW(readOnly.ReadFrom(untouched), FieldNotWritableException);
    EXPECT_EQ(untouched.tellg(), 0);
}

TEST(FieldValueStateTest, CopyKeepsStateAndContent) {
    // Null, not nullable and read-only at once, with 12 stored underneath. A copy takes the whole
    // word and the hidden content, unlike Assign, which keeps the target's own flags.
    const Long original = WithContent(12, kNull, true, true);
    const Long copy(original);
    EXPECT_EQ(copy.State(), original.State());
    EXPECT_EQ(copy.Content(), 12);
}

}  // namespace
}  // namespace ovra
