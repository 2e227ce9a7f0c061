/*
 * Pins down how FldFormat answers yes-or-no questions about a field type: whether a number fits,
 * whether a text parses, which kind tests apply and which other types are compatible. Each test
 * walks a table, builds a fresh FldFormat for the type at hand and compares its answer with the
 * expected one. Holds ties the number table to the CanHold overloads by casting a double to the
 * wanted argument type. A default-constructed format is expected to throw rather than answer
 * false.
 */
#include <gtest/gtest.h>

#include <limits>

#include "base/fields/field_exceptions.h"
#include "base/records/fld_format.h"

namespace ovra {
namespace {

enum class Kind { Int8, Int16, Int32, Int64, Float, Double };

// The cast picks the CanHold overload, so one table of doubles can exercise them all. It also
// drops the fraction before an integer overload sees it: -100.5 reaches the Int8 one as -100. A
// row's value must fit its kind, because converting an out-of-range double or a NaN to an integer
// is undefined; the Int64 rows need a 64-bit long.
bool Holds(const IFldFormat& format, Kind kind, double value) {
    switch (kind) {
        case Kind::Int8:
            return format.CanHold(static_cast<signed char>(value));
        case Kind::Int16:
            return format.CanHold(static_cast<short>(value));
        case Kind::Int32:
            return format.CanHold(static_cast<int>(value));
        case Kind::Int64:
            return format.CanHold(static_cast<long>(value));
        case Kind::Float:
            return format.CanHold(static_cast<float>(value));
        case Kind::Double:
            return format.CanHold(value);
    }
    return false;
}

TEST(FldFormatChecksTest, CanHoldByArgumentKind) {
    struct Case {
        FieldType type;
        Kind kind;
        double value;
        bool expected;
    };
    // In the ftINT8 rows an integer argument may equal the upper limit but a floating one may not:
    // 127 as Int16 fits, 127.0 as Double does not, 126.9 does. ftFLOAT takes the integer 16777215
    // (2^24 - 1) and refuses 2^24.
    const Case cases[] = {
        {ftINT8, Kind::Int16, 127, true},
        {ftINT8, Kind::Int16, 128, false},
        {ftINT8, Kind::Double, 127.0, false},
        {ftINT8, Kind::Double, 126.9, true},
        {ftINT8, Kind::Double, -127.9, true},
        {ftINT8, Kind::Double, -128.5, false},
        {ftINT16, Kind::Int32, 32767, true},
        {ftINT16, Kind::Float, 32766.5, true},
        {ftINT32, Kind::Int64, 2147483648.0, false},
        {ftFLOAT, Kind::Int32, 16777215, true},
        {ftFLOAT, Kind::Int32, 16777216, false},
        {ftFLOAT, Kind::Double, 3.4028234663852886e+38, true},
        {ftFLOAT, Kind::Double, 3.5e+38, false},
        {ftFLOAT, Kind::Float, 3.0e+38, true},
        {ftDOUBLE, Kind::Int64, 9007199254740990.0, true},
        {ftDOUBLE, Kind::Int64, 9007199254740992.0, false},
        {ftENUM, Kind::Float, -1.0, false},
        {ftENUM, Kind::Float, 0.0, true},
        {ftENUM, Kind::Int8, -1, false},
        {ftENUM, Kind::Int64, 4294967296.0, false},
        {ftINT64, Kind::Double, 1e19, false},
        {ftINT64, Kind::Double, std::numeric_limits<double>::quiet_NaN(), false},
        {ftLINK, Kind::Double, -5.5, true},
        {ftLINK, Kind::Int64, -5, true},
        {ftDATE, Kind::Int8, 1, false},
        {ftFLAGS, Kind::Double, 1, false},
        {ftMONEY, Kind::Double, 1e300, true},
    };
    for (const Case& c : cases) {
        FldFormat format(L"Поле", c.type, 0);
        // Kind is a scoped enum with no implicit conversion to int, hence the cast to print it.
        EXPECT_EQ(Holds(format, c.kind, c.value), c.expected)
            << "type " << c.type << " kind " << static_cast<int>(c.kind) << " value " << c.value;
    }
    FldFormat text(L"Поле", ftSTRING, 0);
    for (Kind kind : {Kind::Int8, Kind::Int16, Kind::Int32, Kind::Int64, Kind::Float, Kind::Double})
        EXPECT_TRUE(Holds(text, kind, -100.5));
    // The exact integer limit of doubles, as a 64-bit argument.
    FldFormat real(L"Поле", ftDOUBLE, 0);
    // 2^53 - 1 is already refused and 2^53 - 2 is the value that still fits, so the bound is
    // exclusive here too.
    EXPECT_FALSE(real.CanHold(9007199254740991L));
    EXPECT_TRUE(real.CanHold(9007199254740990L));
}

TEST(FldFormatChecksTest, CanParseAnswersWhetherTheTextFits) {
    struct Case {
        FieldType type;
        const wchar_t* text;
        bool expected;
    };
    // "12x" shows that a numeric prefix is not enough: trailing characters make the text unfit.
    const Case cases[] = {
        {ftINT64, L"abc", false},      {ftINT64, L"42", true},    {ftINT8, L"12x", false},
        {ftDATE, L"2024-03-05", true}, {ftDATE, L"вчера", false}, {ftSTRING, L"что угодно", true},
    };
    for (const Case& c : cases) {
        FldFormat format(L"Поле", c.type, 0);
        EXPECT_EQ(format.CanParse(c.text), c.expected) << c.type;
        // The pointer and std::wstring overloads must agree on the same text.
        EXPECT_EQ(format.CanParse(std::wstring(c.text)), c.expected) << c.type;
    }
    FldFormat number(L"Поле", ftINT64, 0);
    // The explicit length 6 keeps the NUL and "abc" inside the string; without it the constructor
    // would stop after "42". The answer is still true, so what follows the NUL does not count
    // against the number.
    EXPECT_TRUE(number.CanParse(std::wstring(L"42\0abc", 6)));
    EXPECT_THROW(FldFormat().CanParse(L"1"), InterfaceNotInitializedException);
}

TEST(FldFormatChecksTest, KindTestsAnswerForTheirTypesOnly) {
    using Test = bool (IFldFormat::*)() const;
    struct Case {
        Test test;
        // The complete list of types the test accepts; a type left out is expected to give false.
        std::vector<FieldType> types;
    };
    // Rows may overlap: ftDATE_TIME belongs to HasDate, HasTime and IsDateOrTime. The names do not
    // always follow the type names either: IsBlob goes with ftBINARY, while ftBLOB answers to
    // IsFile.
    const Case cases[] = {
        {&IFldFormat::IsEnum, {ftENUM}},
        {&IFldFormat::IsFlags, {ftFLAGS}},
        {&IFldFormat::IsFlagsMask, {ftFLAGS_MASK}},
        {&IFldFormat::HasDate, {ftDATE, ftDATE_TIME}},
        {&IFldFormat::HasTime, {ftTIME, ftDATE_TIME, ftTIME_INTERVAL}},
        {&IFldFormat::IsDateOrTime, {ftDATE, ftTIME, ftDATE_TIME}},
        {&IFldFormat::IsTimeOrInterval, {ftTIME, ftTIME_INTERVAL}},
        {&IFldFormat::IsMoney, {ftMONEY}},
        {&IFldFormat::IsUuid, {ftUUID}},
        {&IFldFormat::IsLink, {ftLINK}},
        {&IFldFormat::IsBinary, {ftBINARY}},
        {&IFldFormat::IsBlob, {ftBINARY}},
        {&IFldFormat::IsFile, {ftBLOB}},
        {&IFldFormat::IsIdentifier, {ftOBJECT_ID}},
        {&IFldFormat::IsRecord, {ftRECORD}},
        {&IFldFormat::IsRecordSet, {ftRECORD_SET}},
        {&IFldFormat::IsBoolArray, {ftBOOL_ARRAY}},
        {&IFldFormat::IsUuidArray, {ftUUID_ARRAY}},
        {&IFldFormat::IsInt16Array, {ftINT16_ARRAY}},
        {&IFldFormat::IsInt32Array, {ftINT32_ARRAY}},
        {&IFldFormat::IsInt64Array, {ftINT64_ARRAY}},
        {&IFldFormat::IsFloatArray, {ftFLOAT_ARRAY}},
        {&IFldFormat::IsDoubleArray, {ftDOUBLE_ARRAY}},
        {&IFldFormat::IsTextArray, {ftSTRING_ARRAY}},
        {&IFldFormat::IsMoneyArray, {ftMONEY_ARRAY}},
        {&IFldFormat::IsDateArray, {ftDATE_ARRAY}},
        {&IFldFormat::IsTimeArray, {ftTIME_ARRAY}},
        {&IFldFormat::IsDateTimeArray, {ftDATE_TIME_ARRAY}},
        {&IFldFormat::IsTimeIntervalArray, {ftTIME_INTERVAL_ARRAY}},
        {&IFldFormat::IsSimpleType,
         {ftBOOL, ftINT8, ftINT16, ftINT32, ftINT64, ftFLOAT, ftDOUBLE, ftSTRING, ftENUM}},
    };
    // Runs every type number below kFieldTypeCount against every row, so a newly added type is
    // checked for false answers until it is listed.
    for (int t = 0; t < kFieldTypeCount; ++t) {
        FldFormat format(L"Поле", FieldType(t), 0);
        for (const Case& c : cases) {
            const bool listed = std::find(c.types.begin(), c.types.end(), t) != c.types.end();
            EXPECT_EQ((format.*c.test)(), listed) << "type " << t;
        }
    }
    EXPECT_THROW(FldFormat().IsEnum(), InterfaceNotInitializedException);
}

TEST(FldFormatChecksTest, CompatibilityIsOneWay) {
    struct Case {
        FieldType type;
        FieldType other;
        bool expected;
    };
    // The format of the first type is asked about the second, and swapping them can change the
    // answer: ftINT64_ARRAY accepts ftINT16_ARRAY, but not the reverse.
    const Case cases[] = {
        {ftINT64_ARRAY, ftINT16_ARRAY, true},
        {ftINT16_ARRAY, ftINT64_ARRAY, false},
        {ftINT32_ARRAY, ftINT16_ARRAY, true},
        {ftINT32_ARRAY, ftINT64_ARRAY, false},
        {ftSTRING, ftFLAGS, false},
        {ftFLAGS, ftSTRING, true},
        {ftRECORD, ftSTRING, true},
        {ftRECORD, ftPOINTER, true},
        {ftINT8, ftLINK, true},
        {ftINT8, ftSTRING, false},
        {ftOBJECT_ID, ftSTRING, true},
        {ftOBJECT_ID, ftDATE, false},
        {ftTIME_INTERVAL, ftDATE, true},
        {ftBLOB, ftINT64, true},
        {ftBLOB, ftBOOL, false},
        {ftBOOL_ARRAY, ftFLAGS, true},
        {ftNAVIGATION_RESULT, ftINT64, false},
        {ftPOINTER, ftPOINTER, true},
        {ftUUID, ftSTRING, false},
    };
    for (const Case& c : cases) {
        FldFormat format(L"Поле", c.type, 0);
        EXPECT_EQ(format.IsCompatibleWith(c.other), c.expected) << c.type << " " << c.other;
    }
}

}  // namespace
}  // namespace ovra
