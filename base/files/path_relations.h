// Lexical relations between paths, the whole text of a UTF-8 file, and the wide text of a
// path through boost::lexical_cast.
//
//   ovra::filesystem::Equals("/a//b", "/a/b");                         // true
//   ovra::filesystem::IsInFolder("/data/logs/x.log", "/data");         // "logs/x.log"
//   ovra::filesystem::IsInFolder("/data/../etc/passwd", "/data");      // none
#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/lexical_cast.hpp>
#include <boost/optional/optional.hpp>
#include <string>

#include "base/files/path_helpers.h"

namespace ovra::filesystem {

// The file's text decoded from UTF-8, a leading byte-order mark skipped; empty when the file
// cannot be opened. Invalid UTF-8 throws the decoder's exception.
std::wstring GetUtf8FileContent(const boost::filesystem::path& file);

// Element-by-element equality as written: repeated separators do not count, a trailing
// separator is a final "." element, nothing is resolved and letters compare exactly.
bool Equals(const boost::filesystem::path& a, const boost::filesystem::path& b);

// The path of `file` relative to `folder` when the file lies strictly inside it, else none.
// Both paths are first normalised lexically (".." and "." resolved, repeated separators
// dropped) and then compared component by component, so "/a/b/../../etc" is not inside
// "/a" and "/a/bc" is not inside "/a/b". Nothing on disk is consulted (links are not
// followed), and both paths must be written alike: both absolute or both relative.
boost::optional<boost::filesystem::path> IsInFolder(const boost::filesystem::path& file,
                                                    const boost::filesystem::path& folder);

}  // namespace ovra::filesystem

namespace boost {
// The path's wide text, as ovra::filesystem::PathStr gives it.
template <>
inline std::wstring lexical_cast<std::wstring, boost::filesystem::path>(
    const boost::filesystem::path& path) {
    return ovra::filesystem::PathStr(path);
}
}  // namespace boost
