#include "communication/client/ftp_client.h"

#include <curl/curl.h>

#include <boost/algorithm/string/trim.hpp>
#include <functional>
#include <optional>
#include <sstream>
#include <variant>

#include "base/config/config.h"
#include "base/text/utf8.h"
#include "communication/async_http/async_request.h"
#include "communication/async_http/configure_curl_handle.h"
#include "communication/async_http/curl_error.h"
#include "communication/async_http/domain_resolution.h"
#include "communication/async_http/settings.h"

namespace ovra::communication {
namespace {

constexpr wchar_t kInvalidFileName[] = L"Указано некорректное имя файла";
constexpr wchar_t kUnknownError[] = L"Неизвестная ошибка";
// A handle's error mark that keeps it out of the handle cache; no libcurl code has it.
constexpr int kNotForReuse = -1;

// The same choice as the handle's configuration makes.
bool VerificationIsOff(const async_http::Settings& settings) {
    if (settings.serverOptions) return settings.serverOptions->ignoreSslErrors;
    return Config::Instance().Get<bool>(L"Ядро.Сервер приложений.ИгнорироватьОшибкиSSLПоУмолчанию",
                                        false);
}

size_t WriteToStream(char* data, size_t size, size_t count, void* target) {
    auto* stream = static_cast<std::ostream*>(target);
    if (!stream) return 0;
    // A stream that cannot tell its position gives -1 twice and so a short count, which
    // fails the transfer like any failed write.
    const std::streamoff before = stream->tellp();
    stream->write(data, static_cast<std::streamsize>(size * count));
    const std::streamoff after = stream->tellp();
    if (before < 0 || after < 0) return 0;
    return static_cast<size_t>(after - before);
}

size_t ReadFromStream(char* data, size_t size, size_t count, void* source) {
    auto* stream = static_cast<std::istream*>(source);
    if (!stream || stream->bad()) return CURL_READFUNC_ABORT;
    stream->read(data, static_cast<std::streamsize>(size * count));
    return static_cast<size_t>(stream->gcount());
}

FtpClient::Result ResultOf(CURLcode code) {
    switch (code) {
        case CURLE_OK:
            return FtpClient::Ok;
        case CURLE_FAILED_INIT:
            return FtpClient::InitFailed;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_SSL_CONNECT_ERROR:
            return FtpClient::ConnectFailed;
        case CURLE_HTTP_POST_ERROR:
        case CURLE_SEND_ERROR:
            return FtpClient::SendFailed;
        case CURLE_RECV_ERROR:
            return FtpClient::ReceiveFailed;
        case CURLE_UPLOAD_FAILED:
            return FtpClient::UploadFailed;
        case CURLE_REMOTE_FILE_NOT_FOUND:
            return FtpClient::RemoteFileNotFound;
        case CURLE_REMOTE_ACCESS_DENIED:
            return FtpClient::AccessDenied;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return FtpClient::BadUrl;
        case CURLE_OPERATION_TIMEDOUT:
            return FtpClient::TimedOut;
        case CURLE_ABORTED_BY_CALLBACK:
            return FtpClient::Aborted;
        default:
            return FtpClient::UnknownError;
    }
}

std::wstring Utf8Text(const char* text) {
    return ovra::detail::DecodeUtf8Replacing(text, std::char_traits<char>::length(text));
}

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

class FtpClient::Impl {
public:
    using SetOptions = std::function<void(CURL* easy)>;

    explicit Impl(Encoding::Type encoding) : encoding(encoding) {}

    // Runs one transfer of the URL with the options every operation shares plus its own.
    Result Perform(const std::wstring& url, const SetOptions& setOwnOptions);

    Encoding::Type encoding;
    std::wstring errorText;
    async_http::Settings settings;
    SslLevel sslLevel = None;
    // The address in a PASV answer may name any host of the client's network, chosen by the
    // server or by anyone on the path of a plain session.
    bool skipPasvIp = true;

private:
    Result Transfer(const std::wstring& url, const SetOptions& setOwnOptions);
    Result Finish(CurlHandle& handle, CURLcode code);
};

FtpClient::Result FtpClient::Impl::Perform(const std::wstring& url,
                                           const SetOptions& setOwnOptions) {
    errorText.clear();
    try {
        return Transfer(url, setOwnOptions);
    } catch (const IncorrectUrlException& e) {
        errorText = e.ErrorMessage();
        return BadUrl;
    } catch (const Exception& e) {
        errorText = e.ErrorMessage();
        return UnknownError;
    } catch (const std::exception& e) {
        errorText = Utf8Text(e.what());
        return UnknownError;
    } catch (...) {
        errorText = kUnknownError;
        return UnknownError;
    }
}

FtpClient::Result FtpClient::Impl::Transfer(const std::wstring& url,
                                            const SetOptions& setOwnOptions) {
    // The same pre-resolution rule as for HTTP requests: never through a proxy.
    const std::optional<std::optional<int>> timeout = GetDomainResolveTimeout(url, settings);
    // Declared before the lease, so that it is released after the handle went back.
    DomainResolution resolution(timeout.value_or(std::nullopt), nullptr);
    if (timeout) resolution.Start(url);

    auto configured = ConfigureCurlHandle(url, encoding, settings, resolution, nullptr);
    if (auto* failure = std::get_if<std::wstring>(&configured)) {
        errorText = *failure;
        return ConnectFailed;
    }
    CurlHandleLease& lease = std::get<CurlHandleLease>(configured);
    CURL* easy = lease->easy;
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp,ftps");
    const long useSsl = sslLevel >= Try && sslLevel <= All ? static_cast<long>(sslLevel) : 0L;
    curl_easy_setopt(easy, CURLOPT_USE_SSL, useSsl);
    curl_easy_setopt(easy, CURLOPT_FTP_SKIP_PASV_IP, skipPasvIp ? 1L : 0L);
    // libcurl would hand a TLS session made without verification to a later operation that
    // verifies, on the same server: such a handle does not go back to the cache, and its
    // end closes the connection, waiting for the answer to QUIT as briefly as any handle's
    // end. Closed by libcurl inside the transfer, the connection would wait for it as long
    // as for any answer of the server.
    const bool unverified = useSsl != 0 && VerificationIsOff(settings);
    setOwnOptions(easy);
    // Options stay on the handle: its next lease starts again from libcurl's defaults.
    const CURLcode code = curl_easy_perform(easy);
    if (unverified) lease->lastError = kNotForReuse;
    return Finish(*lease, code);
}

FtpClient::Result FtpClient::Impl::Finish(CurlHandle& handle, CURLcode code) {
    // A failed handle never goes back to the cache.
    if (code != CURLE_OK) handle.lastError = code;
    if (handle.callbackException) {
        const std::exception_ptr captured = handle.callbackException;
        try {
            std::rethrow_exception(captured);
        } catch (const CurlError& e) {
            code = static_cast<CURLcode>(e.ErrorCode());
        }
    }
    errorText = Utf8Text(curl_easy_strerror(code));
    return ResultOf(code);
}

FtpClient::FtpClient(Encoding::Type encoding) : impl_(std::make_unique<Impl>(encoding)) {}

FtpClient::~FtpClient() = default;
FtpClient::FtpClient(FtpClient&& other) noexcept = default;
FtpClient& FtpClient::operator=(FtpClient&& other) noexcept = default;

FtpClient::Result FtpClient::ListDir(const wchar_t* path, std::vector<std::wstring>& names) {
    names.clear();
    const std::wstring url = std::wstring(path) + L"/";
    std::ostringstream buffer;
    const Result result = impl_->Perform(url, [&](CURL* easy) {
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteToStream);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, static_cast<std::ostream*>(&buffer));
        curl_easy_setopt(easy, CURLOPT_DIRLISTONLY, 1L);
    });
    if (result != Ok) return result;
    std::istringstream lines(buffer.str());
    std::string line;
    while (std::getline(lines, line)) {
        // The global locale's white space, so a carriage return goes too.
        boost::algorithm::trim(line);
        names.push_back(DecodeString(line.data(), line.size(), impl_->encoding,
                                     ovra::detail::BaseReplacePolicy<wchar_t>(L'\xFFFD')));
    }
    return result;
}

FtpClient::Result FtpClient::ListRaw(const wchar_t* path, std::ostream& listing) {
    const std::wstring url = std::wstring(path) + L"/";
    return impl_->Perform(url, [&](CURL* easy) {
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteToStream);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &listing);
    });
}

FtpClient::Result FtpClient::Download(const wchar_t* url, std::ostream& target) {
    return impl_->Perform(url, [&](CURL* easy) {
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteToStream);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &target);
        // libcurl would stop reading at the size the server announced (SIZE, or the 150
        // reply) and report success: a file that grew since, or a server that answers
        // wrong, would arrive cut. Read what the data connection carries, to its end.
        curl_easy_setopt(easy, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    });
}

FtpClient::Result FtpClient::Upload(const wchar_t* url, std::istream& source,
                                    bool createMissingDirs) {
    return impl_->Perform(url, [&](CURL* easy) {
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &ReadFromStream);
        curl_easy_setopt(easy, CURLOPT_READDATA, &source);
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
        if (createMissingDirs) {
            curl_easy_setopt(easy, CURLOPT_FTP_CREATE_MISSING_DIRS,
                             static_cast<long>(CURLFTP_CREATE_DIR_RETRY));
        }
    });
}

FtpClient::Result FtpClient::Delete(const wchar_t* url, const wchar_t* fileName) {
    const std::wstring name(fileName);
    std::string command = "DELE ";
    try {
        command += EncodeString(name.data(), name.size(), impl_->encoding, ExceptionThrowPolicy());
    } catch (const EncodeException&) {
        impl_->errorText = kInvalidFileName;
        return InvalidFileName;
    }
    // A line break would end the command and let the rest of the name run as commands of
    // its own on the server.
    if (command.find_first_of("\r\n") != std::string::npos) {
        impl_->errorText = kInvalidFileName;
        return InvalidFileName;
    }
    std::unique_ptr<curl_slist, SlistDeleter> quote(curl_slist_append(nullptr, command.c_str()));
    if (!quote) throw std::bad_alloc();
    // The URL names the folder, written with or without its closing "/" as for ListDir:
    // without it libcurl would take the folder's last name for a file and fail on it before
    // the command is sent.
    std::wstring folder(url);
    if (folder.empty() || folder.back() != L'/') folder += L'/';
    return impl_->Perform(folder, [&](CURL* easy) {
        // Sent once the session has changed into the URL's directory: a command sent before
        // would act in whatever directory the (possibly reused) connection is in.
        curl_easy_setopt(easy, CURLOPT_POSTQUOTE, quote.get());
        // Only the command is wanted, not the directory's listing.
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    });
}

void FtpClient::SetProxy(const InternetProxy& proxy) { impl_->settings.SetProxy(proxy); }

const InternetProxy& FtpClient::Proxy() const {
    static const InternetProxy kNone;
    return impl_->settings.proxy ? *impl_->settings.proxy : kNone;
}

void FtpClient::SetServerOptions(const ServerAuthOptions& options) {
    impl_->settings.SetServerOptions(options);
}

const ServerAuthOptions& FtpClient::ServerOptions() const {
    return impl_->settings.ServerOptionsOrDefault();
}

void FtpClient::SetTimeout(int timeout) { impl_->settings.timeout = timeout; }

int FtpClient::Timeout() const { return impl_->settings.timeout; }

const wchar_t* FtpClient::ErrorText() const { return impl_->errorText.c_str(); }

void FtpClient::SetSslLevel(SslLevel level) { impl_->sslLevel = level; }

FtpClient::SslLevel FtpClient::GetSslLevel() const { return impl_->sslLevel; }

void FtpClient::SetSkipPasvIP(bool skip) { impl_->skipPasvIp = skip; }

}  // namespace ovra::communication
