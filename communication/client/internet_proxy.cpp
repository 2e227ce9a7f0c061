/*
 * Holds the process-wide proxy setting and tells registered observers when it changes. The setting
 * is in one of three modes: a fixed proxy, a direct connection (no proxy stored) or
 * autoconfiguration, which also clears the stored proxy. The functions that read or change it take
 * the same mutex, and observers are called while it is held. An observer must therefore not call
 * back into these functions on the same thread, or it would block on a lock its own caller holds.
 */
#include "communication/client/internet_proxy.h"

#include <atomic>
#include <mutex>
#include <set>
#include <vector>

#include "base/text/encoding.h"
#include "base/text/error_log.h"
#include "base/text/exception.h"

namespace ovra::communication {
namespace {

struct ProxyState {
    std::mutex mutex;
    std::atomic<bool> autoconfig{false};
    boost::optional<InternetProxy> proxy;
    // Compared with the exact text that HostOf returns, so entries carry no scheme or port.
    const std::set<std::wstring> exemptHosts{L"localhost", L"127.0.0.1"};
    std::vector<std::unique_ptr<IProxyChangeObserver>> observers;
};

ProxyState& State() {
    // Built on first use, so it is ready even for a caller that runs during the static
    // initialisation of another source file.
    static ProxyState state;
    return state;
}

// Set up with the library, so that the first request does not pay for it.
[[maybe_unused]] const ProxyState& kInitialState = State();

// The text after "://" up to the next "/", cut at its first ":".
std::wstring HostOf(const std::wstring& url) {
    const auto separator = url.find(L"://");
    // An address without a scheme gives an empty host, which matches no exempt entry, so the proxy
    // applies to it.
    if (separator == std::wstring::npos) return {};
    const auto start = separator + 3;
    const auto slash = url.find(L'/', start);
    std::wstring host = url.substr(start, slash == std::wstring::npos ? slash : slash - start);
    const auto colon = host.find(L':');
    if (colon != std::wstring::npos) host.resize(colon);
    return host;
}

// Calls each observer; a failing observer is logged and the next one still hears the change.
template <class Call>
void Notify(ProxyState& state, Call call, const wchar_t* prefix, const wchar_t* unknown) {
    for (const auto& observer : state.observers) {
        try {
            call(*observer);
        } catch (const Exception& error) {
            ErrorMsg(std::wstring(prefix) + error.ErrorMessage());
        } catch (const std::exception& error) {
            const std::string what = error.what();
            ErrorMsg(std::wstring(prefix) +
                     DecodeString<Encoding::UTF8>(what.data(), what.size(),
                                                  ovra::detail::BaseReplacePolicy<wchar_t>(L'\xFFFD')));
        } catch (...) {
            ErrorMsg(unknown);
        }
    }
}

void NotifyProxyChanged(ProxyState& state) {
    Notify(
        state, [&](IProxyChangeObserver& observer) { observer.OnProxyChanged(state.proxy); },
        L"Ошибка при обработке установки интернет-прокси: ",
        L"Незвестная ошибка при обработке установки интернет-прокси");
}

}  // namespace

bool operator==(const InternetProxy& left, const InternetProxy& right) {
    // A new password alone makes the proxies differ, so SetGlobalProxy stores it and notifies.
    return left.address == right.address && left.username == right.username &&
           left.password == right.password;
}

boost::optional<InternetProxy> GetGlobalProxy(const std::wstring& url) {
    ProxyState& state = State();
    std::lock_guard lock(state.mutex);
    if (state.autoconfig || !state.proxy) return boost::none;
    if (state.exemptHosts.count(HostOf(url))) return boost::none;
    return state.proxy;
}

bool SetGlobalProxy(const InternetProxy& proxy) {
    ProxyState& state = State();
    std::lock_guard lock(state.mutex);
    const bool wasAutoconfig = state.autoconfig.exchange(false);
    // Returns false only when nothing changes; leaving autoconfiguration counts as a change.
    if (!wasAutoconfig && state.proxy && *state.proxy == proxy) return false;
    state.proxy = proxy;
    NotifyProxyChanged(state);
    return true;
}

bool SetDirectConnection() {
    ProxyState& state = State();
    std::lock_guard lock(state.mutex);
    const bool wasAutoconfig = state.autoconfig.exchange(false);
    // Autoconfiguration also leaves the proxy empty, so without the first test a switch from it to
    // a direct connection would go unannounced.
    if (!wasAutoconfig && !state.proxy) return false;
    state.proxy = boost::none;
    NotifyProxyChanged(state);
    return true;
}

void UseAutoconfigForGlobalProxy() {
    ProxyState& state = State();
    std::lock_guard lock(state.mutex);
    // A repeated call ends here and observers are not told again.
    if (state.autoconfig.exchange(true)) return;
    state.proxy = boost::none;
    Notify(
        state, [](IProxyChangeObserver& observer) { observer.OnUseAutoconfig(); },
        L"Ошибка при обработке установки автонастроек сети: ",
        L"Незвестная ошибка при обработке установки автонастроек сети");
}

void AddProxyChangeObserver(std::unique_ptr<IProxyChangeObserver> observer) {
    ProxyState& state = State();
    std::lock_guard lock(state.mutex);
    // Observers are kept in order of registration and called in that order; a new one hears later
    // changes but is not told the current setting.
    state.observers.push_back(std::move(observer));
}

}  // namespace ovra::communication
