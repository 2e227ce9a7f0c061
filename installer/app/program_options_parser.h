// The installer's two option sources: the command line (long options only, through
// Boost.Program_options) and the INI options file "KvetAdminInstaller.conf" (through
// Boost.PropertyTree's INI reader), merged field by field with the command line winning.
//
//   ParsedProgramOptions parsed = ParseProgramOptions(argc, argv, folder /
//   "KvetAdminInstaller.conf"); if (!parsed.complete) ...   // a source was malformed: its errors
//   are logged
//
// Nothing here throws a std::exception: every error is logged at ERROR.
#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/program_options/options_description.hpp>
#include <boost/program_options/variables_map.hpp>

#include "installer/app/installer_options.h"

namespace ovra::zenkard {

// Registers one long option per field of the installer's options in visiting order: a
// bool as two switches without a value, NAME and "no-NAME"; a wide string as a narrow
// (UTF-8) text; numbers and enumerations as decimal numbers. 27 names in all.
void DescribeInstallerOptions(boost::program_options::options_description& description);

// Parses argv[1] .. argv[argc - 1]: "--name value" or "--name=value", names compared
// case-sensitively, unregistered options ignored. A "no-" switch wins over its positive
// form. A malformed command line (a value that does not convert, a repeated option, a
// switch given a value, a valued option without one) is logged as "Unable to parse
// options: %1%", the text naming the option and the offending word, and leaves every
// option empty.
template <class TProgramOptionsData>
class BoostCommandLineParser {
public:
    BoostCommandLineParser(int argc, char** argv);

    const TProgramOptionsData& Options() const { return options_; }
    // False when the command line was malformed.
    bool Succeeded() const { return succeeded_; }

private:
    boost::program_options::variables_map variables_;
    TProgramOptionsData options_;
    bool succeeded_ = false;
};

// Fills an option set from the top-level keys of one INI file (keys under a section are
// not seen); a key missing from the file leaves its field as it was. Booleans: "0",
// "false", "no" and "off" in any case are false, any other text true.
template <class TProgramOptionsData>
class ConfigParser {
public:
    explicit ConfigParser(TProgramOptionsData& options) : options_(options) {}

    // False, after logging "Config file open error", "Config parse error: %1%" or "Config
    // load error: %1%", when the file could not be read whole; %1% names the file, the line
    // and what is wrong there ("/x.conf(2): duplicate key name 'mode'", "/x.conf(1): the value
    // ('abc') of option 'target' is not a whole number"). Fields read before a value that
    // does not convert keep the file's values. Only a regular file of at most 1 MiB is
    // read: anything else (a FIFO, a device, a folder, a larger file) is an open error.
    bool load(const boost::filesystem::path& path);

private:
    TProgramOptionsData& options_;
};

struct ParsedProgramOptions {
    InstallerProgramOptionsData options;
    // False when the command line or an existing options file was malformed or unreadable:
    // the options may then lack what the user asked for.
    bool complete = true;
};

// Reads the command line, then the options file named by its `config` option or else
// `defaultConfigPath` (skipped silently when absent), merges the two, and writes the paths
// among them as their callers mean them (NormalizePathOptions).
ParsedProgramOptions ParseProgramOptions(int argc, char** argv,
                                         const boost::filesystem::path& defaultConfigPath);

extern template class BoostCommandLineParser<InstallerProgramOptionsData>;
extern template class ConfigParser<InstallerProgramOptionsData>;

}  // namespace ovra::zenkard
