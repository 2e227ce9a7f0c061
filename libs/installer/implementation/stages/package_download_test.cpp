#include "libs/installer/implementation/stages/package_download.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/algorithm/string/predicate.hpp>
#include <boost/filesystem/operations.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/files/test_temp_folder.h"
#include "communication/async_http/test_http_server.h"
#include "installer/app/log_capture.h"
#include "libs/installer/implementation/stages/classic_path_locale.h"
#include "libs/installer/implementation/stages/http_test_limits.h"
#include "libs/installer/implementation/stages/ovra_http_client.h"
#include "libs/installer/implementation/stages/remote_schema.h"
#include "libs/installer/implementation/stages/remote_version.h"
#include "libs/pipeline/pipeline/co_invoker.h"
#include "libs/pipeline/pipeline/pipeline_test_support.h"

namespace ovra::zenkard {
namespace {

namespace fs = boost::filesystem;

TEST(SelectDownloadDstsTest, MakesAPrivateFolderRemovedWithTheContext) {
    testing::PipelineTestContext test;
    fs::path folder;
    {
        PipelineContext shared;
        const std::optional<fs::path> dst =
            SelectDownloadDsts(test.context, shared).Do("pkg.tar.gz");
        ASSERT_TRUE(dst.has_value());
        EXPECT_EQ(dst->filename(), "pkg.tar.gz");
        folder = dst->parent_path();
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(
            SelectDownloadDsts(test.context, shared).Do("../escape")->parent_path().parent_path(),
            folder.parent_path());
    }
    EXPECT_FALSE(fs::exists(folder));
}

TEST(SelectDownloadDstsTest, TakesNonAsciiNamesWhateverTheLocale) {
    testing::PipelineTestContext test;
    PipelineContext shared;
    const std::string name = std::string(testing::kOddName) + ".tar.gz";
    testing::ClassicPathLocale classic;
    ASSERT_TRUE(classic.ConversionFails(name));
    const std::optional<fs::path> dst = SelectDownloadDsts(test.context, shared).Do(name);
    ASSERT_TRUE(dst.has_value());
    EXPECT_EQ(dst->filename().string(), name);
    shared.archive_file = fs::path("/") / name;
    EXPECT_EQ(SelectDownloadDsts(test.context, shared).Do("other"), shared.archive_file);
}

TEST(SelectDownloadDstsTest, KeepsAnArchiveChosenBefore) {
    testing::PipelineTestContext test;
    PipelineContext shared;
    shared.archive_file = "/somewhere/given.tar.gz";
    EXPECT_EQ(SelectDownloadDsts(test.context, shared).Do("other"), shared.archive_file);
}

class DownloadArchiveTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new ovra::test::TestHttpServer(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    static std::string Url(const std::string& path) {
        return "http://127.0.0.1:" + std::to_string(server_->Port()) + path;
    }

    std::optional<fs::path> Download(const std::string& path, const fs::path& dst,
                                     const HttpTimeouts& limits = testing::kRoomyLimits) {
        CoInvoker<> invoker(test.context, L"Download ");
        DownloadArchive stage(test.context, client, limits);
        bool done = false;
        std::optional<fs::path> result;
        invoker.Start(
            [&] {
                result = stage.Do(Url(path), dst);
                lastFailure = stage.LastFailure();
                done = true;
            },
            [](std::exception&) {});
        test.RunUntil([&] { return done; });
        return result;
    }

    static ovra::test::TestHttpServer* server_;
    // The cause the last Download's stage gave.
    std::optional<DownloadFailure> lastFailure;
    testing::PipelineTestContext test;
    OvraHttpClient client;
    ovra::test::TempFolder folder;
};

ovra::test::TestHttpServer* DownloadArchiveTest::server_ = nullptr;

TEST_F(DownloadArchiveTest, KeepsOnlyACompleteBody) {
    struct Case {
        std::string path;
        bool ok;
        HttpTimeouts limits = testing::kRoomyLimits;
    };
    const Case cases[] = {
        {"/bytes?n=50000", true},
        {"/status?code=404", false},  // the error page is not the
                                      // package
        {"/short?n=50000", false},
        {"/drop?n=50000", false},
        {"/stall", false, testing::kShortLimits},
    };
    int n = 0;
    for (const Case& c : cases) {
        const fs::path dst = folder / ("pkg" + std::to_string(n++));
        const std::optional<fs::path> result = Download(c.path, dst, c.limits);
        EXPECT_EQ(result.has_value(), c.ok) << c.path;
        EXPECT_EQ(fs::exists(dst), c.ok) << c.path;
        if (c.ok) {
            EXPECT_EQ(fs::file_size(dst), 50000u);
            EXPECT_EQ(*result, dst);
        }
    }
}

// Packages are compressed already. A server that compresses what it sends gives no length,
// and the progress would stay at 0 % for the whole download: the package is asked for as
// it lies on the server, in one "Accept-Encoding: identity" line.
TEST_F(DownloadArchiveTest, AsksForThePackageUncompressed) {
    const fs::path echoed = folder / "echo";
    ASSERT_EQ(Download("/echo", echoed), echoed);
    // The values of every Accept-Encoding line the server got (names have no case).
    constexpr std::string_view kName = "accept-encoding: ";
    std::vector<std::string> encodings;
    std::istringstream request(folder.Read("echo"));
    for (std::string line; std::getline(request, line);) {
        if (boost::algorithm::istarts_with(line, kName))
            encodings.push_back(line.substr(kName.size()));
    }
    EXPECT_EQ(encodings, std::vector<std::string>{"identity"});

    std::vector<DownloadArchive::Progress> reported;
    EventConnector connector(test.shell.eventSystem);
    connector.Connect<DownloadArchive::Progress>(
        [&](const DownloadArchive::Progress& p) { reported.push_back(p); });
    constexpr uint64_t kSize = 300000;
    const fs::path dst = folder / "package.rpm";
    ASSERT_EQ(Download("/onthefly?n=" + std::to_string(kSize), dst), dst);
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back().total, kSize);
    EXPECT_EQ(reported.back().downloaded, kSize);
    const std::string body = folder.Read("package.rpm");
    ASSERT_EQ(body.size(), kSize);
    for (uint64_t k = 0; k < kSize; ++k) ASSERT_EQ(body[k], ovra::test::PatternByte(k)) << k;
}

// Asked for as it lies there, a package may still come encoded: stored beside its ".gz" form
// and sent that way with the encoded length, or compressed as it goes out, in chunks. The file
// holds the package itself in each case, and the progress speaks of the bytes as sent.
TEST_F(DownloadArchiveTest, APackageTheServerEncodesAnywayIsSavedDecoded) {
    constexpr uint64_t kSize = 300000;
    const std::string n = std::to_string(kSize);
    struct Case {
        const char* name;
        std::string path;
        bool encoded;
        bool length;
    };
    const Case cases[] = {
        {"encoded, with its length", "/doc?key=package&gzip=1&n=" + n, true, true},
        {"encoded in chunks", "/onthefly?always=1&n=" + n, true, false},
        {"identity honoured", "/onthefly?n=" + n, false, true},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The transfer's own reports: the stage drops those of small totals, and the encoded
        // pattern is small.
        std::vector<DownloadProgressEvent> reported;
        EventConnector connector(test.shell.eventSystem);
        connector.Connect<DownloadProgressEvent>(
            [&](const DownloadProgressEvent& p) { reported.push_back(p); });
        const std::string name = "package" + std::to_string(number++) + ".rpm";
        const fs::path dst = folder / name;
        ASSERT_EQ(Download(c.path, dst), dst);
        const std::string body = folder.Read(name);
        ASSERT_EQ(body.size(), kSize);
        for (uint64_t k = 0; k < kSize; ++k) ASSERT_EQ(body[k], ovra::test::PatternByte(k)) << k;
        ASSERT_FALSE(reported.empty());
        const DownloadProgressEvent last = reported.back();
        EXPECT_EQ(last.total != 0, c.length) << last.total;
        // Compressed, the pattern takes far fewer bytes than it holds.
        EXPECT_EQ(last.downloaded < kSize, c.encoded) << last.downloaded;
        if (c.length) {
            EXPECT_EQ(last.downloaded, last.total);
        }
    }
}

// A failed download says whether the server (or the way to it) failed, or the file the
// package is written into: the failure page tells the user which.
// (A full disk is the downloader's own case below: a file present already is not
// downloaded again.)
TEST_F(DownloadArchiveTest, AFailureSaysWhetherTheTransferOrTheFileFailed) {
    const struct {
        const char* name;
        std::string path;
        fs::path dst;
        DownloadFailure cause;
        HttpTimeouts limits = testing::kRoomyLimits;
    } cases[] = {
        {"error status", "/status?code=503", folder / "a", DownloadFailure::Transfer},
        {"connection dropped", "/drop?n=50000", folder / "b", DownloadFailure::Transfer},
        {"stalled", "/stall", folder / "c", DownloadFailure::Transfer, testing::kShortLimits},
        {"folder gone", "/bytes?n=200000", folder / "missing" / "pkg", DownloadFailure::Write},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lastFailure.reset();
        EXPECT_EQ(Download(c.path, c.dst, c.limits), std::nullopt);
        EXPECT_EQ(lastFailure, c.cause);
    }
}

TEST_F(DownloadArchiveTest, ExistingFileIsNotDownloadedAgain) {
    const fs::path dst = folder.Write("present", "local package");
    EXPECT_EQ(Download("/bytes?n=10", dst), dst);
    EXPECT_EQ(folder.Read("present"), "local package");
}

// A file that cannot be written fails the download, and the first ERROR line (the one the
// console shows) names the file and the system's reason, not a failed request.
TEST_F(DownloadArchiveTest, WriteThatFailsFailsTheDownloadNamingTheReason) {
    struct Case {
        const char* name;
        fs::path dst;
        fs::path link;  // made a link to this first (none when empty)
        std::string error;
    };
    const Case cases[] = {
        // Writes to /dev/full fail as on a full disk.
        {"full disk", folder / "full", "/dev/full",
         "Unable to write downloaded file " + (folder / "full").string() +
             ": No space left on device"},
        {"missing folder",
         folder / "missing" / "pkg",
         {},
         "Unable to open file " + (folder / "missing" / "pkg").string() +
             " for writing: No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.link.empty()) fs::create_symlink(c.link, c.dst);
        std::optional<bool> failed;
        EventConnector connector(test.shell.eventSystem);
        std::optional<DownloadFailure> cause;
        connector.Connect<FileDownloadFailedEvent>([&](const FileDownloadFailedEvent& e) {
            failed = true;
            cause = e.cause;
        });
        connector.Connect<FileDownloadedEvent>([&](const FileDownloadedEvent&) { failed = false; });
        testing::LogCapture log;
        {
            FileDownloader downloader(test.context.GetEventQueuer(), client, Url("/bytes?n=200000"),
                                      c.dst);
            test.RunUntil([&] { return failed.has_value(); });
        }
        EXPECT_EQ(failed, true);
        EXPECT_EQ(cause, DownloadFailure::Write);
        EXPECT_FALSE(fs::exists(fs::symlink_status(c.dst)));
        const auto errors = log.LinesWith("ERROR");
        ASSERT_FALSE(errors.empty());
        EXPECT_NE(errors.front().find(c.error), std::string::npos) << errors.front();
    }
}

TEST_F(DownloadArchiveTest, ProgressIsReducedToChangesOfTheRoundedPercentage) {
    DownloadArchive stage(test.context, client);
    EventConnector connector(test.shell.eventSystem);
    stage.DownloadProgressHandle(connector);
    std::vector<uint64_t> reported;
    connector.Connect<DownloadArchive::Progress>(
        [&](const DownloadArchive::Progress& p) { reported.push_back(p.downloaded); });
    const uint64_t total = 100000;
    for (uint64_t downloaded : {0ull, 400ull, 600ull, 1400ull, 1600ull, 100000ull}) {
        test.shell.eventSystem.Emit<DownloadProgressEvent>(total, downloaded);
    }
    test.shell.eventSystem.Emit<DownloadProgressEvent>(uint64_t{9999},
                                                       uint64_t{9999});  // too small
    // Reported at once, not queued behind the download's end.
    EXPECT_EQ(reported, (std::vector<uint64_t>{600, 1600, 100000}));
}

// A transfer that goes on until the test ends it, through the callbacks it kept.
class HeldHttpClient : public IHttpClient {
public:
    struct Request : IHttpRequest {
        bool IsFinished() const override { return true; }
        bool IsFailed() const override { return true; }
        void Cancel() override { *cancelled = true; }
        std::wstring FailureText() const override { return L"held"; }
        bool* cancelled;
    };

    std::unique_ptr<IHttpRequest> SendRequest(const HttpReqOptions& options,
                                              std::unique_ptr<std::iostream> body) override {
        kept = options;
        stream = std::move(body);
        auto request = std::make_unique<Request>();
        request->cancelled = &cancelled;
        return request;
    }

    HttpReqOptions kept;
    std::unique_ptr<std::iostream> stream;
    bool cancelled = false;
};

TEST(FileDownloaderTest, AnAbandonedTransferIsCancelledAndPostsNothingMore) {
    testing::PipelineTestContext test;
    ovra::test::TempFolder folder;
    EventConnector connector(test.shell.eventSystem);
    int posted = 0;
    connector.Connect<FileDownloadedEvent>([&](const FileDownloadedEvent&) { ++posted; });
    connector.Connect<FileDownloadFailedEvent>([&](const FileDownloadFailedEvent&) { ++posted; });
    connector.Connect<DownloadProgressEvent>([&](const DownloadProgressEvent&) { ++posted; });
    HeldHttpClient client;
    const fs::path dst = folder / "package.rpm";
    {
        FileDownloader downloader(test.context.GetEventQueuer(), client, "http://127.0.0.1:1/p",
                                  dst);
        client.kept.onProgress(10, 5);
        test.RunQueue();
        EXPECT_EQ(posted, 1);
    }
    EXPECT_TRUE(client.cancelled);
    // The transfer's thread reports after the downloader (and maybe the queue) went.
    client.kept.onProgress(10, 7);
    client.kept.onFinished(std::move(client.stream));
    test.RunQueue();
    EXPECT_EQ(posted, 1);
    EXPECT_FALSE(fs::exists(dst));
}

// The run may end while a document loads (an offer closed before it shows): the getter goes
// with its stage, and what the transfer's thread reports afterwards reaches no queue.
TEST(DocumentGettersTest, AnAbandonedRequestPostsNothing) {
    const struct {
        const char* what;
        std::function<std::shared_ptr<void>(const EventQueuer&, IHttpClient&)> make;
    } cases[] = {
        {"version",
         [](const EventQueuer& queuer, IHttpClient& client) {
             return std::make_shared<VersionGetter>(queuer, client, "http://127.0.0.1:1/v",
                                                    HttpTimeouts{});
         }},
        {"schema",
         [](const EventQueuer& queuer, IHttpClient& client) {
             return std::make_shared<SchemaGetter>(queuer, client, "http://127.0.0.1:1/s",
                                                   HttpTimeouts{});
         }},
    };
    for (const auto& c : cases) {
        testing::PipelineTestContext test;
        EventConnector connector(test.shell.eventSystem);
        int posted = 0;
        connector.Connect<GotVersion>([&](const GotVersion&) { ++posted; });
        connector.Connect<GetVersionFailed>([&](const GetVersionFailed&) { ++posted; });
        connector.Connect<GetSchemaEvent>([&](const GetSchemaEvent&) { ++posted; });
        connector.Connect<GetSchemaFailedEvent>([&](const GetSchemaFailedEvent&) { ++posted; });
        HeldHttpClient client;
        c.make(test.context.GetEventQueuer(), client).reset();
        client.kept.onFinished(std::move(client.stream));
        test.RunQueue();
        EXPECT_EQ(posted, 0) << c.what;
    }
}

}  // namespace
}  // namespace ovra::zenkard
