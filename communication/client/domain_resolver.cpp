#include "communication/client/domain_resolver.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "base/config/config.h"
#include "base/datetime/date_time.h"
#include "base/process/thread_name.h"
#include "base/text/encoding.h"
#include "base/text/format.h"
#include "base/text/punycode.h"
#include "base/text/scope_guard.h"

namespace ovra::communication {
namespace {

constexpr wchar_t kLifetimeKey[] = L"Ядро.Сервер приложений.DomainResolverCacheLifetimeMinutes";
constexpr wchar_t kThreadsKey[] = L"Ядро.Сервер приложений.DomainResolverNumberOfThreads";

using Addresses = std::vector<std::string>;

// Answers by recency, bounded; an entry older than the lifetime is never served.
class HostCache {
public:
    HostCache()
        : lifetime_(
              TimeDelta(int64_t{Config::Instance().Get<int>(kLifetimeKey, 5)} * 60 * 1000000)),
          lastClear_(DateTime::Now()) {}

    void Push(const DateTime& started, const std::wstring& host, Addresses addresses) {
        std::shared_lock clearing(clearLock_);
        // An answer to a look-up begun before the last clear may be stale.
        if (lastClear_ > started) return;
        std::lock_guard lock(mutex_);
        auto found = index_.find(host);
        if (found != index_.end()) entries_.splice(entries_.begin(), entries_, found->second);
        while (entries_.size() >= kMaxHosts) {
            index_.erase(entries_.back().host);
            entries_.pop_back();
        }
        found = index_.find(host);
        if (found != index_.end()) {
            found->second->started = started;
            found->second->addresses = std::move(addresses);
            return;
        }
        entries_.push_front(Entry{host, started, std::move(addresses)});
        index_.emplace(host, entries_.begin());
    }

    boost::optional<Addresses> TryGet(const std::wstring& host) {
        DateTime started;
        Addresses addresses;
        {
            std::lock_guard lock(mutex_);
            const auto found = index_.find(host);
            if (found == index_.end()) return boost::none;
            entries_.splice(entries_.begin(), entries_, found->second);
            started = found->second->started;
            addresses = found->second->addresses;
        }
        const DateTime now = DateTime::Now();
        if (now - started < lifetime_) return addresses;
        std::lock_guard lock(mutex_);
        const auto found = index_.find(host);
        if (found != index_.end() && !(now - found->second->started < lifetime_)) {
            entries_.erase(found->second);
            index_.erase(found);
        }
        return boost::none;
    }

    void Clear() {
        std::unique_lock clearing(clearLock_);
        {
            std::lock_guard lock(mutex_);
            index_.clear();
            entries_.clear();
        }
        lastClear_ = DateTime::Now();
    }

private:
    static constexpr std::size_t kMaxHosts = 1000;
    struct Entry {
        std::wstring host;
        DateTime started;
        Addresses addresses;
    };

    std::list<Entry> entries_;  // most recently used first
    std::map<std::wstring, std::list<Entry>::iterator> index_;
    std::mutex mutex_;
    const DateTimeDelta lifetime_;
    DateTime lastClear_;
    std::shared_mutex clearLock_;
};

std::wstring FailureText(const std::wstring& host, int error) {
    const std::wstring fallback = Format(L"Could not resolve DNS for %1% .", host);
    const char* text = ::gai_strerror(error);
    if (!text) return fallback;
    try {
        return DecodeString<Encoding::UTF8>(text, std::strlen(text), ExceptionThrowPolicy());
    } catch (...) {
        return fallback;
    }
}

}  // namespace

class DomainResolver::Impl {
public:
    explicit Impl(Lookup lookup) : lookup_(std::move(lookup)) {
        if (!lookup_) lookup_ = &DomainResolver::SystemLookup;
        const int count = std::max(1, Config::Instance().Get<int>(kThreadsKey, 1));
        for (int i = 0; i < count; ++i) threads_.emplace_back([this] { ResolveThread(); });
    }

    ~Impl() {
        {
            std::lock_guard lock(queueMutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }

    std::shared_ptr<DomainResolutionDeferredResult> Resolve(const std::wstring& host,
                                                            boost::optional<Addresses>& cached) {
        cached = cache_.TryGet(host);
        if (cached) return nullptr;
        std::unique_lock lock(queueMutex_);
        const auto pending = pending_.find(host);
        if (pending != pending_.end()) {
            if (auto result = pending->second->result.lock()) return result;
            // Every earlier waiter gave up: the queued request serves the new one.
            auto result = std::make_shared<DomainResolutionDeferredResult>();
            pending->second->result = result;
            return result;
        }
        auto result = std::make_shared<DomainResolutionDeferredResult>();
        queue_.push_back(std::make_unique<Request>(Request{host, result}));
        pending_.emplace(host, queue_.back().get());
        lock.unlock();
        wake_.notify_one();
        return result;
    }

    void DoClear() { cache_.Clear(); }

private:
    struct Request {
        std::wstring host;
        std::weak_ptr<DomainResolutionDeferredResult> result;
    };

    void ResolveThread() {
        SetCurrentThreadName(L"DomainResolver");
        while (!stop_) {
            std::unique_lock lock(queueMutex_);
            while (queue_.empty()) {
                if (stop_) return;
                wake_.wait(lock);
            }
            std::unique_ptr<Request> request = std::move(queue_.front());
            queue_.pop_front();
            std::shared_ptr<DomainResolutionDeferredResult> result = request->result.lock();
            if (!result) {
                pending_.erase(request->host);
                continue;
            }
            lock.unlock();
            Answer(request->host, *result);
            lock.lock();
            pending_.erase(request->host);
        }
    }

    void Answer(const std::wstring& host, DomainResolutionDeferredResult& result) {
        const DateTime started = DateTime::Now();
        int error = 0;
        Addresses addresses;
        try {
            addresses = lookup_(host, error);
        } catch (...) {
            // A name that has no IDN or UTF-8 form fails its request, not the thread.
            error = EAI_NONAME;
            addresses.clear();
            result.error = Format(L"Could not resolve DNS for %1% .", host);
        }
        if (error != 0) {
            if (!result.error) result.error = FailureText(host, error);
            addresses.clear();
        } else {
            cache_.Push(started, host, addresses);
        }
        result.promise.SetValue(std::move(addresses));
    }

    Lookup lookup_;
    std::mutex queueMutex_;
    std::deque<std::unique_ptr<Request>> queue_;
    std::map<std::wstring, Request*> pending_;
    std::condition_variable wake_;
    HostCache cache_;
    std::vector<std::thread> threads_;
    std::atomic<bool> stop_{false};
};

DomainResolver& DomainResolver::Instance() {
    // Never destroyed: transfers that the exit leaves running may still resolve, and a fork
    // child has none of the threads, which its exit could only wait for.
    static DomainResolver* resolver = new DomainResolver();
    return *resolver;
}

DomainResolver::DomainResolver() : DomainResolver(Lookup()) {}

DomainResolver::DomainResolver(Lookup lookup) : impl_(std::make_unique<Impl>(std::move(lookup))) {}

DomainResolver::~DomainResolver() = default;

std::shared_ptr<DomainResolutionDeferredResult> DomainResolver::Resolve(
    const std::wstring& host, boost::optional<std::vector<std::string>>& cached) {
    return impl_->Resolve(host, cached);
}

void DomainResolver::ClearCache() { impl_->DoClear(); }

std::vector<std::string> DomainResolver::SystemLookup(const std::wstring& host, int& error) {
    const std::wstring idn = ConvertAddressToIdn(host);
    const std::string name =
        EncodeString<Encoding::UTF8>(idn.data(), idn.size(), ExceptionThrowPolicy());
    addrinfo* answer = nullptr;
    error = ::getaddrinfo(name.c_str(), nullptr, nullptr, &answer);
    auto release = CreateScopeExitAction([answer] {
        if (answer) ::freeaddrinfo(answer);
    });
    if (error != 0) return {};
    Addresses v4, v6;
    for (const addrinfo* record = answer; record; record = record->ai_next) {
        char text[128] = {};
        if (record->ai_family == AF_INET) {
            const auto* address = reinterpret_cast<const sockaddr_in*>(record->ai_addr);
            if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) v4.push_back(text);
        } else {
            const auto* address = reinterpret_cast<const sockaddr_in6*>(record->ai_addr);
            if (::inet_ntop(AF_INET6, &address->sin6_addr, text, sizeof text)) {
                v6.push_back(std::string("[") + text + "]");
            }
        }
    }
    v4.insert(v4.end(), v6.begin(), v6.end());
    return v4;
}

}  // namespace ovra::communication
