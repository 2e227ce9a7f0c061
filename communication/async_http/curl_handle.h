// libcurl easy handles and their process-wide cache. A transfer leases a handle under a key
// made of the server, the proxy and the client certificate; when the lease ends the handle
// goes back to the cache (unless it failed, has a client certificate or predates the last
// ClearConnectionsCache) and the next transfer to the same place takes it again.
//
//   ovra::communication::CurlHandleCacheKey key{L"127.0.0.1", 8080, L"http"};
//   auto lease = ovra::communication::GetCurlHandleCache().Take(key);   // a CurlHandleLease
//   curl_easy_setopt(lease->easy, CURLOPT_URL, "http://127.0.0.1:8080/");
//   ovra::communication::CurlHandle::CheckResult(lease.get(), curl_easy_perform(lease->easy));
//
// Each handle also carries the transfer trace, the progress callbacks with the first-byte and
// stall watch, and the TLS key log: when "OVRA_SSLKEYLOGFILE" names a file, the session keys
// of every TLS connection are appended to it (created owner-only) through OpenSSL's key-log
// callback.
#pragma once

#include <curl/curl.h>

#include <boost/optional/optional.hpp>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/datetime/date_time.h"
#include "base/files/tmp_file_stream_device.h"
#include "base/http/context.h"
#include "communication/async_http/transfer_trace.h"
#include "communication/client/auth_options.h"

namespace ovra::communication {

struct CurlHandleCacheKey {
    bool operator<(const CurlHandleCacheKey& other) const;

    std::wstring host;       // IDN (ASCII) form
    unsigned long port = 0;  // 0: the URL names none
    std::wstring scheme;
    int proxyType = 0;
    boost::optional<std::wstring> proxyAddress;
    boost::optional<ClientCertificateAuthOptions> clientCertificate;
};

class CurlHandle {
public:
    using ProgressCallback =
        std::function<int(long long dltotal, long long dlnow, long long ultotal, long long ulnow)>;

    explicit CurlHandle(CurlHandleCacheKey key);
    ~CurlHandle();
    CurlHandle(const CurlHandle&) = delete;
    CurlHandle& operator=(const CurlHandle&) = delete;

    // Resets every option, then sets the defaults of every leased handle (IPv4, no signals,
    // HTTP/2 over TLS unless configured off, the key's proxy and client certificate, the
    // trace, the TLS key log, TCP_NODELAY).
    void ApplyDefaults();
    // Milliseconds, 0 = no limit. A `connectTimeout` of 0 takes `timeout`. The first-byte
    // limit holds while nothing has been received after a complete upload; the stall limit
    // in every other phase.
    void SetTimeouts(int timeout, int connectTimeout, int firstByteTimeout, int stallTimeout);
    // Milliseconds until the first-byte or stall limit of the present phase runs out (0 when
    // it has), for the loop to look again then; empty without a limit or while paused.
    std::optional<int64_t> MsUntilStallLimit() const;
    // Called on every progress report; a non-zero result or an exception aborts the
    // transfer. With a context, the callback runs under it.
    void AddProgressCallback(ProgressCallback callback, std::shared_ptr<IContext> context);
    // Runs the progress callbacks now with the transfer's present counts, for a write
    // callback that works long on what was received (a body that decodes to much): a
    // callback's stop is heard before the write ends, and the time counts as progress, not
    // as a stall. Non-zero, or an exception (kept as for libcurl's calls), ends the transfer.
    int ReportProgress();
    void ResetProgress();
    // "<host>::<address>:" for CURLOPT_CONNECT_TO.
    void AddConnectTo(const CurlHandleCacheKey& key, const std::string& address);
    void ReleaseConnectTo();
    void LogTrace(HttpStatus status) { trace.Log(easy, status); }

    // A non-zero code is remembered (the handle is then never reused); an exception of a
    // progress callback is raised again; otherwise a non-zero code throws CurlError.
    static void CheckResult(CurlHandle* handle, CURLcode code);

    CURL* easy = nullptr;
    CurlHandleCacheKey key;
    uint64_t createdTicks = 0;
    std::unique_ptr<TmpFileStreamDevice> certificateFile;
    std::unique_ptr<TmpFileStreamDevice> privateKeyFile;
    TransferTrace trace;
    std::vector<ProgressCallback> progressCallbacks;
    std::exception_ptr callbackException;
    curl_slist* connectTo = nullptr;
    int firstByteTimeout = 0;
    int stallTimeout = 0;
    // The limit of the phase the last progress report found: first byte or stall.
    int phaseLimit = 0;
    int64_t lastUploaded = 0;
    int64_t lastDownloaded = 0;
    // Milliseconds of the coarse monotonic clock: a step of the wall clock must not read as
    // a stall.
    int64_t lastProgressMs = 0;
    int lastError = 0;
    // Set while the request holds the transfer paused: the wait is then ours, not the
    // server's, and does not count as a stall.
    bool paused = false;

    // How long closing an idle FTP connection waits for the answer to QUIT.
    static constexpr long kQuitAnswerLimitSeconds = 3;

private:
    // The defaults ApplyDefaults sets, on a handle that holds libcurl's own.
    void SetDefaultOptions();
    // Before the cleanup of an FTP handle: its QUIT waits at most kQuitAnswerLimitSeconds.
    void BoundQuitWait();
    int CheckStall(long long dltotal, long long dlnow, long long ultotal, long long ulnow);
    static int Progress(void* handle, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                        curl_off_t ulnow);
};

// Holds one handle; its end writes the trace (status 200 when the request wrote none), resets
// the progress callbacks and the connect-to list, and returns the handle to the cache.
class CurlHandleLease {
public:
    CurlHandleLease() = default;
    explicit CurlHandleLease(std::shared_ptr<CurlHandle> handle) : handle_(std::move(handle)) {}
    CurlHandleLease(CurlHandleLease&& other) noexcept = default;
    CurlHandleLease& operator=(CurlHandleLease&& other) noexcept;
    ~CurlHandleLease();

    CurlHandle* get() const { return handle_.get(); }
    CurlHandle* operator->() const { return handle_.get(); }
    CurlHandle& operator*() const { return *handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    const std::shared_ptr<CurlHandle>& Shared() const { return handle_; }

private:
    void End() noexcept;

    std::shared_ptr<CurlHandle> handle_;
};

class CurlHandleCache {
public:
    CurlHandleCache();
    ~CurlHandleCache();

    // A ready handle for the key: the idle one of an equal key (never for a client
    // certificate), else a new one. Its trace restarts.
    CurlHandleLease Take(const CurlHandleCacheKey& key);
    // Called by a lease's end.
    void Put(const CurlHandleLease& lease);
    // Releases every idle handle; handles on lease now are not taken back.
    void Clear();
    // Releases every idle handle and takes none back from now on.
    void Close();
    // The number of idle handles.
    std::size_t Size() const;

private:
    std::map<CurlHandleCacheKey, std::shared_ptr<CurlHandle>> handles_;
    uint64_t epoch_;
    bool closed_ = false;
    mutable std::mutex mutex_;
};

CurlHandleCache& GetCurlHandleCache();
// Forgets every idle handle and with them their connections.
void ClearConnectionsCache();

// Makes libcurl's one-time set-up (OpenSSL as TLS back end); undone at process exit.
void EnsureCurlGlobalInit();

}  // namespace ovra::communication

namespace ovra::detail {

// Certificate authorities to trust instead of the system's bundle, as a PEM file; empty
// restores the system's. Applies from the next lease of each handle; idle handles and their
// connections are forgotten. Lets tests verify TLS against an authority of their own.
void SetTrustedCaBundle(std::string path);

}  // namespace ovra::detail
