// Turns the download stage's byte counts into the window's progress: the download fills the
// first 80 percent, deployment and start take the rest.
#pragma once

#include <cstdint>

#include "installer/app/event_system.h"
#include "installer/app/events.h"
#include "libs/installer/implementation/stages/package_download.h"

namespace ovra::zenkard {

// The integer part of downloaded × 80 / total, in single precision; total is never 0 (the
// download stage reports only downloads of at least 10000 bytes).
inline int DownloadPercent(uint64_t downloaded, uint64_t total) {
    return static_cast<int>(static_cast<float>(downloaded) * 80.0f / static_cast<float>(total));
}

// Relays DownloadArchive::Progress as status::Progress for as long as it lives.
class DownloadProgressRelay {
public:
    explicit DownloadProgressRelay(EventSystem& bus) : connector_(bus) {
        connector_.Connect<DownloadArchive::Progress>([&bus](const DownloadArchive::Progress& e) {
            bus.Emit<status::Progress>(DownloadPercent(e.downloaded, e.total));
        });
    }

private:
    EventConnector connector_;
};

}  // namespace ovra::zenkard
