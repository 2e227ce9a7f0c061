/*
 * Checks what raising a family class leaves behind: an error catchable as that class, with code
 * -1, the message and the internal-error user text, and a record in the error log. The raises run
 * in lambdas handed to helpers that answer the log or the thrown message, so each test can compare
 * the result after the error has ended. The two exported classes are built directly, as they stand
 * outside the family.
 */
#include "base/fields/field_exceptions.h"

#include <gtest/gtest.h>

#include <string>

#include "base/fields/fields_test_support.h"
#include "base/text/trace.h"

namespace ovra {
namespace {

using fields_test::LogLinesOf;

const std::wstring kUserMessage = L"An internal server error occurred.\nPlease try again later.";

// Raises E through its message form and checks what every raise of the family carries.
template <class E>
void ExpectFamilyRaise(const char* name) {
    SCOPED_TRACE(name);
    // The checks on the error sit in the handler, so without this flag a raise that threw nothing
    // would skip them unnoticed.
    bool caught = false;
    const std::string log = LogLinesOf([&] {
        try {
            detail::ThrowError<E>(L"сообщение");
        } catch (const E& e) {
            caught = true;
            // Binding to the base compiles only while E derives from FieldLogicException.
            const FieldLogicException& family = e;
            EXPECT_EQ(family.ErrorCode(), -1);
            EXPECT_TRUE(family.HasErrorCode());
            EXPECT_EQ(family.ErrorMessage(), L"сообщение");
            EXPECT_EQ(family.ErrorUserMessage(), kUserMessage);
            EXPECT_TRUE(family.ErrorUserHint().empty());
            // The family shares the signature of Exception, so only the catch above tells E apart
            // from its siblings.
            EXPECT_EQ(family.ClassSignature(), Exception::StaticClassSignature());
        }
    });
    EXPECT_TRUE(caught);
    // The whole log is compared, so a second record for one raise would fail too.
    EXPECT_EQ(log, "ERROR\tсообщение\n");
}

TEST(FieldExceptionsTest, EveryFamilyClassIsRaisedLoggedWithCodeAndInternalUserMessage) {
    ExpectFamilyRaise<InterfaceNotInitializedException>("InterfaceNotInitialized");
    ExpectFamilyRaise<InterfaceNoncopiableException>("InterfaceNoncopiable");
    ExpectFamilyRaise<FieldTypeMismatchException>("FieldTypeMismatch");
    ExpectFamilyRaise<FieldNotNullableException>("FieldNotNullable");
    ExpectFamilyRaise<FieldReadNullException>("FieldReadNull");
    ExpectFamilyRaise<InvalidFieldTypeException>("InvalidFieldType");
    ExpectFamilyRaise<UnexpectedNullArgumentException>("UnexpectedNullArgument");
    ExpectFamilyRaise<InvalidCastFieldException>("InvalidCastField");
    ExpectFamilyRaise<FieldUndefinedException>("FieldUndefined");
    ExpectFamilyRaise<FieldNotWritableException>("FieldNotWritable");
    ExpectFamilyRaise<FieldDataInvalidException>("FieldDataInvalid");
    ExpectFamilyRaise<FieldFormatInvalidTypeException>("FieldFormatInvalidType");
    ExpectFamilyRaise<RecordMustOwnFormatException>("RecordMustOwnFormat");
    ExpectFamilyRaise<FieldNameNotFoundException>("FieldNameNotFound");
    ExpectFamilyRaise<ValueIsOutOfRangeException>("ValueIsOutOfRange");
}

TEST(FieldExceptionsTest, PatternFormsFillPlaceholdersWithTextsTypeNamesAndNumbers) {
    const std::wstring name = L"поле без имени";
    // Three arguments, so this call takes the general pattern template.
    EXPECT_EQ(fields_test::ThrownMessage<FieldTypeMismatchException>([&] {
                  detail::ThrowError<FieldTypeMismatchException>(
                      L"Ошибка! Поле \"%1%\" имеет тип %2% отличный от %3%! Вы пытаетесь "
                      L"работать с неправильным типом поля!",
                      name, L"строка", L"дата");
              }),
              L"Ошибка! Поле \"поле без имени\" имеет тип строка отличный от дата! Вы пытаетесь "
              L"работать с неправильным типом поля!");
    // Two texts: the shape that ovra::Exception's own raising function also has.
    EXPECT_EQ(fields_test::ThrownMessage<FieldNotNullableException>([&] {
                  // The placeholders are reversed to show that the number picks the argument: %2%
                  // gives b and %1% gives a, hence "b-a".
                  detail::ThrowError<FieldNotNullableException>(L"%2%-%1%", std::wstring(L"a"),
                                                                std::wstring(L"b"));
              }),
              L"b-a");
    // Two arguments again, but numbers and not strings, so IsTwoTexts is false and the general
    // template serves the call.
    EXPECT_EQ(fields_test::ThrownMessage<ValueIsOutOfRangeException>([&] {
                  detail::ThrowError<ValueIsOutOfRangeException>(
                      L"Индекс %1% выходит за пределы количества полей записи: %2%", uint64_t{7},
                      uint64_t{3});
              }),
              L"Индекс 7 выходит за пределы количества полей записи: 3");
}

void DescribeAction(WStringBuilder& builder, void*) { builder << L"добавление поля"; }

TEST(FieldExceptionsTest, TracedFormCarriesAndLogsTheMessageWrappedInTheActionTrace) {
    // The agent stays in scope for both the direct build below and the raise, so the two texts are
    // made under the same action.
    detail::InfoStackAgent agent(&DescribeAction, nullptr);
    const std::wstring expected = trace_utils::BuildTraceErrorMessage(
        L"Запись должна иметь собственный формат для добавления записей!");
    // Without this the later comparison could pass with a text that never mentions the action.
    ASSERT_NE(expected.find(L"добавление поля"), std::wstring::npos);
    std::wstring message;
    const std::string log = LogLinesOf([&] {
        message = fields_test::ThrownMessage<RecordMustOwnFormatException>([] {
            detail::ThrowTracedFieldError<RecordMustOwnFormatException>(
                L"Запись должна иметь собственный формат для добавления записей!");
        });
    });
    EXPECT_EQ(message, expected);
    EXPECT_NE(log.find("добавление поля"), std::string::npos);
    // rfind from position 0 finds only a match at the very start, so this tests the prefix.
    EXPECT_EQ(log.rfind("ERROR\t", 0), 0u);
}

TEST(FieldExceptionsTest, BlobAndDbiErrorsHaveTheirOwnSignatureAndKeepTheGivenCode) {
    const auto base = Exception::StaticClassSignature();
    // The expected signature is the base entry followed by the class's own type, unlike the
    // family, which adds none.
    const std::vector<TypeIndex> blob{base[0], typeid(BlobException)};
    const std::vector<TypeIndex> dbi{base[0], typeid(DBIException)};
    EXPECT_EQ(BlobException(L"m").ClassSignature(), blob);
    EXPECT_EQ(BlobException::StaticClassSignature(), blob);
    EXPECT_EQ(DBIException(L"m").ClassSignature(), dbi);

    struct Case {
        // Held by value as the base, so the derived part is sliced off and the code must live in
        // Exception itself.
        Exception error;
        int code;
    };
    const Case cases[] = {
        {BlobException(L"m"), -1},
        {DBIException(L"m", L"u"), -1},
        {BlobException(0, L"m"), 0},
        {DBIException(5, L"m", L"u", L"h"), 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.ErrorCode(), c.code);
        // Code 0 counts as no code, while the default -1 counts as one.
        EXPECT_EQ(c.error.HasErrorCode(), c.code != 0);
    }
}

}  // namespace
}  // namespace ovra
