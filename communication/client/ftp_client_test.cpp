/*
 * Runs FtpClient against servers on the loopback network and checks the result code, the error
 * text, the received bytes and, where files change, the server's folder on disk. The fixture's
 * tests share one plain and one TLS server, so a test that depends on a folder's content removes
 * that folder first. The trusted CA bundle is state shared by the whole process: the suite sets it
 * for the TLS server, and the certificate test changes it and puts it back. The tests outside the
 * fixture start scripted servers of their own, whose announced sizes and data address can differ
 * from what is really sent.
 */
#include "communication/client/ftp_client.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <utility>

#include "base/config/config_test_support.h"
#include "communication/async_http/curl_handle.h"
#include "communication/async_http/test_server_support.h"
#include "communication/client/test_ftp_server.h"
#include "communication/client/test_scripted_ftp_server.h"

namespace ovra::communication {
namespace {

using test::ScriptedFtpServer;
using test::TestFtpServer;

// Turns each byte into one wide character without decoding, so it is right for ASCII only. The
// logins, the passwords and libcurl's messages it is given here must stay within that.
std::wstring Widen(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// Takes the expected text from libcurl itself, as FtpClient's Finish does, so the comparisons hold
// whatever wording the linked libcurl uses.
std::wstring CurlText(CURLcode code) {
    const std::string text = curl_easy_strerror(code);
    return Widen(text);
}

ServerAuthOptions Login(const std::string& password = TestFtpServer::kPassword) {
    ServerAuthOptions login;
    login.username = Widen(TestFtpServer::kUser);
    login.password = Widen(password);
    return login;
}

// Bytes that a text-mode transfer or a C string would damage.
std::string Payload() {
    // Since 7 and 256 have no common factor, i * 7 % 256 runs through all 256 byte values in each
    // stretch of 256 steps, zero, CR and LF among them: i = 1 gives 7, i = 37 gives 259 % 256 = 3.
    // The tail is built with an explicit length, because the one-argument string constructor would
    // stop at its zero byte. Length 7 takes the six written characters and the literal's own
    // closing zero, which makes 200007 bytes in all.
    std::string bytes;
    for (int i = 0; i < 200000; ++i) bytes += static_cast<char>(i * 7 % 256);
    return bytes + std::string("\r\n\0end", 7);
}

bool Exists(const std::string& path) { return boost::filesystem::exists(path); }

// Owns one descriptor and closes it at the end of its life. Declaring the move constructor removes
// the implicit copy, so two objects cannot close the same descriptor. A moved-from object holds
// -1, for which close merely returns an error.
struct Socket {
    Socket() : fd(::socket(AF_INET, SOCK_STREAM, 0)) {}
    ~Socket() { ::close(fd); }
    Socket(Socket&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
    int fd;
};

// The socket listening on 127.0.0.1 at a port the system chose, and that port.
std::pair<Socket, int> ListeningPort(Socket socket) {
    // Value-initialised, so the port is 0, which asks bind to choose a free one. The number is
    // known only after bind, hence getsockname reads it back into the same structure.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof(address);
    // The short-circuit keeps the order bind, listen, getsockname and stops at the first failure.
    // A descriptor of -1 from a failed socket call also ends here, as bind rejects it. Nobody
    // calls accept on this socket: the kernel completes the connection from the backlog, and the
    // client then waits for a greeting that does not come.
    if (::bind(socket.fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(socket.fd, 4) != 0 ||
        ::getsockname(socket.fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error("no local port");
    }
    // The caller has to keep the returned Socket for as long as the port must listen, since its
    // destructor closes it. The port is stored in network byte order and is converted for use in a
    // URL.
    return {std::move(socket), ntohs(address.sin_port)};
}

class FtpClientTest : public ::testing::Test {
protected:
    // Runs once before the fixture's first test, so the servers and their folders outlive the
    // single tests. Trusting the TLS server's authority here lets the TLS cases succeed with
    // verification left on.
    static void SetUpTestSuite() {
        plain = new TestFtpServer(false);
        tls = new TestFtpServer(true);
        ovra::detail::SetTrustedCaBundle(tls->CaFile());
    }
    static void TearDownTestSuite() {
        ovra::detail::SetTrustedCaBundle("");
        delete plain;
        delete tls;
    }
    void TearDown() override { testing::ResetStore(); }

    // Gives a fresh client that is logged in and limited to 20 seconds per operation, so a server
    // that hangs fails a test instead of blocking the run. A later SetServerOptions replaces the
    // login too, so a test that calls it has to supply the credentials again.
    static FtpClient Client(FtpClient::SslLevel level = FtpClient::None) {
        FtpClient client(Encoding::UTF8);
        client.SetServerOptions(Login());
        client.SetSslLevel(level);
        client.SetTimeout(20000);
        return client;
    }

    static TestFtpServer* plain;
    static TestFtpServer* tls;
};
TestFtpServer* FtpClientTest::plain = nullptr;
TestFtpServer* FtpClientTest::tls = nullptr;

TEST_F(FtpClientTest, FilesMoveOverFtpAndFtps) {
    struct Case {
        const char* name;
        TestFtpServer* server;
        FtpClient::SslLevel level;
    };
    // Try appears twice on purpose: against the TLS server it encrypts, against the plain one it
    // falls back to clear FTP and must still succeed. Control or All would fail there, since they
    // require TLS.
    const Case cases[] = {
        {"plain FTP", plain, FtpClient::None},
        {"FTPS, TLS on both connections", tls, FtpClient::All},
        {"FTPS, TLS on the control connection", tls, FtpClient::Control},
        {"TLS when offered", tls, FtpClient::Try},
        {"TLS when offered, by a server without it", plain, FtpClient::Try},
    };
    const std::string payload = Payload();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TestFtpServer& server = *c.server;
        // The plain server is used by two cases and the TLS server by three. Without the removal,
        // the folders of an earlier case would already exist and the upload would not show that it
        // creates them.
        boost::filesystem::remove_all(server.Root() + "/up");
        FtpClient ftp = Client(c.level);

        std::istringstream source(payload);
        // Two levels are missing at this point, /up and /up/nested, so the flag has to create a
        // whole path and not just the last folder.
        ASSERT_EQ(ftp.Upload(server.Url(L"ftp", L"/up/nested/data.bin").c_str(), source, true),
                  FtpClient::Ok)
            << ftp.ErrorText();
        EXPECT_EQ(std::wstring(ftp.ErrorText()), CurlText(CURLE_OK));
        EXPECT_EQ(test::TempFolder::ReadFile(server.Root() + "/up/nested/data.bin"), payload);

        // Without the flag no folder is made.
        std::istringstream again(payload);
        EXPECT_EQ(ftp.Upload(server.Url(L"ftp", L"/up/absent/data.bin").c_str(), again),
                  FtpClient::AccessDenied);
        EXPECT_FALSE(Exists(server.Root() + "/up/absent"));

        // The temporary stream closes at the end of the statement, so the file is complete on disk
        // before the next listing asks for it.
        std::ofstream(server.Root() + "/up/nested/second.txt") << "2";
        boost::filesystem::create_directory(server.Root() + "/up/empty");
        // The stale entry shows that ListDir replaces the vector's content instead of appending to
        // it. The listing of the empty folder below checks the same with the two names left from
        // this call.
        std::vector<std::wstring> names{L"stale"};
        ASSERT_EQ(ftp.ListDir(server.Url(L"ftp", L"/up/nested").c_str(), names), FtpClient::Ok);
        // The server may list names in any order, so they are sorted before the comparison.
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::wstring>{L"data.bin", L"second.txt"}));
        ASSERT_EQ(ftp.ListDir(server.Url(L"ftp", L"/up/empty").c_str(), names), FtpClient::Ok);
        EXPECT_TRUE(names.empty());

        std::ostringstream listing;
        ASSERT_EQ(ftp.ListRaw(server.Url(L"ftp", L"/up/nested").c_str(), listing), FtpClient::Ok);
        // The long listing shows the file size as a decimal number followed by a blank, here
        // "200007 ". The rest of the line depends on the server and is not compared.
        EXPECT_NE(listing.str().find(std::to_string(payload.size()) + " "), std::string::npos);
        EXPECT_NE(listing.str().find(" data.bin"), std::string::npos) << listing.str();

        std::ostringstream target;
        ASSERT_EQ(ftp.Download(server.Url(L"ftp", L"/up/nested/data.bin").c_str(), target),
                  FtpClient::Ok);
        // Compared as a bool, so a mismatch does not print two binary strings of 200007 bytes
        // each.
        EXPECT_TRUE(target.str() == payload);

        // The command acts in the URL's directory, whatever the connection's own.
        std::ofstream(server.Root() + "/data.bin") << "same name at the top";
        ASSERT_EQ(ftp.Delete(server.Url(L"ftp", L"/up/nested/").c_str(), L"data.bin"),
                  FtpClient::Ok)
            << ftp.ErrorText();
        EXPECT_FALSE(Exists(server.Root() + "/up/nested/data.bin"));
        EXPECT_TRUE(Exists(server.Root() + "/up/nested/second.txt"));
        EXPECT_TRUE(Exists(server.Root() + "/data.bin"));
        boost::filesystem::remove(server.Root() + "/data.bin");
    }
}

// The folder as ListDir takes it: with or without its closing "/", the top one too.
TEST_F(FtpClientTest, DeleteTakesTheFolderWrittenEitherWay) {
    boost::filesystem::remove_all(plain->Root() + "/del");
    boost::filesystem::create_directories(plain->Root() + "/del/sub");
    struct Case {
        const wchar_t* folder;
        std::string file;
    } cases[] = {
        {L"/del/sub", "/del/sub/old.txt"},
        {L"/del/sub/", "/del/sub/old.txt"},
        {L"/del", "/del/old.txt"},
        {L"", "/old.txt"},
        {L"/", "/old.txt"},
    };
    FtpClient ftp = Client();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.folder));
        // Each round deletes old.txt, so it has to be created anew for the next way of writing the
        // folder.
        std::ofstream(plain->Root() + c.file) << "old";
        std::ofstream(plain->Root() + "/del/sub/keep.txt") << "keep";
        const std::wstring folder = plain->Url(L"ftp", c.folder);
        std::vector<std::wstring> names;
        ASSERT_EQ(ftp.ListDir(folder.c_str(), names), FtpClient::Ok) << ftp.ErrorText();
        // Looks for one name rather than comparing the whole list, because the folder can hold
        // other entries: /del also lists sub, and the top folder holds what other tests left.
        EXPECT_NE(std::find(names.begin(), names.end(), L"old.txt"), names.end());
        ASSERT_EQ(ftp.Delete(folder.c_str(), L"old.txt"), FtpClient::Ok) << ftp.ErrorText();
        EXPECT_FALSE(Exists(plain->Root() + c.file));
        EXPECT_TRUE(Exists(plain->Root() + "/del/sub/keep.txt"));

        // The file is gone now: the command fails on it, not on the folder.
        EXPECT_EQ(ftp.Delete(folder.c_str(), L"old.txt"), FtpClient::UnknownError);
        // CURLE_QUOTE_ERROR has no case of its own in ResultOf and ends as UnknownError, so only
        // the text tells that the server refused the command. A folder that cannot be entered
        // gives AccessDenied instead, as checked after the loop.
        EXPECT_EQ(std::wstring(ftp.ErrorText()), CurlText(CURLE_QUOTE_ERROR));
    }
    // A folder that is not there fails on the folder.
    EXPECT_EQ(ftp.Delete(plain->Url(L"ftp", L"/del/absent").c_str(), L"keep.txt"),
              FtpClient::AccessDenied);
    EXPECT_TRUE(Exists(plain->Root() + "/del/sub/keep.txt"));
}

TEST_F(FtpClientTest, ListedNamesAreTrimmedAndDecoded) {
    boost::filesystem::remove_all(plain->Root() + "/names");
    boost::filesystem::create_directories(plain->Root() + "/names");
    // A name in UTF-8 and one with surrounding blanks, which the line trimming removes.
    std::ofstream(plain->Root() + "/names/файл.txt") << "1";
    std::ofstream(plain->Root() + "/names/  padded  ") << "2";
    FtpClient ftp = Client();
    std::vector<std::wstring> names;
    ASSERT_EQ(ftp.ListDir(plain->Url(L"ftp", L"/names").c_str(), names), FtpClient::Ok);
    // Wide strings sort by character code, so the Latin "padded" comes before the Cyrillic name.
    // The index 1 used further down relies on this order.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"padded", L"файл.txt"}));

    // The same bytes read as Windows-1251 come back as that code page's letters.
    FtpClient cyrillic(Encoding::Windows1251);
    cyrillic.SetServerOptions(Login());
    ASSERT_EQ(cyrillic.ListDir(plain->Url(L"ftp", L"/names").c_str(), names), FtpClient::Ok);
    std::sort(names.begin(), names.end());
    // UTF-8 stores each of the four Cyrillic letters in two bytes, and Windows-1251 reads each
    // byte as one character, so four letters become eight. The first one, bytes D1 84, turns into
    // "С" and "„". The ASCII ending is the same in both encodings.
    EXPECT_EQ(names[1], L"С„Р°Р№Р».txt");
}

TEST_F(FtpClientTest, PathsAndNamesTravelInTheClientsEncoding) {
    boost::filesystem::remove_all(plain->Root() + "/кириллица");
    FtpClient ftp = Client();
    std::istringstream source("текст");
    ASSERT_EQ(ftp.Upload(plain->Url(L"ftp", L"/кириллица/файл.txt").c_str(), source, true),
              FtpClient::Ok)
        << ftp.ErrorText();
    // Reading the file by its UTF-8 name on disk shows that the path went over the wire in UTF-8,
    // the encoding given to the client.
    EXPECT_EQ(test::TempFolder::ReadFile(plain->Root() + "/кириллица/файл.txt"), "текст");
    // The folder and the file name take separate routes: the folder is encoded as part of the URL,
    // the name by EncodeString into the DELE command. Both must give the same bytes as the upload
    // did for the file to be found.
    ASSERT_EQ(ftp.Delete(plain->Url(L"ftp", L"/кириллица/").c_str(), L"файл.txt"), FtpClient::Ok)
        << ftp.ErrorText();
    EXPECT_FALSE(Exists(plain->Root() + "/кириллица/файл.txt"));
}

TEST_F(FtpClientTest, FailuresGiveTheirResultAndText) {
    std::ofstream(plain->Root() + "/keep.txt") << "keep";
    // A port that nothing listens on, and one whose listener never answers.
    const ovra::test::RefusingLoopbackPort refusing;
    const int closedPort = refusing.Port();
    // The binding keeps the socket open to the end of the test. Were it closed earlier, the
    // connection would be refused and the time-out case would give ConnectFailed.
    const auto [silent, silentPort] = ListeningPort(Socket());
    const std::wstring silentUrl = L"ftp://127.0.0.1:" + std::to_wstring(silentPort) + L"/x";
    struct Case {
        const char* name;
        // Receives a new client for each case, so a changed password, proxy or time-out does not
        // carry over to the next one.
        std::function<FtpClient::Result(FtpClient&)> run;
        FtpClient::Result result;
        std::wstring text;
    };
    std::ostringstream sink;
    const Case cases[] = {
        {"missing file",
         [&](FtpClient& ftp) {
             return ftp.Download(plain->Url(L"ftp", L"/no-such-file").c_str(), sink);
         },
         FtpClient::RemoteFileNotFound, CurlText(CURLE_REMOTE_FILE_NOT_FOUND)},
        {"wrong password",
         [&](FtpClient& ftp) {
             // Replaces the valid login set by the loop. CURLE_LOGIN_DENIED is not listed in
             // ResultOf, so a refused login is reported as UnknownError and is recognisable by its
             // text only.
             ftp.SetServerOptions(Login("wrong"));
             return ftp.Download(plain->Url(L"ftp", L"/keep.txt").c_str(), sink);
         },
         FtpClient::UnknownError, CurlText(CURLE_LOGIN_DENIED)},
        {"deleting a missing file",
         [&](FtpClient& ftp) { return ftp.Delete(plain->Url(L"ftp", L"/").c_str(), L"absent"); },
         FtpClient::UnknownError, CurlText(CURLE_QUOTE_ERROR)},
        {"not an FTP URL",
         [&](FtpClient& ftp) {
             // Transfer limits the handle to "ftp,ftps", so libcurl refuses the http scheme itself
             // and ResultOf maps that to BadUrl.
             return ftp.Download(plain->Url(L"http", L"/keep.txt").c_str(), sink);
         },
         FtpClient::BadUrl, CurlText(CURLE_UNSUPPORTED_PROTOCOL)},
        {"nothing listening",
         [&](FtpClient& ftp) {
             return ftp.Download(
                 (L"ftp://127.0.0.1:" + std::to_wstring(closedPort) + L"/x").c_str(), sink);
         },
         FtpClient::ConnectFailed, CurlText(CURLE_COULDNT_CONNECT)},
        {"no greeting within the time-out",
         [&](FtpClient& ftp) {
             // Overrides the loop's 20 seconds, so the case ends after about 300 milliseconds of
             // waiting for the greeting.
             ftp.SetTimeout(300);
             return ftp.Download(silentUrl.c_str(), sink);
         },
         FtpClient::TimedOut, CurlText(CURLE_OPERATION_TIMEDOUT)},
        // Through a proxy the host is not looked up here: the proxy is what cannot be reached.
        {"proxy for a host unknown here",
         [&](FtpClient& ftp) {
             // The reserved .invalid domain never resolves, so a local lookup would end in a
             // resolution error. Getting CURLE_COULDNT_CONNECT shows that the client went straight
             // to the proxy, whose port is closed.
             InternetProxy proxy;
             proxy.address = L"127.0.0.1:" + std::to_wstring(closedPort);
             ftp.SetProxy(proxy);
             return ftp.Download(L"ftp://host.invalid/x", sink);
         },
         FtpClient::ConnectFailed, CurlText(CURLE_COULDNT_CONNECT)},
        {"upload from a broken stream",
         [&](FtpClient& ftp) {
             std::istringstream broken("data");
             // ReadFromStream answers a bad stream with CURL_READFUNC_ABORT. Without that check
             // the read would return 0 bytes, which libcurl takes for the end of the file, and an
             // empty upload would pass as Ok.
             broken.setstate(std::ios::badbit);
             return ftp.Upload(plain->Url(L"ftp", L"/broken.bin").c_str(), broken);
         },
         FtpClient::Aborted, CurlText(CURLE_ABORTED_BY_CALLBACK)},
        {"name outside the encoding",
         [&](FtpClient& ftp) { return ftp.Delete(plain->Url(L"ftp", L"/").c_str(), L"日本"); },
         FtpClient::InvalidFileName, L"Указано некорректное имя файла"},
        // A line break would smuggle a second command to the server.
        {"name with a line break",
         [&](FtpClient& ftp) {
             return ftp.Delete(plain->Url(L"ftp", L"/").c_str(), L"absent\r\nDELE keep.txt");
         },
         FtpClient::InvalidFileName, L"Указано некорректное имя файла"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Windows-1251 has no Japanese characters, which is what makes the name in the encoding
        // case impossible to send. With UTF-8 the same name would be encoded and reach the server.
        FtpClient ftp(Encoding::Windows1251);
        ftp.SetServerOptions(Login());
        ftp.SetTimeout(20000);
        EXPECT_EQ(c.run(ftp), c.result);
        EXPECT_EQ(std::wstring(ftp.ErrorText()), c.text);
    }
    // The line-break case names this file in its second command, so its survival shows that the
    // command was not run.
    EXPECT_TRUE(Exists(plain->Root() + "/keep.txt"));

    // A failed listing leaves no names behind.
    FtpClient ftp = Client();
    std::vector<std::wstring> names{L"stale"};
    EXPECT_NE(ftp.ListDir(plain->Url(L"ftp", L"/no-such-dir").c_str(), names), FtpClient::Ok);
    EXPECT_TRUE(names.empty());
}

TEST_F(FtpClientTest, FtpsVerifiesTheServerCertificate) {
    std::ofstream(tls->Root() + "/secure.txt") << "secure";
    const std::wstring url = tls->Url(L"ftp", L"/secure.txt");
    struct Case {
        const char* name;
        bool trusted;
        bool ignoreErrors;
        // Kept as int to carry 7, which is not among the enumerators. SslLevel has int as its
        // fixed underlying type, so the cast below is well defined, and Transfer then applies 0
        // for a value outside Try to All.
        int level;
        FtpClient::Result result;
    };
    // The order matters: the fourth case repeats the first right after a transfer without
    // verification. It fails as expected only because Transfer marks that handle with
    // kNotForReuse, so neither its connection nor its TLS session serves the next client.
    const Case cases[] = {
        {"authority not trusted", false, false, FtpClient::All, FtpClient::UnknownError},
        {"authority trusted", true, false, FtpClient::All, FtpClient::Ok},
        {"verification off", false, true, FtpClient::All, FtpClient::Ok},
        // The unverified connection just made is not reused by a client that verifies.
        {"not trusted after verification off", false, false, FtpClient::All,
         FtpClient::UnknownError},
        // A level outside 1 to 3 is plain FTP: no TLS, nothing to verify.
        {"unknown level", false, false, 7, FtpClient::Ok},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the client is used, as the bundle is global and not part of a client's
        // settings.
        ovra::detail::SetTrustedCaBundle(c.trusted ? tls->CaFile() : "");
        FtpClient ftp = Client(static_cast<FtpClient::SslLevel>(c.level));
        ServerAuthOptions login = Login();
        login.ignoreSslErrors = c.ignoreErrors;
        ftp.SetServerOptions(login);
        std::ostringstream target;
        EXPECT_EQ(ftp.Download(url.c_str(), target), c.result) << ftp.ErrorText();
        if (c.result == FtpClient::Ok) {
            EXPECT_EQ(target.str(), "secure");
        } else {
            // A rejected certificate also falls under ResultOf's default, so the text is compared
            // to rule out another cause of UnknownError.
            EXPECT_EQ(std::wstring(ftp.ErrorText()), CurlText(CURLE_PEER_FAILED_VERIFICATION));
        }
    }
    // Later tests of the fixture use the same TLS server with verification on and need its
    // authority trusted again. The loop has only EXPECT checks, so a failed one does not skip this
    // line.
    ovra::detail::SetTrustedCaBundle(tls->CaFile());
}

TEST_F(FtpClientTest, LoginNeverReachesTheLogInClear) {
    testing::SetLogLevel(L"отладочный");
    // Fresh connections, so that each one logs in.
    ClearConnectionsCache();
    testing::LogCapture log;
    for (TestFtpServer* server : {plain, tls}) {
        FtpClient ftp = Client(server == tls ? FtpClient::All : FtpClient::None);
        std::vector<std::wstring> names;
        ASSERT_EQ(ftp.ListDir(server->Url(L"ftp", L"/").c_str(), names), FtpClient::Ok);
    }
    const auto messages = log.Messages();
    // With an empty log the loop below would find no password and prove nothing.
    ASSERT_FALSE(messages.empty());
    std::size_t logins = 0;
    for (const std::wstring& message : messages) {
        EXPECT_EQ(message.find(Widen(TestFtpServer::kPassword)), std::wstring::npos) << message;
        // Counting the USER commands shows that the login dialogue itself was logged, once for
        // each of the two servers. A reused session would send no USER and lower the count.
        if (message.find(L"USER bob") != std::wstring::npos) ++logins;
    }
    // Both sessions logged in and were traced.
    EXPECT_EQ(logins, 2u);
    EXPECT_TRUE(log.Contains(L"PASS ***value hidden***"));
}

// The address in a PASV answer may name any host of the client's network: the data
// connection goes there only when the caller asks for it.
TEST(FtpClientScriptedTest, DataConnectionGoesToTheControlHostUnlessAskedOtherwise) {
    ScriptedFtpServer server("127.0.0.2", "1000", "", 1000);
    struct Case {
        const char* name;
        // Empty means that SetSkipPasvIP is not called, so the first case tests the client's
        // initial value rather than an explicit true.
        std::optional<bool> skipPasvIp;
        char letter;
    };
    const Case cases[] = {
        {"by default", std::nullopt, 'C'},
        {"PASV address skipped", true, 'C'},
        {"PASV address followed", false, 'P'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FtpClient ftp(Encoding::UTF8);
        ftp.SetServerOptions(Login());
        ftp.SetTimeout(60000);
        if (c.skipPasvIp) ftp.SetSkipPasvIP(*c.skipPasvIp);
        std::ostringstream target;
        ASSERT_EQ(ftp.Download(server.Url(L"/file.bin").c_str(), target), FtpClient::Ok)
            << ftp.ErrorText();
        EXPECT_EQ(target.str(), std::string(1000, c.letter));
    }
}

// Whatever size the server announced, the download holds every byte the data connection
// carried.
TEST(FtpClientScriptedTest, DownloadHoldsEveryByteTheServerSent) {
    // The two strings are the sizes the server states, in its SIZE answer and in its 150 reply,
    // while the data connection carries 1000 bytes in each case.
    struct Case {
        const char* name;
        std::string sizeAnswer;
        std::string announced;
    };
    const Case cases[] = {
        {"SIZE smaller than the file", "10", ""},
        {"150 reply smaller than the file, no SIZE", "", "10"},
        {"SIZE larger than the file", "5000", ""},
        {"no size at all", "", ""},
        {"sizes right", "1000", "1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedFtpServer server("127.0.0.1", c.sizeAnswer, c.announced, 1000);
        FtpClient ftp(Encoding::UTF8);
        ftp.SetServerOptions(Login());
        ftp.SetTimeout(60000);
        std::ostringstream target;
        EXPECT_EQ(ftp.Download(server.Url(L"/file.bin").c_str(), target), FtpClient::Ok)
            << ftp.ErrorText();
        // If libcurl relied on the stated size, 10 would cut the content to 10 bytes and still
        // give Ok, and 5000 would end in a partial-file error after 1000 bytes.
        // CURLOPT_IGNORE_CONTENT_LENGTH makes the end of the data connection decide instead.
        EXPECT_EQ(target.str(), std::string(1000, 'C'));
    }
}

}  // namespace
}  // namespace ovra::communication
