/*
 * Finds the name and the IPv4 addresses of the machine and keeps them in thread-local caches, so
 * each thread does its own lookup once and later changes go unnoticed. The OVRA_HOST environment
 * variable takes precedence; otherwise the system's host name is resolved to its canonical form.
 * The short name is cut from the cached full name. Returned references point into the calling
 * thread's cache and must not outlive that thread.
 */
#include "base/process/host_name.h"

#include <ifaddrs.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <cwctype>
#include <optional>

#include "base/process/process.h"
#include "base/text/encoding.h"
#include "base/text/error_log.h"
#include "base/text/format.h"
#include "base/text/scope_guard.h"

namespace ovra {
namespace {

std::wstring HostNameFromUtf8(const char* text) {
    return DecodeString<Encoding::UTF8>(text, std::strlen(text), ExceptionThrowPolicy());
}

// The canonical name of the host, or the host name itself when the lookup fails or gives
// no canonical name (both logged).
std::wstring CanonicalName(const char* host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without this flag getaddrinfo leaves ai_canonname null, and the loop below would find
    // nothing.
    hints.ai_flags = AI_CANONNAME;
    addrinfo* list = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &list) != 0) {
        ErrorMsg(
            Format(L"Failed to query network address for hostname %1%", HostNameFromUtf8(host)));
        return HostNameFromUtf8(host);
    }
    // Set up only after a successful lookup, when there is a list to free; it covers each return
    // below and a decoding that throws.
    auto release = CreateScopeExitAction([list] { ::freeaddrinfo(list); });
    for (const addrinfo* entry = list; entry; entry = entry->ai_next) {
        if (entry->ai_canonname && entry->ai_canonname[0] != '\0') {
            return HostNameFromUtf8(entry->ai_canonname);
        }
    }
    ErrorMsg(
        Format(L"getaddrinfo return empty canon name - use hostname: %1%", HostNameFromUtf8(host)));
    return HostNameFromUtf8(host);
}

std::wstring LookUpFullHostName() {
    std::wstring name = Process::GetEnvVar(L"OVRA_HOST");
    if (name.empty()) {
        char host[256] = {};
        // The buffer is zeroed and its last byte is kept out of the call, so even a name cut to
        // 255 bytes ends in a null.
        if (::gethostname(host, 255) != 0) detail::ThrowInternalError(L"Failed to get host name");
        name = CanonicalName(host);
    }
    // Applies to a name from the environment as well: "Node1.Lab" becomes "node1.lab".
    for (wchar_t& c : name) c = static_cast<wchar_t>(std::towlower(c));
    return name;
}

std::vector<std::wstring> LookUpIpAddrs() {
    std::vector<std::wstring> result;
    ifaddrs* list = nullptr;
    // A failure gives an empty list, which GetIpAddrs then caches for the rest of the thread.
    if (::getifaddrs(&list) != 0) return result;
    auto release = CreateScopeExitAction([list] { ::freeifaddrs(list); });
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An interface may have no address, so the null test must come first. Keeping only AF_INET
        // is what makes the sockaddr_in size below correct.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        char host[1025];
        if (::getnameinfo(entry->ifa_addr, sizeof(sockaddr_in), host, sizeof(host), nullptr, 0,
                          NI_NUMERICHOST) != 0) {
            // Ends the scan but keeps the addresses collected so far.
            break;
        }
        result.push_back(HostNameFromUtf8(host));
    }
    return result;
}

}  // namespace

const std::wstring& GetFullHostName() {
    thread_local std::optional<std::wstring> cache;
    if (!cache) {
        // Cached before the lookup: a failure leaves the empty text for good.
        cache.emplace();
        *cache = LookUpFullHostName();
    }
    return *cache;
}

std::wstring GetHostName() { return GetFullHostName(); }

const std::wstring& GetShortHostName2() {
    thread_local std::optional<std::wstring> cache;
    if (!cache) {
        const std::wstring& full = GetFullHostName();
        // "node1.lab" gives "node1"; without a dot, find returns npos and substr takes the whole
        // name.
        cache.emplace(full.substr(0, full.find(L'.')));
    }
    return *cache;
}

std::wstring GetShortHostName() { return GetShortHostName2(); }

const std::vector<std::wstring>& GetIpAddrs() {
    thread_local std::optional<std::vector<std::wstring>> cache;
    if (!cache) cache.emplace(LookUpIpAddrs());
    return *cache;
}

}  // namespace ovra
