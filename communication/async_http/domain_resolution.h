// The DNS pre-resolution of one transfer: the host of the transfer's URL is resolved through
// the library's resolver and cache, so that libcurl gets the addresses and does no look-up
// of its own. Answers without blocking whether the addresses are there.
//
//   std::atomic<bool> woken{false};
//   ovra::communication::DomainResolution resolution(5000, [&] { woken = true; });   // 5 s
//   resolution.Start(L"https://example.com/");
//   if (resolution.GetResult() == ovra::communication::DomainResolution::kReady) {
//       const std::vector<std::string>& addresses = resolution.Addresses();
//   }
//
// Used by one thread at a time; the ready callback runs on a resolver thread (or inside
// Start) and must only signal the owner.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/datetime/date_time.h"
#include "base/http/http_status.h"
#include "communication/client/domain_resolver.h"
#include "communication/client/parsed_url.h"

namespace ovra::communication {

class DomainResolution {
public:
    static constexpr int kWaiting = 0;
    static constexpr int kReady = 1;
    static constexpr int kFailed = 2;

    // `timeout` in milliseconds (empty: no limit). `resolver` null: the process-wide one.
    DomainResolution(std::optional<int> timeout, std::function<void()> readyCallback,
                     DomainResolver* resolver = nullptr);

    // Starts or joins the look-up of the URL's host; an earlier failure is forgotten first.
    void Start(const std::wstring& url);
    // kWaiting, kReady (addresses set; also when never started) or kFailed (error set).
    int GetResult();
    // Blocks until the look-up completes or the time-out runs out, then GetResult().
    int Wait();
    void Reset();

    // The parsed URL; its host is in IDN form after a start.
    const ParsedUrl& Url() const { return url_; }
    // The host as the URL gave it.
    const std::wstring& Host() const { return host_; }
    const std::vector<std::string>& Addresses() const { return addresses_; }
    const std::optional<std::wstring>& ErrorText() const { return errorText_; }
    // HttpStatus::BadUrl for an unusable URL, HttpStatus::ConnectFailed for a failed look-up.
    const std::optional<HttpStatus>& ErrorStatus() const { return errorStatus_; }

private:
    void Fail(std::wstring text, HttpStatus status);

    std::optional<int> timeout_;
    std::function<void()> readyCallback_;
    DomainResolver* resolver_;
    ParsedUrl url_;
    std::wstring host_;
    DateTime startTime_ = DateTime::NotADateTime();
    std::shared_ptr<DomainResolutionDeferredResult> pending_;
    std::vector<std::string> addresses_;
    std::optional<std::wstring> errorText_;
    std::optional<HttpStatus> errorStatus_;
};

}  // namespace ovra::communication
