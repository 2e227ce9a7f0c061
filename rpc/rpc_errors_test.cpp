/*
 * Fixes the outward behaviour of the error classes: ids, protocol codes, texts, kind, type
 * signatures and the JSON written for their data. A table with one row per serialisable class
 * drives the checks they share, each on an object made with the same two texts. The other tests
 * cover what the table cannot: constructors with codes, state that changes after construction, and
 * classes that write data of their own. Expected ids and codes are literals, so an accidental
 * change in the classes fails here instead of changing both sides.
 */
#include "rpc/rpc_errors.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

#include "base/values/uuid.h"
#include "rpc/data_errors.h"
#include "rpc/test_support.h"

namespace ovra::rpc {
namespace {

// One expected result per class. The row holds a factory because the classes have different types
// but are checked through their common base. An httpCode of 0 with an empty statusLine means that
// the class keeps the base's HttpCode().
struct ClassRow {
    const char* name;
    std::function<std::unique_ptr<BaseSerializableException>()> make;
    const wchar_t* id;
    int jsonCode;
    int httpCode;
    const wchar_t* statusLine;
    int soapCode;
    Exception::ExceptionType type;
};

// Works for any class derived from BaseSerializableException that can be built from two texts. The
// values "m" and "u" are the ones the loop below expects back, so they have to change together.
template <class E>
std::function<std::unique_ptr<BaseSerializableException>()> Make() {
    return [] { return std::make_unique<E>(L"m", L"u"); };
}

// The rows follow the index order of detail::ErrorClassId, from 0 to 24. The four classes from
// data_errors.h fill positions 11 and 17 to 19. A new class needs a row here to be covered.
// InvalidRequest and MethodNotAllowed share JSON code -32600 and differ in their HTTP status, 400
// against 405.
const ClassRow kClasses[] = {
    {"ParseError", Make<ParseError>(), L"{F4101A18-9EA7-447D-9F98-9A951643F9F0}", -32700, 0, L"", 0,
     Exception::Error},
    {"InvalidRequest", Make<InvalidRequest>(), L"{C403E3A2-9842-40A4-B56F-9131A369CA5D}", -32600,
     400, L"400 Bad Request", 0, Exception::Error},
    {"MethodNotFound", Make<MethodNotFound>(), L"{1B4DBB13-CE61-483F-B1DD-03558672D15A}", -32601,
     404, L"404 Not Found", 0, Exception::Error},
    {"MethodNotAllowed", Make<MethodNotAllowed>(), L"{A37ECF41-646F-47A9-85A0-7143801CC5D9}",
     -32600, 405, L"405 Method Not Allowed", 0, Exception::Error},
    {"InvalidParams", Make<InvalidParams>(), L"{7B466566-1365-42C2-8B23-AFB84D8D241E}", -32602, 0,
     L"", 0, Exception::Error},
    {"ServerError", Make<ServerError>(), L"{5F627832-0AC4-4B3D-A8E7-5DB13F1723D9}", -32000, 0, L"",
     0, Exception::Error},
    {"AbstractError", Make<AbstractError>(), L"{AFD28339-DC44-4AD9-96DC-55A9789C743A}", -32000, 0,
     L"", 1, Exception::Error},
    {"AbstractWarning", Make<AbstractWarning>(), L"{9E68BB72-E0C5-43E5-8129-EED00E034078}", -32000,
     0, L"", 1, Exception::Warning},
    {"ResourceForbidden", Make<ResourceForbidden>(), L"{615CADD3-433A-4E2C-BCCB-5C8BC76BD819}",
     -32000, 403, L"403 Forbidden", 0, Exception::Error},
    {"ResourceLocked", Make<ResourceLocked>(), L"{72c84e89-3be0-438d-95e8-a2b8bec02853}", -32000,
     423, L"423 Locked", 0, Exception::Error},
    {"UserUnauthorized", Make<UserUnauthorized>(), L"{B2A3B470-B653-11E2-B7C8-5404A6D27A6D}",
     -32000, 401, L"401 Unauthorized", 0, Exception::Error},
    {"UserControlSerializableException", Make<UserControlSerializableException>(),
     L"{ec4c021b-e4f2-4927-b095-936dac383073}", -32000, 0, L"", 0, Exception::Error},
    {"SchemeNotFound", Make<SchemeNotFound>(), L"{66b25136-347b-40d0-bb01-5482b5f45da1}", -32000, 0,
     L"", 0, Exception::Error},
    {"MayBeIsItBot", Make<MayBeIsItBot>(), L"{d2cff47d-7819-45c6-9da4-74acdde4c90b}", -32000, 429,
     L"429 Too Many Requests", 0, Exception::Error},
    {"WSSError", Make<WSSError>(), L"{6014C69A-60DC-480B-92F9-70C75C5B6747}", -32000, 0, L"", 0,
     Exception::Error},
    {"RedirectException", Make<RedirectException>(), L"{b7b009bf-cd9e-4846-9e12-9978b93c5f06}",
     -32000, 302, L"302 Redirect", 0, Exception::Error},
    {"AsyncFatalError", Make<AsyncFatalError>(), L"{DFC46F7A-7613-4F40-B3BA-8B3BD30036EB}", -32000,
     0, L"", 0, Exception::Error},
    {"ValidationException", Make<ValidationException>(), L"{9E9917F6-AAF3-4AD5-939D-9293A9D660EC}",
     -32000, 200, L"200 Validation required", 0, Exception::Error},
    {"StatusValidationException", Make<StatusValidationException>(),
     L"{9766f0cd-1b36-4fe5-b3a3-75a20ba121a7}", -32000, 0, L"", 0, Exception::Error},
    {"NotComplexityPassword", Make<NotComplexityPassword>(),
     L"{DE1B4379-FB0D-4C08-B810-D40FEF60D345}", -32000, 200, L"200 Not complexity password", 0,
     Exception::Error},
    {"NotModified", Make<NotModified>(), L"{6A619755-90B4-4403-83FF-8FBEA08F5ADA}", -32000, 304,
     L"304 Not Modified", 0, Exception::Warning},
    {"OverLimitExtCalls", Make<OverLimitExtCalls>(), L"{644444ED-390E-49D4-817F-2B6DCA6DF54C}",
     -32000, 0, L"", 0, Exception::Error},
    {"TryAgainException", Make<TryAgainException>(), L"{66102A47-CC74-4248-A6DA-0EB97E019D3B}",
     -32000, 0, L"", 1, Exception::Warning},
    {"ServiceInChainUnavailable", Make<ServiceInChainUnavailable>(),
     L"{BA9EED08-16FB-43AB-8F8B-6E5B39900009}", -32000, 0, L"", 0, Exception::Error},
    {"ProxyAuthorizationException", Make<ProxyAuthorizationException>(),
     L"{b78bf448-616d-452d-aa66-487ded0ceed8}", -32000, 0, L"", 0, Exception::Error},
};

TEST(RpcErrorClassesTest, EveryClassHasItsIdCodesStatusLineAndKind) {
    // Collects the ids to find duplicates. Two classes with the same id could each match their own
    // row, but the set would then be smaller than the table.
    std::set<boost::uuids::uuid> ids;
    for (const ClassRow& row : kClasses) {
        // Adds the class name to a failure, which would otherwise point to the same line for every
        // row.
        SCOPED_TRACE(row.name);
        const auto error = row.make();
        // Compares parsed ids, so the mixed letter case of the literals does not matter.
        EXPECT_EQ(error->Id(), UUIDFromString(row.id));
        EXPECT_EQ(error->JsonCode(), row.jsonCode);
        EXPECT_EQ(error->HttpCode().first, row.httpCode);
        EXPECT_EQ(error->HttpCode().second.to_string(), row.statusLine);
        EXPECT_EQ(error->SoapCode(), row.soapCode);
        EXPECT_EQ(error->GetExceptionType(), row.type);
        // The two-text form passes no code, so -1 is expected even for
        // ProxyAuthorizationException, whose other forms set 407.
        EXPECT_EQ(error->ErrorCode(), -1);
        EXPECT_EQ(error->ErrorMessage(), L"m");
        EXPECT_EQ(error->ErrorUserMessage(), L"u");
        EXPECT_TRUE(error->CauseChain().empty());
        ids.insert(error->Id());
    }
    EXPECT_EQ(ids.size(), std::size(kClasses));
    // The static and the virtual way to the id must agree, here also for objects made by
    // constructors the table does not use.
    EXPECT_EQ(ParseError::StaticId(), ParseError(L"x").Id());
    EXPECT_EQ(NotModified::StaticId(), NotModified().Id());
}

TEST(RpcErrorClassesTest, AbstractErrorJsonCodeFollowsSmallCodes) {
    // Covers both sides of each limit: 1 and 99 are still subtracted, 0 and 100 are not. -1 is the
    // value of an error without a code.
    const std::pair<int, int> cases[] = {{1, -32001},   {5, -32005}, {99, -32099},
                                         {100, -32000}, {0, -32000}, {-1, -32000}};
    // The streamed code tells which pair failed.
    for (const auto& [code, json] : cases)
        EXPECT_EQ(AbstractError(code, L"m").JsonCode(), json) << code;
    // Without SetOriginalId() the error reports its own class id as the original.
    EXPECT_EQ(AbstractError(L"m").OriginalId(), AbstractError::StaticId());
}

TEST(RpcErrorClassesTest, ConstructorsKeepOrIgnoreTheirCodeAsDeclared) {
    // The 5 is accepted and dropped by these two classes, while OverLimitExtCalls and the
    // inherited MethodNotFound constructor below keep their number.
    EXPECT_EQ(ResourceForbidden(5, L"m", L"u").ErrorCode(), -1);
    EXPECT_EQ(RedirectException(5, L"m", L"u").ErrorCode(), -1);
    EXPECT_EQ(OverLimitExtCalls(5, L"m", L"u").ErrorCode(), 5);
    EXPECT_EQ(MethodNotFound(7, L"m").ErrorCode(), 7);
    EXPECT_EQ(MethodNotAllowed(L"m").ErrorUserMessage(), L"Method Not Allowed");
    EXPECT_EQ(MethodNotAllowed().ErrorMessage(), L"Method Not Allowed");
    EXPECT_EQ(InvalidRequest().ErrorMessage(), L"Некорректный запрос");
    EXPECT_EQ(InvalidParams().ErrorMessage(), L"Неверные параметры");
    EXPECT_EQ(NotModified().ErrorMessage(), L"Not Modified");
    EXPECT_EQ(NotComplexityPassword(3L).ErrorMessage(), L"Пароль должен быть безопасным!");

    // The expected user message is the Russian template with "m" filled in, so this check holds
    // only while the translation lookup returns that text unchanged.
    const ProxyAuthorizationException proxy(L"m");
    EXPECT_EQ(proxy.ErrorCode(), 407);
    EXPECT_EQ(proxy.ErrorUserMessage(), L"Ошибка авторизации прокси сервера: m");
    EXPECT_EQ(ProxyAuthorizationException(L"m", L"u").ErrorCode(), -1);
    // The 1 is replaced by 407.
    EXPECT_EQ(ProxyAuthorizationException(1, L"m", L"u").ErrorCode(), 407);

    // The int converts to the optional offset. The comparison with 12ul is true only if the offset
    // is both present and equal.
    const ParseError parse(L"bad", 12);
    EXPECT_EQ(parse.GetErrorOffset(), 12ul);
    // An unknown offset is an empty optional, which stays distinct from offset 0.
    EXPECT_FALSE(ParseError(L"bad").GetErrorOffset());

    // The signature is that of Exception alone: neither RpcException nor this class adds an entry.
    const RequestedRangeNotSatisfiable range(1000);
    EXPECT_EQ(range.Size(), 1000ul);
    EXPECT_EQ(range.ErrorMessage(), L"Requested Range Not Satisfiable");
    EXPECT_EQ(range.ClassSignature(), Exception::StaticClassSignature());

    // The code passes through the warning base unchanged, and the kind is Warning although the
    // caller never names it.
    const TryAgainException warning(7, L"m", L"u");
    EXPECT_EQ(warning.ErrorCode(), 7);
    EXPECT_EQ(warning.GetExceptionType(), Exception::Warning);
}

TEST(RpcErrorClassesTest, RedirectBecomesPermanentOnlyWhenSetSo) {
    RedirectException redirect(L"m");
    // The first call swaps with a location that is still empty. The second one shows the exchange
    // with a real old value.
    std::wstring location = L"http://a/";
    redirect.SetLocation(std::move(location), false);
    EXPECT_EQ(redirect.HttpCode().first, 302);
    EXPECT_EQ(redirect.Location(), L"http://a/");
    std::wstring second = L"http://b/";
    // Reading the string after std::move is meaningful here because SetLocation() swaps instead of
    // moving, which gives the argument an exact value.
    redirect.SetLocation(std::move(second), true);
    EXPECT_EQ(second, L"http://a/");  // the argument keeps the old location
    // The flag changes the number and the status line together.
    EXPECT_EQ(redirect.HttpCode().first, 301);
    EXPECT_EQ(redirect.HttpCode().second.to_string(), L"301 Moved Permanently");
}

TEST(RpcErrorClassesTest, ClassSignatures) {
    // Builds the expected list from the root towards the derived class. Comparing vectors checks
    // the order as well as the content.
    auto base = Exception::StaticClassSignature();
    base.emplace_back(typeid(BaseSerializableException));
    // ServerError and NotModified do not override ClassSignature(), so they share the base's list
    // and can be told apart by id but not by signature.
    EXPECT_EQ(ServerError(L"m").ClassSignature(), base);
    EXPECT_EQ(NotModified().ClassSignature(), base);
    auto own = base;
    own.emplace_back(typeid(UserUnauthorized));
    EXPECT_EQ(UserUnauthorized(L"m").ClassSignature(), own);

    // The HTTP classes branch off from Exception itself, so BaseSerializableException must not
    // appear in their list, while the warning contains its error class as well.
    auto http = Exception::StaticClassSignature();
    http.emplace_back(typeid(GenericHttpError));
    http.emplace_back(typeid(GenericHttpWarning));
    const GenericHttpWarning warning(500, L"m", "body");
    EXPECT_EQ(warning.ClassSignature(), http);
    EXPECT_EQ(warning.GetExceptionType(), Exception::Warning);
    // Passing a body at construction makes the difference. The two-argument form reports none.
    EXPECT_TRUE(warning.HasReplyBody());
    EXPECT_FALSE(GenericHttpError(500, L"m").HasReplyBody());
}

TEST(RpcErrorClassesTest, CausesAndDefaultDataAreWrittenAsJson) {
    // Empty texts are written as empty strings and not as null or left out.
    const RpcException::Cause empty(L"", L"");
    EXPECT_EQ(test::WriteJson([&](IObjectWriter& w) { empty.Write(w); }),
              L"{\"method\":\"\",\"message\":\"\"}");
    // The explicit length 3 keeps the zero character inside the string. Cause::Write() goes
    // through c_str(), so the output ends before it and only "a" remains.
    const RpcException::Cause cause(std::wstring(L"a\0b", 3), L"текст");
    EXPECT_EQ(test::WriteJson([&](IObjectWriter& w) { cause.Write(w); }),
              L"{\"method\":\"a\",\"message\":\"текст\"}");
    // A class without data of its own writes null.
    EXPECT_EQ(test::WriteJson([](IObjectWriter& w) { ServerError(L"m").SerializeData(w); }),
              L"null");
}

TEST(RpcErrorClassesTest, DataClassesWriteTheirData) {
    // The data is a bare number, not an object with a member.
    EXPECT_EQ(test::WriteJson([](IObjectWriter& w) {
                  UserControlSerializableException(L"m", L"u", -7).SerializeData(w);
              }),
              L"-7");
    EXPECT_EQ(test::WriteJson([](IObjectWriter& w) {
                  NotComplexityPassword(L"m", L"u", 3, L"", 8).SerializeData(w);
              }),
              L"{\"Complexity\":3,\"MinPasswordLength\":8}");
    // The status 2 comes out as the string "2", unlike the numbers in the check before.
    EXPECT_EQ(test::WriteJson([](IObjectWriter& w) {
                  StatusValidationException(L"m", L"u", PushValidationStatus{2}).SerializeData(w);
              }),
              L"{\"Status\":\"2\"}");

    // The form with a selection text. The exact comparison also fixes the member order and shows
    // that flags are written as the strings "true" and "false". CodeLength is "4" although no
    // argument gives it, and without SetSid() there is no SessionID.
    const ValidationException select(L"t", L"sel", L"em", L"sms", L"a@b", L"+7", L"r", L"send",
                                     L"check", true, false, false, true);
    EXPECT_EQ(test::WriteJson([&](IObjectWriter& w) { select.SerializeData(w); }),
              L"{\"SelectMessage\":\"sel\",\"EmailValidationMessage\":\"em\","
              L"\"SmsValidationMessage\":\"sms\",\"Email\":\"a@b\",\"Phone\":\"+7\","
              L"\"ResourceID\":\"r\",\"Push\":\"false\",\"PushDevice\":\"\","
              L"\"MethodToSend\":\"send\",\"MethodToValidate\":\"check\","
              L"\"StoreOption\":\"true\",\"Call\":\"true\",\"CodeLength\":\"4\"}");
    // The shorter form writes its text as Message, and SelectMessage must be missing entirely.
    ValidationException message(L"t", L"msg", L"", L"", L"", L"", L"", false, true, L"dev", false);
    message.SetSid(L"s1");
    const std::wstring text = test::WriteJson([&](IObjectWriter& w) { message.SerializeData(w); });
    EXPECT_EQ(text.find(L"SelectMessage"), std::wstring::npos);
    EXPECT_NE(text.find(L"\"Message\":\"msg\""), std::wstring::npos);
    // The closing brace in the searched text checks that SessionID is the last member.
    EXPECT_NE(text.find(L"\"SessionID\":\"s1\"}"), std::wstring::npos);
    // The description holds flags as text. For this form Call has no entry at all, so a reader
    // must not expect "false"; at() would throw for a missing key.
    EXPECT_EQ(message.GetValidationDescription().at(L"Push"), L"true");
    EXPECT_EQ(message.GetValidationDescription().count(L"Call"), 0u);
}

}  // namespace
}  // namespace ovra::rpc
