/*
 * Builds call and status records by hand, passes them to GenerateAsyncException and checks the
 * error that comes out. Call and Status make the records, and Thrown turns the expected exception
 * into a value the tests can inspect. The cases cover defaults, optional fields with class data,
 * an unregistered class id, and input that fails before the described error can be built.
 */
#include "rpc/async_exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "base/fields/field_exceptions.h"
#include "base/values/uuid.h"
#include "rpc/data_errors.h"
#include "rpc/rpc_errors.h"

namespace ovra::rpc {
namespace {

Record Call(const wchar_t* service) {
    Record call;
    call.AddString(L"Сервис", service);
    return call;
}

// A status record with the required fields; `extra` adds optional ones.
Record Status(const boost::uuids::uuid& id, const wchar_t* data,
              const std::function<void(Record&)>& extra = {}) {
    Record status;
    status.AddString(L"ДопИнфо", data);
    // Optional fields go in before the id and the messages; the code under test looks fields up by
    // name, so their position does not matter.
    if (extra) extra(status);
    status.AddUuid(L"Ид", id);
    status.AddString(L"Ошибка", L"сбой");
    status.AddString(L"Сообщение", L"для пользователя");
    return status;
}

template <class Caught>
Caught Thrown(const Record& call, const Record& status) {
    // The caught error is returned by copy, so its fields can be checked after the handler ends.
    // An exception of another type passes through and fails the test.
    try {
        GenerateAsyncException(call, status);
    } catch (const Caught& e) {
        return e;
    }
    ADD_FAILURE() << "the expected class was not thrown";
    // ADD_FAILURE records the failure but does not leave the function, and there is no error to
    // return here.
    throw std::logic_error("unreachable");
}

TEST(GenerateAsyncExceptionTest, OptionalFieldsMissingGiveCodeMinusOneErrorAndNoHint) {
    const auto error =
        Thrown<InvalidParams>(Call(L"https://svc/x"), Status(InvalidParams::StaticId(), L"{}"));
    EXPECT_EQ(typeid(error), typeid(InvalidParams));
    EXPECT_EQ(error.ErrorMessage(), L"сбой");
    EXPECT_EQ(error.ErrorUserMessage(), L"для пользователя");
    EXPECT_EQ(error.ErrorCode(), -1);
    EXPECT_EQ(error.GetExceptionType(), Exception::Error);
    EXPECT_EQ(error.ErrorUserHint(), L"");
    const auto* url = error.GetErrorInfo<AuxillaryLogData>();
    ASSERT_NE(url, nullptr);
    // The url is kept as log data attached to the error, behind a fixed prefix whose leading space
    // is part of the expected text.
    EXPECT_EQ(url->value(), L" при запросе url https://svc/x");
}

TEST(GenerateAsyncExceptionTest, OptionalFieldsAndClassDataAreUsed) {
    // CodeLength is a JSON number here, while ValidationException itself writes it as text.
    const Record status = Status(ValidationException::StaticId(),
                                 L"{\"Email\":\"e@x\",\"CodeLength\":6}", [](Record& r) {
                                     r.AddInt32(L"ErrorCode", 7);
                                     r.AddString(L"Type", L"warning");
                                     r.AddString(L"UserHint", L"подсказка");
                                 });
    const auto error = Thrown<ValidationException>(Call(L"u"), status);
    EXPECT_EQ(error.ErrorCode(), 7);
    EXPECT_EQ(error.GetExceptionType(), Exception::Warning);
    EXPECT_EQ(error.ErrorUserHint(), L"подсказка");
    EXPECT_EQ(error.Email(), L"e@x");
    EXPECT_EQ(error.CodeLength(), 6);
}

TEST(GenerateAsyncExceptionTest, UnknownClassGivesAbstractErrorKeepingTheId) {
    // A freshly generated random id matches no registered class.
    const boost::uuids::uuid unknown = GenerateUUIDRandomDevice();
    const auto error = Thrown<AbstractError>(Call(L"u"), Status(unknown, L"{}"));
    EXPECT_EQ(typeid(error), typeid(AbstractError));
    EXPECT_EQ(error.OriginalId(), unknown);
    EXPECT_EQ(error.ErrorMessage(), L"сбой");
}

TEST(GenerateAsyncExceptionTest, MalformedDataOrMissingRequiredFieldsFail) {
    EXPECT_THROW(GenerateAsyncException(Call(L"u"), Status(InvalidParams::StaticId(), L"{x")),
                 ParseError);
    // The data is valid JSON, so parsing succeeds and the failure comes from the removed field.
    Record noMessage = Status(InvalidParams::StaticId(), L"{}");
    noMessage.Remove(StringView(L"Ошибка"));
    EXPECT_THROW(GenerateAsyncException(Call(L"u"), noMessage), FieldNameNotFoundException);
    // The status is complete here; only the call record lacks its field.
    Record noService;
    EXPECT_THROW(GenerateAsyncException(noService, Status(InvalidParams::StaticId(), L"{}")),
                 FieldNameNotFoundException);
}

}  // namespace
}  // namespace ovra::rpc
