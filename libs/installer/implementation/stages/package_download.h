// Bringing the package onto the local disk: choosing a fresh private download folder, and
// downloading into it inside a stage while progress goes out as throttled events.
//
//   std::optional<path> dst = SelectDownloadDsts(app, shared).Do("KvetAdmin.tar.gz");
//   std::optional<path> file = downloadStage.Do(url, *dst);      // suspends the stage
//
// A download that fails for any reason (error status, transport failure, short body, a
// write that did not reach the disk) removes its partial file: the body of a failed
// response is never left where it could be taken for the package.
#pragma once

#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "installer/app/app_context.h"
#include "libs/installer/implementation/stages/http_client.h"
#include "libs/pipeline/pipeline/pipeline_context.h"

namespace ovra::zenkard {

struct DownloadProgressEvent {
    uint64_t total;  // 0 while unknown
    uint64_t downloaded;
};
struct FileDownloadedEvent {
    boost::filesystem::path path;
};
// Why a download failed: the transfer (the server, the connection), or the file it is
// written into (a full disk, a quota, a folder that cannot be written).
enum class DownloadFailure { Transfer, Write };
struct FileDownloadFailedEvent {
    DownloadFailure cause = DownloadFailure::Transfer;
};

class SelectDownloadDsts {
public:
    SelectDownloadDsts(InstallerAppContext& context, PipelineContext& shared)
        : context_(context), shared_(shared) {}
    // The context's archive_file when one is set; otherwise `fileName` (UTF-8) inside a
    // new folder under the temporary directory that only this user may enter, registered
    // for the install clean-up. Empty when the folder cannot be made.
    std::optional<boost::filesystem::path> Do(std::string_view fileName);

private:
    InstallerAppContext& context_;
    PipelineContext& shared_;
};

// One transfer into `dst`; posts FileDownloadedEvent or FileDownloadFailedEvent once.
class FileDownloader {
public:
    FileDownloader(const EventQueuer& queuer, IHttpClient& client, const std::string& url,
                   boost::filesystem::path dst, const HttpTimeouts& limits = HttpTimeouts{});
    ~FileDownloader();
    FileDownloader(const FileDownloader&) = delete;
    FileDownloader& operator=(const FileDownloader&) = delete;

    struct State;

private:
    std::shared_ptr<State> state_;
};

class DownloadArchive {
public:
    // Progress with the received count first.
    struct Progress {
        uint64_t downloaded;
        uint64_t total;
    };

    DownloadArchive(InstallerAppContext& context, IHttpClient& client,
                    HttpTimeouts limits = HttpTimeouts{});

    // `dst` when it exists already or has been downloaded; empty when the download
    // failed. Only inside a stage coroutine.
    std::optional<boost::filesystem::path> Do(const std::string& url,
                                              const boost::filesystem::path& dst);
    // Why the last Do gave nothing.
    DownloadFailure LastFailure() const { return lastFailure_; }

    // Turns DownloadProgressEvent into Progress once per change of the rounded percentage.
    // Progress is emitted at once, on the logic thread that handles the transfer's event: a
    // queued one would come after the download's end and miss listeners that follow the
    // stage only while it runs.
    void DownloadProgressHandle(EventConnector& connector);

private:
    InstallerAppContext& context_;
    IHttpClient& client_;
    HttpTimeouts limits_;
    uint64_t lastDownloaded_ = 0;
    uint64_t lastTotal_ = 0;
    DownloadFailure lastFailure_ = DownloadFailure::Transfer;
};

}  // namespace ovra::zenkard
