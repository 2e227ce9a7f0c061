// ovra::logging::LogArchiver: packs the past day folders of a log folder ("%Y%m%d", as the
// rotating text log files make them) into one ZIP archive per day, "archives/logs_%Y%m%d.zip"
// inside the log folder, removes what the archive holds and deletes archives that have grown too
// old.
//
//   #include "base/log/log_file_location.h"
//   ovra::logging::LogArchiver archiver{ovra::logging::LogDirectory(), 1, 30};
//   archiver.ArchiveLogs();   // yesterday and older packed; archives of 30 days ago deleted
//
// A day's files are removed only once its archive was written completely, closed and moved
// to its final name, and only those the archive holds (an entry of the same name and size,
// read back from the archive): a file that came or grew later, a sub-folder or a link stays,
// and the day folder goes only when nothing is left in it. An archive that fails (a full
// disk, an unwritable folder, an unreadable file) is discarded and the day stays as it was
// for the next pass. Today's folder is never
// packed, whatever archiveAfterDays says: the log files are still being written there.
// Entries are named relative to the log folder ("20240301/2024-03-01_events.log"), so
// unpacking an archive into the log folder restores its day folder. The folders below the
// log folder are opened without following links, and nothing is written, read or removed
// through a link standing in them. Two passes over one log folder at once do not meet: a
// pass that finds another under way does nothing.
#pragma once

#include <boost/filesystem/path.hpp>
#include <cstdint>

#include "base/process/program_exit_step.h"

namespace ovra::logging {

struct LogArchiver {
    // The log folder whose day folders are archived.
    boost::filesystem::path folder;
    // Day folders dated this many days before today or earlier are archived (at least 1).
    int32_t archiveAfterDays = 1;
    // Archives dated this many days before today or earlier are deleted.
    int32_t keepArchivesDays = 30;

    // One complete pass. Never throws: the failure of a step is logged at level 1 and the
    // pass goes on with the next day.
    void ArchiveLogs();
};

}  // namespace ovra::logging
