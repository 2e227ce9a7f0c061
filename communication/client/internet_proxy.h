// A proxy server, and the process-wide proxy setting that requests without a proxy of their
// own use: a direct connection (initially), one explicit proxy, or automatic configuration.
// "localhost" and "127.0.0.1" never go through the process-wide proxy.
//
//   ovra::communication::SetGlobalProxy({L"http://proxy:3128", L"user", L"pw"});
//   auto proxy = ovra::communication::GetGlobalProxy(L"https://example.com/");   // set
//   auto none = ovra::communication::GetGlobalProxy(L"http://localhost:8080/");  // empty
//
// All functions are thread-safe; one lock guards the setting and is held while observers run,
// so an observer must not call back into these functions.
#pragma once

#include <boost/optional/optional.hpp>
#include <cstdint>
#include <memory>
#include <string>

#include "base/process/program_exit_step.h"

namespace ovra::communication {

struct InternetProxy {
    // libcurl's numbering of proxy types; the engine passes these three on.
    enum Type : int32_t { Http = 0, Socks5 = 5, Socks5Hostname = 7 };

    // Host name or address, optionally with a scheme before and ":port" after.
    std::wstring address;
    std::wstring username;
    std::wstring password;
    Type type = Http;
};

// Compares address, user name and password; the type is not compared.
bool operator==(const InternetProxy& left, const InternetProxy& right);

// Told about changes of the process-wide setting, in registration order, with the setting's
// lock held.
class IProxyChangeObserver {
public:
    virtual ~IProxyChangeObserver() = default;
    // The setting switched to automatic configuration.
    virtual void OnUseAutoconfig() = 0;
    // The setting switched to this explicit proxy, or, when empty, to a direct connection.
    virtual void OnProxyChanged(const boost::optional<InternetProxy>& proxy) = 0;
};

// The proxy for this URL when the request names none: a copy of the explicit proxy unless
// the URL's host is exempt; empty in the other modes.
boost::optional<InternetProxy> GetGlobalProxy(const std::wstring& url);
// Switches to the explicit proxy; false (and nobody told) when it equals the current one.
bool SetGlobalProxy(const InternetProxy& proxy);
// Switches to a direct connection; false when already direct.
bool SetDirectConnection();
// Switches to automatic configuration (the library names no proxy).
void UseAutoconfigForGlobalProxy();
// Observers live until process exit; they hear only later changes.
void AddProxyChangeObserver(std::unique_ptr<IProxyChangeObserver> observer);

}  // namespace ovra::communication
