// ovra::SessionData: the per-context state behind ovra::Session (session.h).
#pragma once

#include <boost/optional/optional.hpp>
#include <deque>
#include <memory>
#include <string>

#include "base/http/http_headers.h"
#include "base/http/session.h"

namespace ovra {

class SessionData {
public:
    SessionData() = default;
    // A copy starts with an empty context stack and no default context.
    SessionData(const SessionData& other);
    SessionData& operator=(const SessionData&) = delete;
    SessionData(SessionData&&) = default;
    SessionData& operator=(SessionData&&) = default;

    // Not owned, innermost last.
    std::deque<IContext*> contexts;
    std::shared_ptr<IContext> defaultContext;
    std::deque<Session::Frame> frames;
    std::wstring internalIP = L"0.0.0.0";
    std::wstring externalIP = L"0.0.0.0";
    std::wstring deviceId;
    boost::optional<CookieMap> cookies;
    HttpHeaders headers;

    // The calling context's session data, made on first use.
    static SessionData& Current();
};

}  // namespace ovra
