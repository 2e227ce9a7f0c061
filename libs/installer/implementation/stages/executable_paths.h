// The program a pipeline starts: the executable itself and the path it is started through.
#pragma once

#include <boost/filesystem/path.hpp>

namespace ovra::zenkard {

struct ExecutablePaths {
    boost::filesystem::path exe_path;
    boost::filesystem::path run_path;  // what is started
};

}  // namespace ovra::zenkard
