// The well-known folders of the system: the folder of the base library's own file, the
// application-data folder with its "persistent" subfolder, and the temporary folder.
//
//   boost::filesystem::path logs = ovra::filesystem::ApplicationDataPath() / "logs";
//   const std::wstring& tmp = ovra::filesystem::TemporaryPath();   // "/tmp/" by default
//
// None of the folders is created or checked to be a folder.
#pragma once

#include <boost/filesystem/path.hpp>
#include <string>

#include "base/config/library_version.h"
#include "base/process/program_exit_step.h"

namespace ovra::filesystem {

// The name the loader knows the base library by, its SONAME ("libovra-roz300.so.22.7200"):
// the name programs record, and the one name that every copy of the library beside a
// program carries (the link "libovra-roz300.so" is for linking only).
inline constexpr wchar_t kBaseLibraryName[] = L"libovra-roz300.so." OVRA_VERSION_STRINGIFY(
    OVRA_VERSION_MAJOR) "." OVRA_VERSION_STRINGIFY(OVRA_VERSION_MINOR);

// The folder that holds the loaded base library's file (attached by kBaseLibraryName); the
// empty text when it cannot be found. Never throws.
std::wstring ExtractCurrentDirectory();

// The application-data folder, worked out anew on each call: the configuration value
// "Ядро.Сервер приложений.КаталогДанных" with environment variables expanded, else the
// environment variable "OVRA_DATADIR", else the configuration value "КаталогЗапуска", else
// ExtractCurrentDirectory(). A relative value is taken from the working folder of the call
// that first meets it ("data" set in /home/u gives /home/u/data) and kept while the setting
// stays the same: a later chdir moves neither this folder nor the log files written below
// it. The expansion's errors pass through. Thread-safe.
boost::filesystem::path ApplicationDataPath();
// ApplicationDataPath() joined with "persistent".
boost::filesystem::path ApplicationPersistentDataPath();

// The temporary folder, worked out on the first call and kept for the process: "TMPDIR"
// exactly as set when it names something that exists, else "/tmp/" (a "TMPDIR" naming
// nothing is reported to the error log). When working it out throws (a "TMPDIR" that is
// not UTF-8), nothing is kept and the next call tries again. Thread-safe.
const std::wstring& TemporaryPath();

}  // namespace ovra::filesystem
