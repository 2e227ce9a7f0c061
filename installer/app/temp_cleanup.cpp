#include "installer/app/temp_cleanup.h"

#include <boost/filesystem/operations.hpp>

namespace ovra::zenkard {

TempCleanup::~TempCleanup() {
    for (const boost::filesystem::path& path : paths_) {
        boost::system::error_code ignored;
        boost::filesystem::remove_all(path, ignored);
    }
}

}  // namespace ovra::zenkard
