// The client data of the session: addresses, cookies, request headers and the device id.
#include <boost/uuid/uuid.hpp>

#include "base/config/service_data_bus.h"
#include "base/datetime/date_time_delta.h"
#include "base/http/session.h"
#include "base/http/session_data.h"
#include "base/records/record.h"
#include "base/text/session_id.h"
#include "base/text/url_utils.h"
#include "base/values/uuid.h"

namespace ovra {

namespace {

const wchar_t kNoAddress[] = L"0.0.0.0";
const wchar_t kDeviceCookie[] = L"did";

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// 0-255 in decimal, without sign, blanks or leading zeros.
bool IsOctet(const StringView& part) {
    // The length is tested before any character is read, so p[0] to p[2] stay inside the part. An
    // empty part or one of four characters falls to the default.
    const wchar_t* p = part.data();
    switch (part.size()) {
        case 1:
            return IsDigit(p[0]);
        case 2:
            return p[0] >= L'1' && p[0] <= L'9' && IsDigit(p[1]);
        case 3:
            if (!IsDigit(p[1]) || !IsDigit(p[2])) return false;
            if (p[0] == L'1') return true;
            if (p[0] != L'2') return false;
            // The first digit is 2 here: "249" passes on its middle digit, "255" needs the last
            // digit checked too, and "256" and "260" fail.
            return p[1] <= L'4' || (p[1] == L'5' && p[2] <= L'5');
        default:
            return false;
    }
}

// The trimmed text when it is present and an address.
boost::optional<std::wstring> Address(const boost::optional<StringView>& text) {
    if (!text) return boost::none;
    const StringView trimmed = text->trimmed();
    if (!str_utils::CheckIPFormat(trimmed)) return boost::none;
    return trimmed.to_string();
}

void StoreCookie(const std::wstring& name, Cookie cookie) {
    // The request's cookies must be loaded before a write: the optional may still be empty, and a
    // map made without them would stop _CreateCookies from reading the headers later. A cookie
    // already stored under the name is replaced whole, attributes included.
    Session::_CreateCookies();
    SessionData::Current().cookies->insert_or_assign(name, std::move(cookie));
}

}  // namespace

bool str_utils::CheckIPFormat(StringView text) {
    if (text.empty()) return false;
    int parts = 0;
    uint64_t position = 0;
    for (;;) {
        uint64_t end = text.find(L".", position);
        const bool last = end == StringView::npos;
        if (last) end = text.size();
        // The count is checked first, so a fifth part ends the scan. "1.2.3." gets here with an
        // empty fourth part at the end of the text, which IsOctet refuses.
        if (++parts > 4 || !IsOctet(text.substr(position, end - position))) return false;
        if (last) break;
        position = end + 1;
    }
    // "1.2.3" leaves the loop with three valid parts and fails here.
    return parts == 4;
}

const std::wstring& Session::InternalIP() { return SessionData::Current().internalIP; }
const std::wstring& Session::ExternalIP() { return SessionData::Current().externalIP; }

void Session::SetIPInfo(const boost::optional<StringView>& forwardedFor,
                        const boost::optional<StringView>& realIp,
                        const boost::optional<StringView>& internalIp,
                        const boost::optional<StringView>& peerIp) {
    SessionData& data = SessionData::Current();
    // The internal address comes from internalIp, then peerIp, then kNoAddress. It is settled
    // before the external one, which may have to copy it at the end.
    auto internal = Address(internalIp);
    if (!internal) internal = Address(peerIp);
    data.internalIP = internal ? *internal : kNoAddress;

    if (forwardedFor && !forwardedFor->trimmed().empty()) {
        const StringView list = forwardedFor->trimmed();
        uint64_t position = 0;
        for (;;) {
            uint64_t end = list.find(L",", position);
            const bool last = end == StringView::npos;
            if (last) end = list.size();
            const StringView part = list.substr(position, end - position);
            if (str_utils::CheckIPFormat(part) && !str_utils::IsGreySubnetIp(part)) {
                data.externalIP = part.to_string();
                return;
            }
            if (last) break;
            position = end + 1;
        }
    }
    // This source only has to be a well-formed address; unlike the list entries it is not tested
    // with IsGreySubnetIp.
    if (auto external = Address(realIp)) {
        data.externalIP = *external;
        return;
    }
    data.externalIP = data.internalIP;
}

void Session::ClearIPInfo() {
    SessionData& data = SessionData::Current();
    data.externalIP = kNoAddress;
    data.internalIP = kNoAddress;
}

unsigned int Session::UserID() {
    const wchar_t* sid = ID();
    return UserNumberBySessionId(StringView(sid));
}

unsigned int Session::ClientID() {
    const wchar_t* sid = ID();
    return ClientNumberBySessionId(StringView(sid));
}

void Session::_CreateCookies() {
    SessionData& data = SessionData::Current();
    // The map is built once and then kept, so headers changed later do not alter the cookies.
    if (data.cookies) return;
    // Making the map before reading the headers means that a request without a Cookie header
    // leaves an empty map, not an absent one, and is not read again.
    data.cookies.emplace();
    data.headers.ForEachValueOf(L"Cookie", [&](const StringView& value) {
        for (auto& [name, cookie] : DeStringify<CookieMap>::FromString(value)) {
            // Cookies the client sent are marked so that HaveResponseCookies does not count them.
            // When a name repeats across Cookie headers, the value read last wins.
            cookie.responseCookie = false;
            data.cookies->insert_or_assign(name, std::move(cookie));
        }
    });
}

void Session::SetCookie(const std::wstring& name, Cookie cookie) {
    StoreCookie(name, std::move(cookie));
}

// Without an expiry the cookie gets boost::none in that place; the overloads below differ only in
// which attributes they take, and fill the rest with empty or false values.
void Session::SetCookie(const std::wstring& name, const std::wstring& value) {
    StoreCookie(name, Cookie(value, boost::none, L"", L"", false, false, L"", boost::none));
}

void Session::SetCookie(const std::wstring& name, const std::wstring& value,
                        const DateTime& expires) {
    StoreCookie(name, Cookie(value, expires, L"", L"", false, false, L"", boost::none));
}

void Session::SetCookie(const std::wstring& name, const std::wstring& value,
                        const DateTime& expires, bool secure) {
    StoreCookie(name, Cookie(value, expires, L"", L"", secure, false, L"", boost::none));
}

void Session::SetCookie(const std::wstring& name, const std::wstring& value,
                        const DateTime& expires, bool secure, bool httpOnly) {
    StoreCookie(name, Cookie(value, expires, L"", L"", secure, httpOnly, L"", boost::none));
}

void Session::SetCookie(const std::wstring& name, const std::wstring& value,
                        const DateTime& expires, bool secure, bool httpOnly,
                        const std::wstring& sameSite) {
    StoreCookie(name, Cookie(value, expires, L"", L"", secure, httpOnly, sameSite, boost::none));
}

// Pass the domain as a std::wstring: between this overload and the one taking bool, a wide string
// literal would select bool, since that conversion ranks higher.
void Session::SetCookie(const std::wstring& name, const std::wstring& value,
                        const DateTime& expires, const std::wstring& domain) {
    StoreCookie(name, Cookie(value, expires, domain, L"", false, false, L"", boost::none));
}

void Session::SetCookie(const std::wstring& name, const std::wstring& value,
                        const DateTime& expires, const std::wstring& domain, bool secure,
                        bool httpOnly) {
    StoreCookie(name, Cookie(value, expires, domain, L"", secure, httpOnly, L"", boost::none));
}

void Session::SetCookie(const std::wstring& name, const std::wstring& value,
                        const DateTime& expires, const std::wstring& domain, bool secure,
                        bool httpOnly, const std::wstring& sameSite) {
    StoreCookie(name, Cookie(value, expires, domain, L"", secure, httpOnly, sameSite, boost::none));
}

// Sees the request's cookies and those set since, without telling them apart. A cookie with an
// empty value is returned as an empty string, and boost::none means there is no such name.
boost::optional<std::wstring> Session::GetCookie(const std::wstring& name) {
    _CreateCookies();
    const CookieMap& cookies = *SessionData::Current().cookies;
    const auto it = cookies.find(name);
    if (it == cookies.end()) return boost::none;
    return it->second.value;
}

CookieMap& Session::GetCookies() {
    _CreateCookies();
    return *SessionData::Current().cookies;
}

bool Session::HaveResponseCookies() {
    const SessionData& data = SessionData::Current();
    // No map means that nothing was set yet, so the request headers need not be parsed to answer.
    if (!data.cookies) return false;
    for (const auto& [name, cookie] : *data.cookies) {
        if (cookie.IsResponseCookie()) return true;
    }
    return false;
}

HttpHeaders& Session::GetHeaders() { return SessionData::Current().headers; }

boost::optional<StringView> Session::GetHeader(StringView name) {
    return SessionData::Current().headers.TryGet(name);
}
boost::optional<StringView> Session::GetHeader(const wchar_t* name) {
    // The explicit StringView picks the overload above; passing the bare pointer would call this
    // same function without end.
    return GetHeader(StringView(name));
}
boost::optional<StringView> Session::GetHeader(const std::wstring& name) {
    return GetHeader(StringView(name));
}

// Replaces the headers only: a cookie map already built from the old ones stays as it is.
void Session::SetHeaders(const HttpHeaders& headers) { SessionData::Current().headers = headers; }
void Session::ClearHeaders() { SessionData::Current().headers.Clear(); }
void Session::AddOrReplaceHeader(StringView name, StringView value) {
    SessionData::Current().headers.AddOrReplace(name, value);
}
void Session::RemoveHeaders(const StringView& name) {
    SessionData::Current().headers.RemoveAll(name);
}

const std::wstring& Session::GetDeviceId() { return SessionData::Current().deviceId; }

void Session::SetDeviceId() {
    // An empty cookie counts as missing and gets a new random id. A known id is written again as
    // well, which renews its expiry and turns it into a response cookie.
    const boost::optional<std::wstring> read = GetCookie(kDeviceCookie);
    SetDeviceId(read && !read->empty() ? *read
                                       : UUIDToStringWithHyphen(GenerateUUIDRandomDevice()));
}

void Session::SetDeviceId(const std::wstring& deviceId) {
    // 3650 days is two or three days short of ten calendar years, because leap days are not added.
    const DateTime expires = DateTime::Now() + DateTimeDelta(DateDelta(steps::Days(3650)));
    SetCookie(kDeviceCookie, deviceId, expires, true, true, L"Lax");
    SessionData::Current().deviceId = deviceId;
}

std::shared_ptr<Record> Session::Rights() {
    // Name and depth are joined without a separator: method "Obj.Method" at depth 2 gives
    // "ovra3.rights.sessionObj.Method2". The same method at another depth therefore has its own
    // entry.
    const std::wstring key =
        L"ovra3.rights.session" + MethodName() + std::to_wstring(InvokeDepth());
    const Record* rights = ServiceDataBus<BL, true>::Instance().Find<Record>(key);
    if (!rights) return nullptr;
    // The caller gets a record of its own, so changing it leaves the one on the bus untouched.
    return std::make_shared<Record>(*rights, false, nullptr, true, nullptr);
}

}  // namespace ovra
