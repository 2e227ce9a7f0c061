// Closing an FTP connection says QUIT and waits for the answer. Against a server that never
// answers, that wait is brief, and it holds up nothing but the operation or the exit that
// closes the connection: the process's other transfers go on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "base/config/config.h"
#include "base/config/config_test_support.h"
#include "base/datetime/date_time.h"
#include "base/files/test_temp_folder.h"
#include "communication/async_http/client.h"
#include "communication/async_http/test_http_server.h"
#include "communication/client/ftp_client.h"
#include "communication/client/test_ftp_server.h"
#include "communication/client/test_quit_withholding_ftp_server.h"

namespace ovra::communication {
namespace {

using test::QuitWithholdingFtpServer;

// Far above what any step here costs on a busy machine, far below the two minutes libcurl
// would wait for an answer to QUIT.
constexpr std::chrono::seconds kCloseLimit(40);

// A sink that runs `onFirstWrite` before it takes its first bytes: a download can be held
// there, with its connection open.
class HeldSink : public std::stringbuf {
public:
    explicit HeldSink(std::function<void()> onFirstWrite) : onFirstWrite_(std::move(onFirstWrite)) {}

protected:
    std::streamsize xsputn(const char* data, std::streamsize size) override {
        if (auto run = std::exchange(onFirstWrite_, nullptr)) run();
        return std::stringbuf::xsputn(data, size);
    }

private:
    std::function<void()> onFirstWrite_;
};

// One download on a thread of its own; the result comes through `done`.
std::shared_future<FtpClient::Result> DownloadOnItsOwnThread(const std::wstring& url,
                                                             std::function<void()> onFirstWrite) {
    auto done = std::make_shared<std::promise<FtpClient::Result>>();
    std::shared_future<FtpClient::Result> result = done->get_future().share();
    std::thread([url, onFirstWrite = std::move(onFirstWrite), done] {
        FtpClient client(Encoding::UTF8);
        HeldSink sink(onFirstWrite);
        std::ostream target(&sink);
        done->set_value(client.Download(url.c_str(), target));
    }).detach();
    return result;
}

template <typename T>
bool Within(const std::shared_future<T>& future, const char* what) {
    if (future.wait_for(kCloseLimit) == std::future_status::ready) return true;
    ADD_FAILURE() << what << ": not done in " << kCloseLimit.count() << " s";
    return false;
}

class FtpConnectionCloseTest : public ::testing::Test {
protected:
    void TearDown() override { testing::ResetStore(); }
};

// Two downloads at once leave two idle connections to one server; the cache keeps the newer
// one and closes the other while an HTTP request of another processor needs a handle.
TEST_F(FtpConnectionCloseTest, UnansweredQuitHoldsUpNoOtherTransfer) {
    QuitWithholdingFtpServer ftp(false);
    ovra::test::TestHttpServer http(false);
    // The first download holds its first bytes until the second has a connection of its own,
    // the second until the first has ended and given its handle back.
    auto secondWrites = std::make_shared<std::promise<void>>();
    std::shared_future<void> secondWriting = secondWrites->get_future().share();
    auto firstEnds = std::make_shared<std::promise<void>>();
    std::shared_future<void> firstEnded = firstEnds->get_future().share();
    auto firstWrites = std::make_shared<std::promise<void>>();
    std::shared_future<void> firstWriting = firstWrites->get_future().share();

    std::shared_future<FtpClient::Result> first =
        DownloadOnItsOwnThread(ftp.FileUrl(), [firstWrites, secondWriting] {
            firstWrites->set_value();
            secondWriting.wait_for(kCloseLimit);
        });
    if (!Within(firstWriting, "the first download")) return;
    std::shared_future<FtpClient::Result> second =
        DownloadOnItsOwnThread(ftp.FileUrl(), [secondWrites, firstEnded] {
            secondWrites->set_value();
            firstEnded.wait_for(kCloseLimit);
        });
    if (!Within(first, "the first download")) return;
    EXPECT_EQ(first.get(), FtpClient::Ok);
    firstEnds->set_value();

    // The older connection is being closed now, its QUIT unanswered.
    ASSERT_TRUE(ftp.AwaitQuit(kCloseLimit));
    async_http::Client client(async_http::RequestProcessor(L"BesideFtp"), L"ovra-test");
    auto request = std::make_unique<async_http::Request>(
        L"http://127.0.0.1:" + std::to_wstring(http.Port()) + L"/text?body=beside");
    request->SetSettings(async_http::Settings());
    Future<async_http::Response> answer = client.Get(std::move(request), 0);
    ASSERT_TRUE(answer.WaitFor(DateTimeDelta(boost::posix_time::seconds(kCloseLimit.count()))))
        << "a request of another processor waited for the FTP connection's close";
    EXPECT_EQ(answer.Get().status, HttpStatus::Ok);
    if (!Within(second, "the second download")) return;
    EXPECT_EQ(second.get(), FtpClient::Ok);
}

// The end of a download never confirmed: the stall limit ends the operation, and closing
// the connection it leaves adds only the brief wait for QUIT.
TEST_F(FtpConnectionCloseTest, DownloadWithoutItsEndEndsNearItsStallLimit) {
    QuitWithholdingFtpServer ftp(true);
    Config::Instance().Set(L"Ядро.Сервер приложений.HttpClientDefaultStallTimeout", L"2000");
    std::shared_future<FtpClient::Result> download = DownloadOnItsOwnThread(ftp.FileUrl(), nullptr);
    if (!Within(download, "the download")) return;
    EXPECT_EQ(download.get(), FtpClient::TimedOut);
}

// FTPS without certificate checks closes the connection of each operation, so that no
// later operation that checks takes it: that close waits for QUIT as briefly as any other,
// and each operation whose transfer went through ends Ok.
TEST_F(FtpConnectionCloseTest, UncheckedFtpsOperationsEndOkWithoutAnAnswerToQuit) {
    test::TestFtpServer ftps(true, true);
    FtpClient client(Encoding::UTF8);
    const std::string user = test::TestFtpServer::kUser;
    const std::string password = test::TestFtpServer::kPassword;
    ServerAuthOptions login;
    login.username = std::wstring(user.begin(), user.end());
    login.password = std::wstring(password.begin(), password.end());
    login.ignoreSslErrors = true;
    client.SetServerOptions(login);
    client.SetSslLevel(FtpClient::All);
    const std::string payload(100000, 'p');
    std::ofstream(ftps.Root() + "/stored.bin", std::ios::binary) << payload;
    std::ostringstream downloaded;
    const struct {
        const char* name;
        std::function<FtpClient::Result()> run;
    } operations[] = {
        {"download",
         [&] { return client.Download(ftps.Url(L"ftp", L"/stored.bin").c_str(), downloaded); }},
        {"upload",
         [&] {
             std::istringstream source(payload);
             return client.Upload(ftps.Url(L"ftp", L"/sent.bin").c_str(), source);
         }},
    };
    for (const auto& operation : operations) {
        SCOPED_TRACE(operation.name);
        const auto started = std::chrono::steady_clock::now();
        ASSERT_EQ(operation.run(), FtpClient::Ok) << client.ErrorText();
        ASSERT_LT(std::chrono::steady_clock::now() - started, kCloseLimit);
    }
    EXPECT_TRUE(downloaded.str() == payload);
    EXPECT_TRUE(test::TempFolder::ReadFile(ftps.Root() + "/sent.bin") == payload);
}

// The idle connections close at exit: the program ends within seconds.
TEST_F(FtpConnectionCloseTest, ExitClosesAnUnansweredConnectionBriefly) {
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QuitWithholdingFtpServer* ftp = new QuitWithholdingFtpServer(false);
            FtpClient client(Encoding::UTF8);
            std::ostringstream target;
            const bool downloaded = client.Download(ftp->FileUrl().c_str(), target) == FtpClient::Ok;
            // An exit that waits as long as libcurl would by itself ends by this signal.
            ::alarm(static_cast<unsigned>(kCloseLimit.count()));
            std::exit(downloaded ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace
}  // namespace ovra::communication
