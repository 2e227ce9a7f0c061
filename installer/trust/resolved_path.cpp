#include "installer/trust/resolved_path.h"

#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <cstdlib>
#include <memory>

namespace ovra::zenkard {

boost::filesystem::path ResolvedPath(const boost::filesystem::path& path,
                                     boost::system::error_code& error) {
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                               &std::free);
    if (!resolved) {
        error.assign(errno, boost::system::system_category());
        return {};
    }
    error.clear();
    return boost::filesystem::path(resolved.get());
}

boost::filesystem::path AbsolutePath(const boost::filesystem::path& path) {
    return path.is_absolute() ? path : boost::filesystem::absolute(path);
}

}  // namespace ovra::zenkard
