// Removing the log files of the installer's earlier runs once their day is old. Each run
// names its files after its start time
// ("<YYYY-MM-DD>_<HH-MM-SS>_KvetAdminInstaller-events.log"), and the log library's own
// clean-up removes only the files of the name the running process writes, so without this
// no run would ever remove an earlier run's files.
//
//   RemoveOldRunLogs("KvetAdminInstaller");   // once the logger has its folder
#pragma once

#include <boost/filesystem/path.hpp>
#include <string>

#include "base/datetime/date.h"

namespace ovra::zenkard {

// The age in days from which a day folder's run logs are removed, as the log library
// removes its streams' day folders.
inline constexpr int kRunLogRetentionDays = 5;

// In each day folder ("YYYYMMDD") of `logsFolder` dated at least kRunLogRetentionDays days
// before `today`: removes the regular files of `program`'s runs, whatever the time of day in
// their names ("<YYYY-MM-DD>_<HH-MM-SS>_<program>-events.log", "-errors.log" and their
// numbered parts "_NNN"), then the day folder when that left it empty. Every other file
// stays. The logs folder and the folder holding it are opened without following a link, as
// the logger opens them, and nothing below them is taken through a link either: they may
// lie in a user's home while the program runs as root. Nothing is created; failures are
// ignored (the next run tries again); nothing throws.
void RemoveOldRunLogs(const boost::filesystem::path& logsFolder, const std::string& program,
                      const Date& today) noexcept;
// The same in the logger's folder (ovra::logging::LogDirectory()) on today's date, as the
// logger's clean-up takes it.
void RemoveOldRunLogs(const std::string& program) noexcept;

}  // namespace ovra::zenkard
