/*
 * Turns a URL into addresses through a look-up that is started once and then polled or waited for.
 * Start parses the URL, converts its host and asks the resolver; a cached answer fills the
 * addresses at once, otherwise the pending result is kept. GetResult turns that pending result
 * into addresses or an error, and Wait only blocks before asking it.
 */
#include "communication/async_http/domain_resolution.h"

#include "base/text/format.h"
#include "base/text/private_data_masking.h"
#include "base/text/punycode.h"

namespace ovra::communication {

DomainResolution::DomainResolution(std::optional<int> timeout, std::function<void()> readyCallback,
                                   DomainResolver* resolver)
    : timeout_(timeout), readyCallback_(std::move(readyCallback)), resolver_(resolver) {}

void DomainResolution::Start(const std::wstring& url) {
    if (errorText_) Reset();
    auto parsed = ParseUrl(url);
    // A URL without a host ("file:///etc/passwd") names nothing to connect to.
    if (!parsed || parsed->host.empty()) {
        // The URL is shown without its credentials: this text reaches logs and responses.
        Fail(Format(L"Incorrect URL specified (%1%)", HideUrlSecrets(url)), HttpStatus::BadUrl);
        return;
    }
    url_ = std::move(*parsed);
    // The original host is taken out before the converted one replaces it; look-ups and the
    // look-up error texts use the converted form.
    host_ = std::move(url_.host);
    try {
        url_.host = ConvertAddressToIdn(StringView(host_));
    } catch (const PunycodeException&) {
        // A host without an ASCII form cannot be asked for; the conversion logged it once.
        Fail(Format(L"Incorrect URL specified (%1%)", HideUrlSecrets(url)), HttpStatus::BadUrl);
        return;
    }
    // Set only for a usable URL. Besides measuring the time-out, a valid time tells GetResult that
    // a look-up was started.
    startTime_ = DateTime::Now();

    boost::optional<std::vector<std::string>> cached;
    DomainResolver& resolver = resolver_ ? *resolver_ : DomainResolver::Instance();
    pending_ = resolver.Resolve(url_.host, cached);
    if (cached) {
        addresses_ = std::move(*cached);
        // With no pending result the next GetResult answers kReady at once; the ready callback is
        // not registered for a cached answer.
        pending_.reset();
    } else if (readyCallback_) {
        pending_->future.GetWaitable().AddOnReadyCallback(readyCallback_);
    }
}

int DomainResolution::GetResult() {
    if (pending_) {
        if (!pending_->future.GetWaitable().IsReady()) {
            // Readiness is tested first, so an answer that came after the limit still counts if
            // nobody asked in between. A time-out of 0 fails at the first call that finds no
            // answer.
            if (timeout_ && (DateTime::Now() - startTime_).TotalMilliseconds() >= *timeout_) {
                Fail(Format(L"DNS resolve failed for host %1%: result wasn't ready in %2% "
                            L"milliseconds.",
                            url_.host, *timeout_),
                     HttpStatus::ConnectFailed);
                return kFailed;
            }
            return kWaiting;
        }
        if (pending_->error) {
            Fail(Format(L"DNS resolve failed for host %1%: %2%", url_.host, *pending_->error),
                 HttpStatus::ConnectFailed);
            return kFailed;
        }
        addresses_ = pending_->future.GetRef();
        pending_.reset();
    }
    if (errorText_) return kFailed;
    // An empty list is a failure only after a start; a resolution never started, or reset, is
    // ready without addresses.
    if (!addresses_.empty() || !startTime_.IsValid()) return kReady;
    Fail(Format(L"DNS resolve failed for host %1%. There were no errors but address list is "
                L"empty.",
                url_.host),
         HttpStatus::ConnectFailed);
    return kFailed;
}

int DomainResolution::Wait() {
    if (pending_) {
        if (timeout_) {
            // Milliseconds times 1000, so 5000 becomes 5000000; the product is made in 64 bits
            // because an int would overflow above 2147483 ms. The wait is counted from this call,
            // while GetResult counts from Start.
            pending_->future.WaitFor(TimeDelta(int64_t{*timeout_} * 1000));
        } else {
            pending_->future.Wait();
        }
    }
    return GetResult();
}

void DomainResolution::Reset() {
    pending_.reset();
    addresses_.clear();
    errorText_.reset();
    errorStatus_.reset();
    startTime_ = DateTime::NotADateTime();
}

void DomainResolution::Fail(std::wstring text, HttpStatus status) {
    // Without the pending result later GetResult calls reach the error text and keep answering
    // kFailed, even if the look-up completes afterwards.
    pending_.reset();
    errorText_ = std::move(text);
    errorStatus_ = status;
}

}  // namespace ovra::communication
