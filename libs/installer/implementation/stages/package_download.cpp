#include "libs/installer/implementation/stages/package_download.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <future>
#include <mutex>

#include "installer/app/log_lines.h"
#include "installer/app/path_text.h"
#include "installer/trust/own_folder.h"
#include "libs/installer/implementation/stages/download_file.h"
#include "libs/installer/implementation/stages/maintenance_tmp_mark.h"
#include "libs/pipeline/pipeline/co_awaiter.h"

namespace ovra::zenkard {

namespace fs = boost::filesystem;

namespace {

std::wstring SystemReason(int error) {
    const char* text = std::strerror(error);
    return DecodeToWString(BinaryStringView(text, std::strlen(text)), Encoding::UTF8);
}

// New names tried when a random one is taken.
constexpr int kDownloadNameAttempts = 16;

}  // namespace

std::optional<fs::path> SelectDownloadDsts::Do(std::string_view fileName) {
    if (!shared_.archive_file.empty()) {
        ZK_LOG_DEBUG(L"Archive path already selected %1%", PathToWide(shared_.archive_file));
        return shared_.archive_file;
    }
    boost::system::error_code error;
    const fs::path& tmp = shared_.temp_folder.Get();
    if (tmp.empty()) {
        ZK_LOG_ERROR(L"Unable to create download dir");
        return std::nullopt;
    }
    // The download folders of runs that were killed, and the copies of ended self-updates.
    RemoveEndedMaintenanceCopies(tmp);
    // A folder that did not exist and that only this user may enter, so no other user can
    // plant or swap the package while it downloads; marked, so that a later run removes it
    // once this run (or the installer started from it) has ended without removing it.
    fs::path folder;
    for (int attempt = 0; attempt < kDownloadNameAttempts && folder.empty(); ++attempt) {
        const fs::path name = tmp / fs::unique_path("%%%%-%%%%-%%%%-%%%%");
        if (MakeOwnFolder(name, 0700, error)) {
            folder = name;
        } else if (error.value() != EEXIST) {
            break;
        }
    }
    if (folder.empty()) {
        ZK_LOG_ERROR(L"Unable to create download dir in %1%: %2%", PathToWide(tmp),
                     SystemReason(error.value()));
        return std::nullopt;
    }
    shared_.install_cleanup.Add(folder);
    if (!MarkMaintenanceTmpDir(folder)) {
        ZK_LOG_ERROR(L"Unable to create download dir");
        return std::nullopt;
    }
    const std::wstring name =
        DecodeToWString(BinaryStringView(fileName.data(), fileName.size()), Encoding::UTF8);
    const fs::path file = WideToPath(name).filename();
    // A name that is no plain file name must not place the package elsewhere.
    if (file.empty() || file == "." || file == "..") {
        ZK_LOG_ERROR(L"Download name \"%1%\" is no file name", name);
        return std::nullopt;
    }
    (void)context_;
    return folder / file;
}

struct FileDownloader::State {
    EventQueuer queuer;
    fs::path destination;
    std::unique_ptr<IHttpRequest> request;
    std::promise<void> published;
    std::shared_future<void> ready = published.get_future().share();
    // Set when the downloader goes (e.g. the run ends mid-transfer): the transfer's thread
    // goes on, but the queue its events would go to may be gone, so it posts nothing more.
    std::mutex posting;
    bool abandoned = false;

    void Fail(DownloadFailure cause) {
        boost::system::error_code ignored;
        fs::remove(destination, ignored);
        queuer.Emit<FileDownloadFailedEvent>(cause);
    }

    void OnRequestFinished(std::unique_ptr<std::istream> body) {
        ready.wait();
        const std::lock_guard<std::mutex> lock(posting);
        if (abandoned) {
            body.reset();
            boost::system::error_code ignored;
            fs::remove(destination, ignored);
            return;
        }
        // The written bytes must have reached the file: a full disk shows here. A write the
        // disk refused also fails the request, so it is told before the request's failure,
        // with the system's reason.
        bool written = false;
        int writeError = 0;
        if (auto* file = dynamic_cast<DownloadFile*>(body.get())) {
            written = file->Close();
            writeError = file->Error();
        }
        body.reset();
        if (!request || !request->IsFinished()) {
            ZK_LOG_ERROR(L"Get download file request finished but it is not");
            Fail(DownloadFailure::Transfer);
        } else if (writeError != 0) {
            ZK_LOG_ERROR(L"Unable to write downloaded file %1%: %2%", PathToWide(destination),
                         SystemReason(writeError));
            Fail(DownloadFailure::Write);
        } else if (request->IsFailed()) {
            ZK_LOG_ERROR(L"Download file request failed: %1%", request->FailureText());
            Fail(DownloadFailure::Transfer);
        } else if (!written) {
            ZK_LOG_ERROR(L"Unable to write downloaded file %1%", PathToWide(destination));
            Fail(DownloadFailure::Write);
        } else {
            queuer.Emit<FileDownloadedEvent>(destination);
        }
    }
};

FileDownloader::FileDownloader(const EventQueuer& queuer, IHttpClient& client,
                               const std::string& url, fs::path dst, const HttpTimeouts& limits)
    : state_(std::make_shared<State>()) {
    state_->queuer = queuer;
    state_->destination = std::move(dst);
    std::unique_ptr<DownloadFile> file;
    try {
        file = std::make_unique<DownloadFile>(state_->destination);
    } catch (const std::exception& e) {
        ZK_LOG_ERROR(L"Preparing file error %1%", e);
        state_->published.set_value();
        queuer.Emit<FileDownloadFailedEvent>(DownloadFailure::Write);
        return;
    }
    if (!file->IsOpen()) {
        ZK_LOG_ERROR(L"Unable to open file %1% for writing: %2%", PathToWide(state_->destination),
                     SystemReason(file->Error()));
        state_->published.set_value();
        queuer.Emit<FileDownloadFailedEvent>(DownloadFailure::Write);
        return;
    }
    HttpReqOptions options;
    options.url = url;
    // Packages are compressed already. Offered an encoding, a server set to compress what it
    // sends gives the package without a length, and then no progress can be shown; the body
    // as it lies there keeps the length true. One that encodes it all the same has it decoded
    // by the client before it reaches the file.
    options.headers = {{"Accept-Encoding", "identity"}};
    options.timeouts = limits;
    options.onFinished = [state = state_](std::unique_ptr<std::istream> body) {
        state->OnRequestFinished(std::move(body));
    };
    options.onProgress = [state = state_, queuer](int64_t expected, int64_t received) {
        const std::lock_guard<std::mutex> lock(state->posting);
        if (state->abandoned) return;
        queuer.Emit<DownloadProgressEvent>(static_cast<uint64_t>(expected < 0 ? 0 : expected),
                                           static_cast<uint64_t>(received < 0 ? 0 : received));
    };
    try {
        state_->request = client.SendRequest(options, std::move(file));
    } catch (...) {
        state_->published.set_value();
        throw;
    }
    state_->published.set_value();
}

FileDownloader::~FileDownloader() {
    const std::lock_guard<std::mutex> lock(state_->posting);
    state_->abandoned = true;
    if (state_->request) state_->request->Cancel();
}

DownloadArchive::DownloadArchive(InstallerAppContext& context, IHttpClient& client,
                                 HttpTimeouts limits)
    : context_(context), client_(client), limits_(limits) {
    context.GetEventSystem().DisableLog<DownloadProgressEvent>();
    context.GetEventSystem().DisableLog<Progress>();
}

namespace {

uint64_t Percent(uint64_t part, uint64_t whole) {
    return static_cast<uint64_t>(
        std::round(static_cast<float>(part) / static_cast<float>(whole) * 100.0f));
}

}  // namespace

void DownloadArchive::DownloadProgressHandle(EventConnector& connector) {
    connector.Connect<DownloadProgressEvent>([this](const DownloadProgressEvent& e) {
        if (e.total < 10000) return;
        const uint64_t previous = lastTotal_ == 0 ? 0 : Percent(lastDownloaded_, lastTotal_);
        const uint64_t current = Percent(e.downloaded, e.total);
        if (current != previous) {
            ZK_LOG_TRACE(L"File download progress %1%/%2%", e.downloaded, e.total);
            context_.GetEventSystem().Emit<Progress>(e.downloaded, e.total);
        }
        lastDownloaded_ = e.downloaded;
        lastTotal_ = e.total;
    });
}

std::optional<fs::path> DownloadArchive::Do(const std::string& url, const fs::path& dst) {
    if (fs::exists(fs::symlink_status(dst))) {
        ZK_LOG_DEBUG(L"Dst file %1% already exists, no downloading", PathToWide(dst));
        return dst;
    }
    const EventQueuer queuer = context_.GetEventQueuer();
    EventConnector connector(context_.GetEventSystem());
    DownloadProgressHandle(connector);
    MultiEventCoAwaiter<FileDownloadedEvent, FileDownloadFailedEvent> awaiter(
        context_, &AcceptEvent<FileDownloadedEvent>, &AcceptEvent<FileDownloadFailedEvent>);
    FileDownloader downloader(queuer, client_, url, dst, limits_);
    const auto received = awaiter.Await();
    if (received.index() != 0) {
        lastFailure_ = std::get<1>(received).cause;
        return std::nullopt;
    }
    return std::get<0>(received).path;
}

}  // namespace ovra::zenkard
