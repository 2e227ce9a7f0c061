/*
 * Passes each given path option through a round trip, wide text to path, to normal form and back,
 * and overwrites it in place only when the path changed.
 */
#include "installer/app/path_options.h"

#include <boost/filesystem/path.hpp>
#include <string>

#include "installer/app/path_text.h"
#include "installer/trust/resolved_path.h"

namespace ovra::zenkard {

namespace {

void Normalize(OptionField<std::wstring>& option) {
    // An option not given stays without a value and is not turned into an empty path.
    if (!option.value) return;
    const boost::filesystem::path given = WideToPath(*option.value);
    const boost::filesystem::path normal = NormalPath(given);
    // A text already plain keeps its characters as given.
    if (normal.native() != given.native()) option.value = PathToWide(normal);
}

}  // namespace

void NormalizePathOptions(InstallerProgramOptionsData& options) {
    for (OptionField<std::wstring>* option : {&options.install_path, &options.archive_file,
                                              &options.installer_archive_file, &options.log_file}) {
        Normalize(*option);
    }
}

}  // namespace ovra::zenkard
