// Standard file streams opened on normalised paths, and flushing a file to its device.
//
//   std::ofstream out;
//   ovra::filesystem::OpenBinaryFileForAppend(out, "/var/log/app/events.log");
//   if (!out) { /* could not be opened */ }
//
// The file name reaches the stream as the path's text encoded in UTF-8 (a text that cannot
// be encoded throws ovra::EncodeException). On success the stream's state is cleared
// entirely, also of flags set before; on failure its fail bit is added. Missing folders are
// not created.
#pragma once

#include <boost/filesystem/path.hpp>
#include <fstream>
#include <ios>

#include "base/process/program_exit_step.h"

namespace ovra::filesystem {

void OpenFile(std::fstream& stream, const boost::filesystem::path& path,
              std::ios_base::openmode mode);
// For writing from the start (created or truncated), binary.
void OpenBinaryFile(std::ofstream& stream, const boost::filesystem::path& path);
// For reading, binary.
void OpenBinaryFile(std::ifstream& stream, const boost::filesystem::path& path);
// For appending (created when missing), binary.
void OpenBinaryFileForAppend(std::ofstream& stream, const boost::filesystem::path& path);

// Pushes the file's data to its device (fsync, repeated when a signal interrupts it), on
// the caller's path unchanged. Whether that succeeded; false when the file cannot be opened.
bool FlushFile(const boost::filesystem::path& path);

}  // namespace ovra::filesystem
