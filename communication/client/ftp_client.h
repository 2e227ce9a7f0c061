// FtpClient: a small synchronous FTP and FTPS client. Each operation runs to completion on
// the calling thread, returns a result code and leaves a text describing the outcome in the
// client. Connections come from the transfer engine's handle cache, so they are reused
// across operations and clients; the host is pre-resolved through the library's resolver and
// TLS is verified as for HTTPS.
//
//   ovra::communication::FtpClient ftp(ovra::Encoding::UTF8);
//   std::vector<std::wstring> names;
//   if (ftp.ListDir(L"ftp://127.0.0.1:2121/pub", names) != ovra::communication::FtpClient::Ok) {
//       std::wcerr << ftp.ErrorText() << L"\n";
//   }
//
// One client serves one call at a time; separate clients may run on separate threads.
#pragma once

#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "base/text/encoding.h"
#include "communication/client/auth_options.h"
#include "communication/client/internet_proxy.h"

namespace ovra::communication {

class FtpClient {
public:
    // libcurl's CURLOPT_USE_SSL levels; any other value is applied as None.
    enum SslLevel : int {
        None = 0,     // plain FTP
        Try = 1,      // TLS when the server offers it
        Control = 2,  // TLS required on the control connection
        All = 3,      // TLS required on control and data connections
    };

    enum Result : int {
        Ok = 0,
        UnknownError = 1,
        InitFailed = 2,
        ConnectFailed = 3,
        SendFailed = 4,
        ReceiveFailed = 5,
        UploadFailed = 6,
        RemoteFileNotFound = 7,
        AccessDenied = 8,
        InvalidFileName = 9,
        BadUrl = 10,
        TimedOut = 11,
        Aborted = 12,
    };

    // `encoding` carries URLs and file names on the wire and decodes listed names.
    explicit FtpClient(Encoding::Type encoding);
    ~FtpClient();
    FtpClient(FtpClient&& other) noexcept;
    FtpClient& operator=(FtpClient&& other) noexcept;
    FtpClient(const FtpClient&) = delete;
    FtpClient& operator=(const FtpClient&) = delete;

    // The names in the directory, one per line of the server's name listing (carriage returns
    // and surrounding white space trimmed, blank lines kept as empty names). `names` is
    // emptied first and stays empty unless the result is Ok. "/" is appended to `path`.
    Result ListDir(const wchar_t* path, std::vector<std::wstring>& names);
    // The server's full listing, bytes as received. "/" is appended to `path`.
    Result ListRaw(const wchar_t* path, std::ostream& listing);
    // Every byte the data connection carries, whatever size the server announced.
    Result Download(const wchar_t* url, std::ostream& target);
    // Stores the stream's bytes as the file named by the URL; `createMissingDirs` creates the
    // missing folders of its path. A stream in the bad state aborts the upload (Aborted).
    Result Upload(const wchar_t* url, std::istream& source, bool createMissingDirs);
    Result Upload(const wchar_t* url, std::istream& source) { return Upload(url, source, false); }
    // Removes `fileName` from the directory `url`, written with or without its closing "/".
    // A name the encoding cannot carry, or one with a line break, gives InvalidFileName
    // without contacting the server.
    Result Delete(const wchar_t* url, const wchar_t* fileName);

    void SetProxy(const InternetProxy& proxy);
    // The stored proxy, or one default-constructed proxy shared by all clients.
    const InternetProxy& Proxy() const;
    // Their username and password are the FTP login; ignoreSslErrors turns off verification.
    void SetServerOptions(const ServerAuthOptions& options);
    const ServerAuthOptions& ServerOptions() const;
    // Milliseconds, 0 for none: bounds the whole operation, the connection and the host's
    // pre-resolution.
    void SetTimeout(int timeout);
    int Timeout() const;
    // The outcome of the last operation (libcurl's description, also of success); valid until
    // the next operation or the client's end.
    const wchar_t* ErrorText() const;
    void SetSslLevel(SslLevel level);
    SslLevel GetSslLevel() const;
    // True (the default): data transfers connect to the control connection's address, not to
    // the one in the server's PASV answer. False follows the PASV answer.
    void SetSkipPasvIP(bool skip);

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace ovra::communication
