// The process-wide asynchronous DNS resolver: answers from a cache of at most 1000 hosts, or
// a deferred result that its threads ("DomainResolver") fulfil; concurrent requests for one
// host share one look-up.
//
//   boost::optional<std::vector<std::string>> cached;
//   auto& resolver = ovra::communication::DomainResolver::Instance();
//   std::vector<std::string> addresses;
//   if (auto pending = resolver.Resolve(L"example.com", cached)) {
//       addresses = pending->future.GetRef();   // error set when the look-up failed
//   } else {
//       addresses = *cached;                    // the cache answered
//   }
//
// Addresses are numeric texts, IPv4 ones first, IPv6 ones in brackets ("[::1]"). Host names
// are compared exactly. The cache lifetime ("Ядро.Сервер приложений.
// DomainResolverCacheLifetimeMinutes", default 5) and the thread count
// ("...DomainResolverNumberOfThreads", default 1) are read once, at construction.
#pragma once

#include <boost/optional/optional.hpp>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/process/future.h"

namespace ovra::communication {

// Shared by everyone waiting for one host.
struct DomainResolutionDeferredResult {
    DomainResolutionDeferredResult() : future(promise.GetFuture()) {}

    Promise<std::vector<std::string>> promise;
    // Ready with the address list (empty after a failure). Read it with GetRef: the result
    // is shared by every waiter for the host.
    Future<std::vector<std::string>> future;
    // The failure text; set before the future becomes ready.
    boost::optional<std::wstring> error;
};

class DomainResolver {
public:
    // The system look-up of one name: the address texts, with getaddrinfo's code in `error`.
    using Lookup = std::function<std::vector<std::string>(const std::wstring& host, int& error)>;

    // The process-wide resolver, made on first use and never destroyed: its threads run
    // until the process ends, so leak checkers report their storage (valgrind: "possibly
    // lost"). A fork child has none of its threads: a look-up the cache cannot answer there
    // never completes.
    static DomainResolver& Instance();

    DomainResolver();
    // A resolver that looks names up through `lookup` (the system look-up when empty).
    explicit DomainResolver(Lookup lookup);
    // Joins the threads; requests still queued are never answered.
    ~DomainResolver();
    DomainResolver(const DomainResolver&) = delete;
    DomainResolver& operator=(const DomainResolver&) = delete;

    // A cache hit fills `cached` and returns null; otherwise `cached` is emptied and the
    // host's deferred result is returned.
    std::shared_ptr<DomainResolutionDeferredResult> Resolve(
        const std::wstring& host, boost::optional<std::vector<std::string>>& cached);
    // Forgets every cached answer; a look-up running now is not stored.
    void ClearCache();

    // The system look-up: IDN form of the host, getaddrinfo, then the address texts.
    static std::vector<std::string> SystemLookup(const std::wstring& host, int& error);

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace ovra::communication
