// The library's load-time state: the exported text constants, the class ids of the
// serialisable errors and one generator per class in the error registry. Everything is
// built in this one file, so its order is the order of definition here, and released in
// the reverse order at exit.
#include <array>

#include "base/values/uuid.h"
#include "rpc/data_errors.h"
#include "rpc/exception_list.h"
#include "rpc/rpc_constants.h"
#include "rpc/rpc_errors.h"

namespace ovra {

const std::wstring ENCODING_WIN1251 = L"windows-1251";
const std::wstring ENCODING_UTF8 = L"utf-8";
const std::wstring REQUEST_POST = L"POST";
const std::wstring REQUEST_GET = L"GET";
const std::wstring REQUEST_OPTIONS = L"OPTIONS";
const std::wstring REQUEST_HEAD = L"HEAD";
const std::wstring REQUEST_PUT = L"PUT";
const std::wstring REQUEST_DELETE = L"DELETE";
const std::wstring REQUEST_LOCK = L"LOCK";
const std::wstring REQUEST_PROPFIND = L"PROPFIND";

namespace rpc {

namespace {

// In registration order; the index is the one of detail::ErrorClassId.
const char* const kClassIdTexts[detail::kErrorClassCount] = {
    "{F4101A18-9EA7-447D-9F98-9A951643F9F0}",  // ParseError
    "{C403E3A2-9842-40A4-B56F-9131A369CA5D}",  // InvalidRequest
    "{1B4DBB13-CE61-483F-B1DD-03558672D15A}",  // MethodNotFound
    "{A37ECF41-646F-47A9-85A0-7143801CC5D9}",  // MethodNotAllowed
    "{7B466566-1365-42C2-8B23-AFB84D8D241E}",  // InvalidParams
    "{5F627832-0AC4-4B3D-A8E7-5DB13F1723D9}",  // ServerError
    "{AFD28339-DC44-4AD9-96DC-55A9789C743A}",  // AbstractError
    "{9E68BB72-E0C5-43E5-8129-EED00E034078}",  // AbstractWarning
    "{615CADD3-433A-4E2C-BCCB-5C8BC76BD819}",  // ResourceForbidden
    "{72c84e89-3be0-438d-95e8-a2b8bec02853}",  // ResourceLocked
    "{B2A3B470-B653-11E2-B7C8-5404A6D27A6D}",  // UserUnauthorized
    "{ec4c021b-e4f2-4927-b095-936dac383073}",  // UserControlSerializableException
    "{66b25136-347b-40d0-bb01-5482b5f45da1}",  // SchemeNotFound
    "{d2cff47d-7819-45c6-9da4-74acdde4c90b}",  // MayBeIsItBot
    "{6014C69A-60DC-480B-92F9-70C75C5B6747}",  // WSSError
    "{b7b009bf-cd9e-4846-9e12-9978b93c5f06}",  // RedirectException
    "{DFC46F7A-7613-4F40-B3BA-8B3BD30036EB}",  // AsyncFatalError
    "{9E9917F6-AAF3-4AD5-939D-9293A9D660EC}",  // ValidationException
    "{9766f0cd-1b36-4fe5-b3a3-75a20ba121a7}",  // StatusValidationException
    "{DE1B4379-FB0D-4C08-B810-D40FEF60D345}",  // NotComplexityPassword
    "{6A619755-90B4-4403-83FF-8FBEA08F5ADA}",  // NotModified
    "{644444ED-390E-49D4-817F-2B6DCA6DF54C}",  // OverLimitExtCalls
    "{66102A47-CC74-4248-A6DA-0EB97E019D3B}",  // TryAgainException
    "{BA9EED08-16FB-43AB-8F8B-6E5B39900009}",  // ServiceInChainUnavailable
    "{b78bf448-616d-452d-aa66-487ded0ceed8}",  // ProxyAuthorizationException
};

std::array<boost::uuids::uuid, detail::kErrorClassCount> ParseClassIds() {
    std::array<boost::uuids::uuid, detail::kErrorClassCount> ids{};
    for (int i = 0; i < detail::kErrorClassCount; ++i) ids[i] = UUIDFromString(kClassIdTexts[i]);
    return ids;
}

const std::array<boost::uuids::uuid, detail::kErrorClassCount> kClassIds = ParseClassIds();

template <class E>
ISerializableExceptionGenerator* NewGenerator() {
    return new SerializableExceptionGenerator<E>();
}

// Generator factories in registration order.
ISerializableExceptionGenerator* (*const kGeneratorFactories[detail::kErrorClassCount])() = {
    NewGenerator<ParseError>,
    NewGenerator<InvalidRequest>,
    NewGenerator<MethodNotFound>,
    NewGenerator<MethodNotAllowed>,
    NewGenerator<InvalidParams>,
    NewGenerator<ServerError>,
    NewGenerator<AbstractError>,
    NewGenerator<AbstractWarning>,
    NewGenerator<ResourceForbidden>,
    NewGenerator<ResourceLocked>,
    NewGenerator<UserUnauthorized>,
    NewGenerator<UserControlSerializableException>,
    NewGenerator<SchemeNotFound>,
    NewGenerator<MayBeIsItBot>,
    NewGenerator<WSSError>,
    NewGenerator<RedirectException>,
    NewGenerator<AsyncFatalError>,
    NewGenerator<ValidationException>,
    NewGenerator<StatusValidationException>,
    NewGenerator<NotComplexityPassword>,
    NewGenerator<NotModified>,
    NewGenerator<OverLimitExtCalls>,
    NewGenerator<TryAgainException>,
    NewGenerator<ServiceInChainUnavailable>,
    NewGenerator<ProxyAuthorizationException>,
};

const std::wstring kProxyAuthorizationTemplate = L"Ошибка авторизации прокси сервера: %1%";
const std::wstring kJsonContentType = L"application/json; charset=utf-8";
const std::wstring kOctetStreamContentType = L"application/octet-stream";

// Registers every class at load; unregisters them, last class first, at exit.
struct ErrorRegistrations {
    ErrorRegistrations() {
        for (int i = 0; i < detail::kErrorClassCount; ++i)
            ExceptionList::Instance().Register(kClassIds[i], kGeneratorFactories[i]());
    }
    ~ErrorRegistrations() {
        for (int i = detail::kErrorClassCount - 1; i >= 0; --i)
            ExceptionList::Instance().Unregister(kClassIds[i]);
    }
};

const ErrorRegistrations kRegistrations;

}  // namespace

namespace detail {

const boost::uuids::uuid& ErrorClassId(int index) { return kClassIds[index]; }
const std::wstring& ProxyAuthorizationTemplate() { return kProxyAuthorizationTemplate; }
const std::wstring& JsonContentType() { return kJsonContentType; }
const std::wstring& OctetStreamContentType() { return kOctetStreamContentType; }

}  // namespace detail
}  // namespace rpc
}  // namespace ovra
