#include "communication/async_http/curl_handle.h"

#include <fcntl.h>
#include <openssl/ssl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <tuple>

#include "base/config/config.h"
#include "base/http/session.h"
#include "base/log/log_timestamp.h"
#include "base/text/encoding.h"
#include "base/text/format.h"
#include "communication/async_http/curl_error.h"

namespace ovra::communication {
namespace {

// The stall watch's clock. libcurl asks on every pass of every transfer, some thirty times
// a small request, and the precise clock's read costs about five times the coarse one's;
// the coarse clock steps a few milliseconds at a time, the watch's limits are hundreds.
int64_t StallClockMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The receive buffer of a transfer, as the curl command sets it: libcurl's default of 16 KB
// makes a large body cost six times the reads, polls and writes.
constexpr long kReceiveBufferSize = 102400;

std::mutex trustedCaMutex;
std::string trustedCaBundle;

std::string TrustedCaBundle() {
    std::lock_guard lock(trustedCaMutex);
    return trustedCaBundle;
}

// libcurl's set-up, undone at exit after the transfers it serves. A transfer after that (an
// exit handler's or a static destructor's) makes it again, and the exit undoes it again.
constinit std::mutex curlGlobalMutex;
constinit std::atomic<bool> curlGlobalMade{false};

void EndCurlGlobal() {
    std::lock_guard lock(curlGlobalMutex);
    if (curlGlobalMade.exchange(false)) curl_global_cleanup();
}

std::string Utf8(const std::wstring& text) {
    return EncodeString<Encoding::UTF8>(text.data(), text.size(), ExceptionThrowPolicy());
}

// The TLS key log named by "OVRA_SSLKEYLOGFILE": opened once, owner-only when created, and
// appended to. Debian's libcurl only reads "SSLKEYLOGFILE", so the keys are written through
// OpenSSL's own callback on every SSL context the library's handles create.
class KeyLog {
public:
    static KeyLog& Instance() {
        // Never destroyed, its file open until the process ends: transfers during the exit
        // still write their keys there, and a closed number could name another file by then.
        static KeyLog* const log = new KeyLog();
        return *log;
    }
    bool Enabled() const { return fd_ >= 0; }
    void Write(const char* line) {
        std::string text = std::string(line) + "\n";
        std::lock_guard lock(mutex_);
        const char* data = text.data();
        std::size_t left = text.size();
        while (left > 0) {
            const ssize_t written = ::write(fd_, data, left);
            if (written <= 0) return;
            data += written;
            left -= static_cast<std::size_t>(written);
        }
    }

private:
    KeyLog() {
        const char* path = std::getenv("OVRA_SSLKEYLOGFILE");
        if (path && *path) fd_ = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    }
    int fd_ = -1;
    std::mutex mutex_;
};

void KeyLogLine(const SSL*, const char* line) { KeyLog::Instance().Write(line); }

CURLcode AttachKeyLog(CURL*, void* sslContext, void*) {
    SSL_CTX_set_keylog_callback(static_cast<SSL_CTX*>(sslContext), &KeyLogLine);
    return CURLE_OK;
}

std::unique_ptr<TmpFileStreamDevice> WriteTemporaryFile(const std::vector<unsigned char>& bytes) {
    auto file = std::make_unique<TmpFileStreamDevice>();
    file->write(reinterpret_cast<const char*>(bytes.data()),
                static_cast<std::streamsize>(bytes.size()));
    return file;
}

}  // namespace

void EnsureCurlGlobalInit() {
    if (curlGlobalMade.load(std::memory_order_acquire)) return;
    std::lock_guard lock(curlGlobalMutex);
    if (curlGlobalMade.load(std::memory_order_relaxed)) return;
    curl_global_sslset(CURLSSLBACKEND_OPENSSL, nullptr, nullptr);
    curl_global_init(CURL_GLOBAL_ALL);
    // After what made it first: the exit undoes it after their stops.
    std::atexit(&EndCurlGlobal);
    curlGlobalMade.store(true, std::memory_order_release);
}

bool CurlHandleCacheKey::operator<(const CurlHandleCacheKey& other) const {
    if (int c = host.compare(other.host)) return c < 0;
    if (port != other.port) return port < other.port;
    if (int c = scheme.compare(other.scheme)) return c < 0;
    if (proxyAddress.has_value() != other.proxyAddress.has_value()) return !proxyAddress;
    if (proxyAddress) {
        if (int c = proxyAddress->compare(*other.proxyAddress)) return c < 0;
    }
    if (proxyType != other.proxyType) return proxyType < other.proxyType;
    if (!other.clientCertificate) return false;
    if (!clientCertificate) return true;
    return *clientCertificate < *other.clientCertificate;
}

CurlHandle::CurlHandle(CurlHandleCacheKey handleKey) : key(std::move(handleKey)) {
    EnsureCurlGlobalInit();
    easy = curl_easy_init();
    createdTicks = logging::Rdtsc();
    trace.Restart();
    // A new handle holds libcurl's defaults already: resetting it would only cost the time.
    SetDefaultOptions();
}

CurlHandle::~CurlHandle() {
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 100L);
    ReleaseConnectTo();
    callbackException = nullptr;
    progressCallbacks.clear();
    if (key.scheme == L"ftp" || key.scheme == L"ftps") BoundQuitWait();
    curl_easy_cleanup(easy);
}

void CurlHandle::BoundQuitWait() {
    // The cleanup says QUIT on the handle's idle FTP connection and waits for the answer,
    // by default two minutes, whatever the handle's own limits: libcurl closes it through an
    // inner handle that takes its answer limit from the last transfer started. A transfer
    // without a URL starts and fails at once, with no connection made, and hands it ours.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 1L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, nullptr);
    curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, kQuitAnswerLimitSeconds);
    curl_easy_setopt(easy, CURLOPT_URL, nullptr);
    (void)curl_easy_perform(easy);
}

void CurlHandle::ApplyDefaults() {
    curl_easy_reset(easy);
    SetDefaultOptions();
}

void CurlHandle::SetDefaultOptions() {
    curl_easy_setopt(easy, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    // Read for every new or reused handle: the name is made once, and never destroyed, so that
    // transfers during the exit still read it.
    static const std::wstring& kUseHttp2 =
        *new std::wstring(L"Ядро.Сервер приложений.ИспользоватьHTTP2");
    const bool http2 = Config::Instance().Get<bool>(kUseHttp2, true);
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION,
                     static_cast<long>(http2 ? CURL_HTTP_VERSION_2TLS : CURL_HTTP_VERSION_1_1));
    if (key.proxyAddress) {
        curl_easy_setopt(easy, CURLOPT_PROXY, Utf8(*key.proxyAddress).c_str());
        curl_easy_setopt(easy, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
        if (key.proxyType == CURLPROXY_HTTP || key.proxyType == CURLPROXY_SOCKS5 ||
            key.proxyType == CURLPROXY_SOCKS5_HOSTNAME) {
            curl_easy_setopt(easy, CURLOPT_PROXYTYPE, static_cast<long>(key.proxyType));
        }
        curl_easy_setopt(easy, CURLOPT_HTTPPROXYTUNNEL, 1L);
        curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    }
    if (key.clientCertificate && !key.clientCertificate->empty()) {
        const ClientCertificateAuthOptions& certificate = *key.clientCertificate;
        privateKeyFile = WriteTemporaryFile(certificate.privateKey);
        curl_easy_setopt(easy, CURLOPT_SSLKEYTYPE, certificate.privateKeyType.c_str());
        curl_easy_setopt(easy, CURLOPT_SSLKEY, privateKeyFile->get_file_path().c_str());
        curl_easy_setopt(easy, CURLOPT_KEYPASSWD, certificate.privateKeyPassword.c_str());
        certificateFile = WriteTemporaryFile(certificate.certificate);
        curl_easy_setopt(easy, CURLOPT_SSLCERT, certificateFile->get_file_path().c_str());
        curl_easy_setopt(easy, CURLOPT_KEYPASSWD, certificate.certificatePassword.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &TransferTrace::DebugCallback);
    curl_easy_setopt(easy, CURLOPT_DEBUGDATA, &trace);
    curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);
    if (key.scheme == L"ftp") curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    if (KeyLog::Instance().Enabled()) {
        curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &AttachKeyLog);
    }
    if (const std::string bundle = TrustedCaBundle(); !bundle.empty()) {
        curl_easy_setopt(easy, CURLOPT_CAINFO, bundle.c_str());
    }
}

void CurlHandle::SetTimeouts(int timeout, int connectTimeout, int firstByte, int stall) {
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(connectTimeout != 0 ? connectTimeout : timeout));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout));
    firstByteTimeout = firstByte;
    stallTimeout = stall;
    // Nothing is received yet: the first byte is awaited once the request is sent.
    phaseLimit = firstByte;
    if (firstByte != 0 || stall != 0) {
        lastProgressMs = StallClockMs();
        AddProgressCallback(
            [this](long long dltotal, long long dlnow, long long ultotal, long long ulnow) {
                return CheckStall(dltotal, dlnow, ultotal, ulnow);
            },
            nullptr);
    }
}

int CurlHandle::CheckStall(long long, long long dlnow, long long ultotal, long long ulnow) {
    const int64_t now = StallClockMs();
    if (paused || dlnow != lastDownloaded || ulnow != lastUploaded) {
        lastDownloaded = dlnow;
        lastUploaded = ulnow;
        lastProgressMs = now;
        return 0;
    }
    const int limit = dlnow == 0 && ulnow >= ultotal ? firstByteTimeout : stallTimeout;
    phaseLimit = limit;
    if (limit != 0 && now - lastProgressMs > limit) {
        throw CurlError(CURLE_OPERATION_TIMEDOUT);
    }
    return 0;
}

std::optional<int64_t> CurlHandle::MsUntilStallLimit() const {
    if (paused || phaseLimit == 0) return std::nullopt;
    // The limit runs out once more than `phaseLimit` milliseconds have passed.
    return std::max<int64_t>(lastProgressMs + phaseLimit + 1 - StallClockMs(), 0);
}

void CurlHandle::AddProgressCallback(ProgressCallback callback, std::shared_ptr<IContext> context) {
    if (!callback) return;
    if (progressCallbacks.empty()) {
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &CurlHandle::Progress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    }
    if (!context) {
        progressCallbacks.push_back(std::move(callback));
        return;
    }
    progressCallbacks.push_back(
        [callback = std::move(callback), context = std::move(context)](
            long long dltotal, long long dlnow, long long ultotal, long long ulnow) {
            ContextPusher scope(*context);
            return callback(dltotal, dlnow, ultotal, ulnow);
        });
}

int CurlHandle::Progress(void* data, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal,
                         curl_off_t ulnow) {
    auto* handle = static_cast<CurlHandle*>(data);
    try {
        for (const ProgressCallback& callback : handle->progressCallbacks) {
            if (int result = callback(dltotal, dlnow, ultotal, ulnow)) return result;
        }
    } catch (...) {
        handle->callbackException = std::current_exception();
        return 1;
    }
    return 0;
}

int CurlHandle::ReportProgress() {
    if (progressCallbacks.empty()) return 0;
    curl_off_t dltotal = 0, dlnow = 0, ultotal = 0, ulnow = 0;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &dltotal);
    curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &dlnow);
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_UPLOAD_T, &ultotal);
    curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &ulnow);
    lastProgressMs = StallClockMs();
    // An unknown total is -1 here; libcurl reports it to the callbacks as 0.
    return Progress(this, std::max<curl_off_t>(dltotal, 0), dlnow, std::max<curl_off_t>(ultotal, 0),
                    ulnow);
}

void CurlHandle::ResetProgress() {
    progressCallbacks.clear();
    paused = false;
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, nullptr);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, nullptr);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 1L);
    callbackException = nullptr;
}

void CurlHandle::AddConnectTo(const CurlHandleCacheKey& forKey, const std::string& address) {
    const std::string entry = Utf8(forKey.host) + "::" + address + ":";
    connectTo = curl_slist_append(connectTo, entry.c_str());
}

void CurlHandle::ReleaseConnectTo() {
    if (!connectTo) return;
    // The option must never point at the freed list.
    curl_easy_setopt(easy, CURLOPT_CONNECT_TO, nullptr);
    curl_slist_free_all(connectTo);
    connectTo = nullptr;
}

void CurlHandle::CheckResult(CurlHandle* handle, CURLcode code) {
    if (handle) {
        if (code != CURLE_OK) handle->lastError = code;
        if (handle->callbackException) std::rethrow_exception(handle->callbackException);
    }
    if (code != CURLE_OK) throw CurlError(code);
}

CurlHandleLease& CurlHandleLease::operator=(CurlHandleLease&& other) noexcept {
    if (this != &other) {
        End();
        handle_ = std::move(other.handle_);
    }
    return *this;
}

CurlHandleLease::~CurlHandleLease() { End(); }

void CurlHandleLease::End() noexcept {
    if (!handle_) return;
    handle_->LogTrace(HttpStatus::Ok);
    try {
        handle_->trace.Restart();
        handle_->ResetProgress();
        handle_->ReleaseConnectTo();
        GetCurlHandleCache().Put(*this);
    } catch (...) {
        // The handle is then simply not reused.
    }
    handle_.reset();
}

CurlHandleCache::CurlHandleCache() : epoch_(logging::Rdtsc()) {}

CurlHandleCache::~CurlHandleCache() = default;

CurlHandleLease CurlHandleCache::Take(const CurlHandleCacheKey& key) {
    std::shared_ptr<CurlHandle> handle;
    if (!key.clientCertificate) {
        std::lock_guard lock(mutex_);
        const auto found = handles_.find(key);
        if (found != handles_.end()) {
            handle = std::move(found->second);
            handles_.erase(found);
        }
    }
    // Made or reset outside the lock: every transfer of the process takes it.
    if (handle) {
        handle->ApplyDefaults();
    } else {
        handle = std::make_shared<CurlHandle>(key);
    }
    handle->trace.Restart();
    return CurlHandleLease(std::move(handle));
}

void CurlHandleCache::Put(const CurlHandleLease& lease) {
    if (!lease) return;
    const std::shared_ptr<CurlHandle>& handle = lease.Shared();
    if (handle->key.clientCertificate || handle->lastError != 0) return;
    // The handle this one replaces ends after the lock: its end may close a connection,
    // which for FTP waits for the server's answer.
    std::shared_ptr<CurlHandle> replaced;
    std::lock_guard lock(mutex_);
    if (closed_ || handle->createdTicks < epoch_) return;
    const auto found = handles_.find(handle->key);
    if (found == handles_.end()) {
        handles_.emplace(handle->key, handle);
    } else if (found->second->createdTicks < handle->createdTicks) {
        replaced = std::move(found->second);
        found->second = handle;
    }
}

void CurlHandleCache::Clear() {
    std::map<CurlHandleCacheKey, std::shared_ptr<CurlHandle>> released;
    std::lock_guard lock(mutex_);
    released.swap(handles_);
    epoch_ = logging::Rdtsc();
}

void CurlHandleCache::Close() {
    std::map<CurlHandleCacheKey, std::shared_ptr<CurlHandle>> released;
    std::lock_guard lock(mutex_);
    released.swap(handles_);
    closed_ = true;
}

std::size_t CurlHandleCache::Size() const {
    std::lock_guard lock(mutex_);
    return handles_.size();
}

CurlHandleCache& GetCurlHandleCache() {
    // libcurl's set-up first, so that it is undone only after the idle handles are gone.
    EnsureCurlGlobalInit();
    // Never destroyed: a CurlWorker thread may still end a lease while the process exits.
    // At exit the idle handles go and no handle is taken back any more.
    static CurlHandleCache* const cache = new CurlHandleCache;
    static const struct CloseAtExit {
        ~CloseAtExit() { cache->Close(); }
    } closeAtExit;
    return *cache;
}

void ClearConnectionsCache() { GetCurlHandleCache().Clear(); }

}  // namespace ovra::communication

namespace ovra::detail {

void SetTrustedCaBundle(std::string path) {
    {
        std::lock_guard lock(communication::trustedCaMutex);
        communication::trustedCaBundle = std::move(path);
    }
    // A connection verified under the former trust must not be reused under the new one.
    communication::ClearConnectionsCache();
}

}  // namespace ovra::detail
