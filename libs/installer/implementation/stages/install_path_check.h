// Whether the chosen install folder can be used: its nearest existing part must be a
// writable folder; the folders below it are made by the deployment.
//
//   std::optional<PreferenceIssues> issue = CheckPreferences().Do({"/opt/KvetAdmin"});
#pragma once

#include <boost/filesystem/path.hpp>
#include <optional>

#include "installer/app/events.h"

namespace ovra::zenkard {

// The checks of one path, called in this order: CheckPathExists finds the nearest existing
// part, which the other two look at. Each logs ERROR when it fails. Status queries that
// fail for any reason but absence throw boost::filesystem::filesystem_error.
class InstallPathPreferenceCheck {
public:
    explicit InstallPathPreferenceCheck(boost::filesystem::path path);

    // False when no part of the path exists (only an empty or relative path).
    bool CheckPathExists();
    // Whether the nearest existing part is a folder (links followed).
    bool CheckPathIsDir() const;
    // Whether a file can be made in that folder; the probe file is removed again.
    bool CheckWritePermissions() const;

private:
    boost::filesystem::path path_;
    boost::filesystem::path existing_;
};

class CheckPreferences {
public:
    struct Preferences {
        boost::filesystem::path install_path;
    };

    // Empty when the path is usable; PATH_NOT_AVAILABLE when nothing of it exists or the
    // nearest existing part is no folder; NO_WRITE_PERMISSION when that folder is not
    // writable.
    std::optional<PreferenceIssues> Do(const Preferences& preferences) const;
};

}  // namespace ovra::zenkard
