// The update server's schema as the installer reads it: the product kind and one entry per
// downloadable file.
#pragma once

#include <string>
#include <vector>

namespace ovra::zenkard {

struct SchemaFile {
    std::string download_name;    // the package's file name on the update server
    std::string executable_name;  // the program to start inside the deployed package
};

struct Schema {
    int kind = 0;
    std::vector<SchemaFile> files;
};

}  // namespace ovra::zenkard
