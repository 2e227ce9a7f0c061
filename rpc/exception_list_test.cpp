/*
 * Checks that an error taken apart into class id, texts, JSON data, causes, url, type and code
 * comes back from the registry as the same class with the same parts. Most tests go through
 * Rebuild, which parses the data, calls GenerateException with fixed texts and hands back a copy
 * of what was caught. The others call the set-up helper directly, or register a generator of their
 * own under a random id. The registry is shared by the whole process, so a test that adds an entry
 * has to remove it again.
 */
#include "rpc/exception_list.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "base/values/uuid.h"
#include "rpc/data_errors.h"
#include "rpc/test_support.h"

namespace ovra::rpc {
namespace {

// Two entries with different texts, so that a lost or reordered cause makes the comparison fail.
const std::vector<RpcException::Cause> kCauses = {{L"Outer", L"first"}, {L"Inner", L"second"}};

// Rebuilds the error from its serialised parts and returns what the registry throws.
template <class Caught>
Caught Rebuild(const boost::uuids::uuid& id, const std::wstring& data,
               Exception::ExceptionType type = Exception::Error, const std::wstring& url = L"u",
               int code = 17) {
    const auto reader = test::Parse(data);
    try {
        ExceptionList::Instance().GenerateException(id, L"msg", L"user", *reader, kCauses, url,
                                                    type, code, L"hint");
    } catch (const Caught& e) {
        // The handler also accepts classes derived from Caught and returns them sliced to Caught.
        // A typeid check on the result therefore sees Caught in either case; the handler itself is
        // what rejects unrelated classes, which pass through and fail the test.
        return e;
    }
    ADD_FAILURE() << "the expected class was not thrown";
    // GenerateException is declared noreturn, so this is reached only if that promise is broken;
    // the throw is needed because there is no Caught to return.
    throw std::logic_error("unreachable");
}

// Null when no url text is attached. The result points into the error's own info, so the error
// must outlive it.
const std::wstring* UrlText(const Exception& e) {
    const auto* info = e.GetErrorInfo<AuxillaryLogData>();
    return info ? &info->value() : nullptr;
}

// The original supplies the id, the class data and the type. Its texts differ from the "msg" and
// "user" that Rebuild sends, so the checks below show that the texts come from the transported
// parts and not from the class data.
template <class E>
void ExpectRebuiltAsItself(const E& original) {
    const std::wstring data = test::WriteJson([&](IObjectWriter& w) { original.SerializeData(w); });
    const E rebuilt = Rebuild<E>(original.Id(), data, original.GetExceptionType());
    EXPECT_EQ(typeid(rebuilt), typeid(E));
    EXPECT_EQ(rebuilt.ErrorMessage(), L"msg");
    EXPECT_EQ(rebuilt.ErrorUserMessage(), L"user");
    EXPECT_EQ(rebuilt.ErrorUserHint(), L"hint");
    EXPECT_EQ(rebuilt.ErrorCode(), 17);
    EXPECT_EQ(rebuilt.CauseChain(), kCauses);
    ASSERT_NE(UrlText(rebuilt), nullptr);
    // The stored value is the finished log text, not the bare url: Rebuild's default url "u"
    // appears after the fixed prefix.
    EXPECT_EQ(*UrlText(rebuilt), L" при запросе url u");
}

TEST(ExceptionListTest, EveryClassIsRegisteredAtLoad) {
    for (int i = 0; i < detail::kErrorClassCount; ++i)
        EXPECT_TRUE(ExceptionList::Instance().Registered(detail::ErrorClassId(i))) << i;
    // A fresh random id stands for a class that nobody registered.
    EXPECT_FALSE(ExceptionList::Instance().Registered(GenerateUUIDRandomDevice()));
    // Letter case of the text does not change the key.
    EXPECT_TRUE(ExceptionList::Instance().Registered(
        UUIDFromString("{f4101a18-9ea7-447d-9f98-9a951643f9f0}")));
}

TEST(ExceptionListTest, ErrorsRoundTripThroughTheirSerialisedForm) {
    ExpectRebuiltAsItself(ParseError(L"a", L"b"));
    ExpectRebuiltAsItself(InvalidRequest(L"a", L"b"));
    ExpectRebuiltAsItself(MethodNotFound(L"a", L"b"));
    ExpectRebuiltAsItself(MethodNotAllowed(L"a", L"b"));
    ExpectRebuiltAsItself(InvalidParams(L"a", L"b"));
    ExpectRebuiltAsItself(ServerError(L"a", L"b"));
    ExpectRebuiltAsItself(AbstractWarning(L"a", L"b"));
    ExpectRebuiltAsItself(ResourceForbidden(L"a", L"b"));
    ExpectRebuiltAsItself(ResourceLocked(L"a", L"b"));
    ExpectRebuiltAsItself(UserUnauthorized(L"a", L"b"));
    ExpectRebuiltAsItself(SchemeNotFound(L"a", L"b"));
    ExpectRebuiltAsItself(MayBeIsItBot(L"a", L"b"));
    ExpectRebuiltAsItself(WSSError(L"a", L"b"));
    ExpectRebuiltAsItself(RedirectException(L"a", L"b"));
    ExpectRebuiltAsItself(AsyncFatalError(L"a", L"b"));
    ExpectRebuiltAsItself(NotModified(L"a", L"b"));
    ExpectRebuiltAsItself(OverLimitExtCalls(L"a", L"b"));
    ExpectRebuiltAsItself(TryAgainException(L"a", L"b"));
    ExpectRebuiltAsItself(ServiceInChainUnavailable(L"a", L"b"));
    ExpectRebuiltAsItself(ProxyAuthorizationException(L"a", L"b"));
    ExpectRebuiltAsItself(UserControlSerializableException(L"a", L"b", -3));
    // The enum has no enumerators, but its fixed underlying type allows any int32_t value in the
    // braces.
    ExpectRebuiltAsItself(StatusValidationException(L"a", L"b", PushValidationStatus{4}));
    ExpectRebuiltAsItself(NotComplexityPassword(L"a", L"b", 3, L"tmp", 9));
    ExpectRebuiltAsItself(
        ValidationException(L"t", L"msg", L"e", L"p", L"r", L"s", L"v", true, true, L"d", true));
}

TEST(ExceptionListTest, ClassDataComesBack) {
    // 4294967297 is 2^32 + 1, so dropping the high half leaves 1.
    const auto control = Rebuild<UserControlSerializableException>(
        UserControlSerializableException::StaticId(), L"4294967297");
    EXPECT_EQ(control.ErrCode(), 1);  // the low 32 bits
    // Only TempSession is sent; the two numbers keep the member defaults 1 and 6, because a
    // missing member is no error for this class.
    const auto password = Rebuild<NotComplexityPassword>(NotComplexityPassword::StaticId(),
                                                         L"{\"TempSession\":\"t\"}");
    EXPECT_EQ(password.Complexity(), 1);
    EXPECT_EQ(password.MinPasswordLength(), 6);
    EXPECT_EQ(password.TempSession(), L"t");
    const auto status = Rebuild<StatusValidationException>(StatusValidationException::StaticId(),
                                                           L"{\"Status\":\"12\"}");
    EXPECT_EQ(status.GetStatus(), 12);
    // "Call" travels as text and is compared exactly, so "TRUE" gives false, while "Push" and
    // "CodeLength" are accepted here as a JSON boolean and a number.
    const auto validation = Rebuild<ValidationException>(
        ValidationException::StaticId(),
        L"{\"Email\":\"e\",\"Call\":\"TRUE\",\"Push\":true,\"CodeLength\":6,\"SessionID\":\"s\"}");
    EXPECT_EQ(validation.Email(), L"e");
    EXPECT_FALSE(validation.Call());
    EXPECT_TRUE(validation.Push());
    EXPECT_EQ(validation.CodeLength(), 6);
    EXPECT_EQ(validation.SessionId(), L"s");
    // Data sent for ParseError is not read back: the rebuilt error has no offset although one was
    // supplied.
    const auto parse = Rebuild<ParseError>(ParseError::StaticId(), L"{\"offset\":3}");
    EXPECT_FALSE(parse.GetErrorOffset());
    // For RedirectException a JSON null is acceptable data and leaves the target empty and the
    // move not permanent.
    const auto redirect = Rebuild<RedirectException>(RedirectException::StaticId(), L"null");
    EXPECT_TRUE(redirect.Location().empty());
    EXPECT_FALSE(redirect.MovedPermanently());
}

TEST(ExceptionListTest, UnreadableDataGivesAnAbstractErrorWithAllParts) {
    struct Case {
        boost::uuids::uuid id;
        const wchar_t* data;
    };
    // The rows cover a wrong JSON type, a missing required member, a number with trailing text,
    // text in place of a number and text in place of a flag.
    const Case cases[] = {
        {UserControlSerializableException::StaticId(), L"\"x\""},
        {StatusValidationException::StaticId(), L"{}"},
        {StatusValidationException::StaticId(), L"{\"Status\":\"1x\"}"},
        {NotComplexityPassword::StaticId(), L"{\"Complexity\":\"many\"}"},
        {ValidationException::StaticId(), L"{\"Push\":\"yes\"}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        const auto error = Rebuild<AbstractError>(c.id, c.data, Exception::Warning, L"");
        EXPECT_EQ(typeid(error), typeid(AbstractError));
        // The id here is registered, so its generator runs and falls back by itself. That path
        // does not record the requested id, unlike the registry's own fallback for an unknown one.
        EXPECT_EQ(error.OriginalId(), AbstractError::StaticId());
        EXPECT_EQ(error.ErrorMessage(), L"msg");
        EXPECT_EQ(error.ErrorUserMessage(), L"user");
        EXPECT_EQ(error.ErrorUserHint(), L"hint");
        EXPECT_EQ(error.ErrorCode(), 17);
        EXPECT_EQ(error.GetExceptionType(), Exception::Warning);
        EXPECT_EQ(error.CauseChain(), kCauses);
        ASSERT_NE(UrlText(error), nullptr);  // attached even for an empty url
        EXPECT_EQ(*UrlText(error), L" при запросе url ");
    }
}

TEST(ExceptionListTest, SetUpKeepsThePartsSetBeforeTheClassDataFailed) {
    // Called without the registry, so the half-completed error can be inspected; through
    // GenerateException it would be dropped in favour of an AbstractError.
    StatusValidationException error(L"m", L"u");
    const auto data = test::Parse(L"{\"Status\":\"x\"}");
    EXPECT_FALSE(detail::SetupSerializableExceptionData(error, *data, kCauses, L"", L"h",
                                                        Exception::Warning, 3));
    EXPECT_EQ(error.CauseChain(), kCauses);
    EXPECT_EQ(error.ErrorUserHint(), L"h");
    EXPECT_EQ(error.GetExceptionType(), Exception::Warning);
    EXPECT_EQ(error.ErrorCode(), 3);
    EXPECT_EQ(UrlText(error), nullptr);

    // The same unreadable status data does no harm here, because ServerError takes nothing from it
    // and the set-up succeeds.
    ServerError plain(L"m", L"u");
    EXPECT_TRUE(
        detail::SetupSerializableExceptionData(plain, *data, {}, L"x", L"", Exception::Error, -1));
    ASSERT_NE(UrlText(plain), nullptr);
    EXPECT_EQ(*UrlText(plain), L" при запросе url x");

    // The text goes to the log: a password in the request's URL stays out of it.
    ServerError withPassword(L"m", L"u");
    EXPECT_TRUE(detail::SetupSerializableExceptionData(
        withPassword, *data, {}, L"https://bob:RPCPW1@h/api", L"", Exception::Error, -1));
    ASSERT_NE(UrlText(withPassword), nullptr);
    // The whole user part before the @ is replaced, the user name included, while host and path
    // stay readable.
    EXPECT_EQ(*UrlText(withPassword), L" при запросе url https://***@h/api");
}

TEST(ExceptionListTest, UnknownIdGivesAnAbstractErrorRememberingTheId) {
    const boost::uuids::uuid unknown = GenerateUUIDRandomDevice();
    const auto error = Rebuild<AbstractError>(unknown, L"{\"x\":1}", Exception::Error, L"", 7);
    EXPECT_EQ(error.OriginalId(), unknown);
    EXPECT_EQ(error.JsonCode(), -32007);
    EXPECT_EQ(error.CauseChain(), kCauses);
    // The fallback attaches the text even though the url is empty; a class rebuilt as itself gets
    // none in that case.
    ASSERT_NE(UrlText(error), nullptr);
}

TEST(ExceptionListTest, RebuiltKindFollowsTheTransportedType) {
    // The type sent along replaces whatever kind the class's constructor chose.
    EXPECT_EQ(
        Rebuild<NotModified>(NotModified::StaticId(), L"null", Exception::Error).GetExceptionType(),
        Exception::Error);
    const auto plain =
        Rebuild<ServerError>(ServerError::StaticId(), L"null", Exception::Error, L"");
    EXPECT_EQ(UrlText(plain), nullptr);  // an empty url attaches nothing
}

TEST(ExceptionListTest, NullTextsRaiseLogicError) {
    const auto reader = test::Parse(L"null");
    // The two calls take different paths: a null message reaches the generator of a registered
    // class, and a null hint reaches the check in the registry's fallback for an unknown id.
    EXPECT_THROW(
        ExceptionList::Instance().GenerateException(ServerError::StaticId(), nullptr, L"u", *reader,
                                                    {}, L"", Exception::Error, -1, L""),
        std::logic_error);
    EXPECT_THROW(
        ExceptionList::Instance().GenerateException(GenerateUUIDRandomDevice(), L"m", L"u", *reader,
                                                    {}, L"", Exception::Error, -1, nullptr),
        std::logic_error);
}

// Counts its live instances through a reference, which makes ownership by the registry visible.
// The counter must outlive the registration, since the destructor writes to it.
struct CountingGenerator : ISerializableExceptionGenerator {
    explicit CountingGenerator(int& alive) : alive(alive) { ++alive; }
    ~CountingGenerator() override { --alive; }
    void Generate(const wchar_t*, const wchar_t*, const wchar_t*, const IObjectReader&,
                  const std::vector<RpcException::Cause>&, const std::wstring&,
                  Exception::ExceptionType, int) override {
        // Satisfies the noreturn contract of the base; the test below never calls it.
        throw ServerError(L"generated");
    }
    int& alive;
};

TEST(ExceptionListTest, RegisterReplacesAndUnregisterIsHarmlessTwice) {
    const boost::uuids::uuid id = GenerateUUIDRandomDevice();
    int alive = 0;
    ExceptionList& list = ExceptionList::Instance();
    list.Register(id, new CountingGenerator(alive));
    // The count goes to 2 while both objects exist and drops to 1 when the map entry is
    // overwritten and the first generator destroyed.
    list.Register(id, new CountingGenerator(alive));
    EXPECT_EQ(alive, 1);
    EXPECT_TRUE(list.Registered(id));
    list.Unregister(id);
    // The id is already gone, so this erases nothing and the count stays at 0 instead of going
    // negative.
    list.Unregister(id);
    EXPECT_EQ(alive, 0);
    EXPECT_FALSE(list.Registered(id));
}

}  // namespace
}  // namespace ovra::rpc
