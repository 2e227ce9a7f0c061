/*
 * Handles paths in two ways: NormalPath and IsIn work on the text alone, IsIn comparing what
 * NormalPath returns, while ResolvedPath asks the system, and AbsolutePath does so for a relative
 * path only.
 */
#include "installer/trust/resolved_path.h"

#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

namespace ovra::zenkard {

boost::filesystem::path NormalPath(const boost::filesystem::path& path) {
    const std::string& text = path.native();
    if (text.empty()) return path;
    // A leading "//" names the same folder as "/" on this system: written as one.
    std::string normal = text.front() == '/' ? "/" : "";
    // Each turn takes one element: "/opt//app" gives "", "opt", "" and "app", and the empty ones
    // are dropped. Without a final separator start ends at size + 1, which still stops the loop.
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view part(text.data() + start, end - start);
        if (!part.empty() && part != ".") {
            if (!normal.empty() && normal.back() != '/') normal += '/';
            normal += part;
        }
        start = end + 1;
    }
    return boost::filesystem::path(normal.empty() ? "." : normal);
}

bool IsIn(const boost::filesystem::path& path, const boost::filesystem::path& folder) {
    const std::string inner = NormalPath(path).native();
    const std::string outer = NormalPath(folder).native();
    // Only an empty argument gives an empty text here, since NormalPath turns "./" into ".".
    if (inner.empty() || outer.empty()) return false;
    // "." holds every relative path, "/" every absolute one; elsewhere what follows the
    // folder must begin an element of its own.
    if (outer == ".") return inner.front() != '/';
    if (inner.compare(0, outer.size(), outer) != 0) return false;
    // For "/opt/app" the character at index 8 decides: "/opt/app/bin" has '/' there, "/opt/app2"
    // has '2'. The folder "/" ends in its own separator, so it skips that test.
    return inner.size() == outer.size() || outer == "/" || inner[outer.size()] == '/';
}

boost::filesystem::path ResolvedPath(const boost::filesystem::path& path,
                                     boost::system::error_code& error) {
    // Given a null buffer, realpath allocates the result with malloc, so free must release it.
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
