// The update server's schema as the installer reads it: the product kind and one entry per
// downloadable file.
#pragma once

#include <string>
#include <vector>

#include "installer/app/installer_options.h"

namespace ovra::zenkard {

struct SchemaFile {
    std::string download_name;    // the package's file name on the update server
    std::string executable_name;  // the program to start inside the deployed package
};

struct Schema {
    InstallerTarget target = InstallerTarget::KvetAdmin;  // from the document's product name
    std::vector<SchemaFile> files;  // the "linux" entry first, then "linux_rpm"
};

}  // namespace ovra::zenkard
