// Turns the download stage's byte counts into the window's progress: the download fills the
// first 80 percent, deployment and start take the rest.
#pragma once

#include <optional>

#include "installer/app/event_system.h"
#include "installer/app/events.h"
#include "installer/controllers/pipeline_stages.h"
#include "libs/installer/implementation/stages/package_download.h"

namespace ovra::zenkard {

// Relays DownloadArchive::Progress as status::Progress for as long as it lives.
class DownloadProgressRelay {
public:
    explicit DownloadProgressRelay(EventSystem& bus) : connector_(bus) {
        connector_.Connect<DownloadArchive::Progress>([&bus](const DownloadArchive::Progress& e) {
            if (std::optional<int> percent = DownloadProgressPercent(e.downloaded, e.total)) {
                bus.Emit<status::Progress>(*percent);
            }
        });
    }

private:
    EventConnector connector_;
};

}  // namespace ovra::zenkard
