/*
 * Opens streams, converts between paths and wide text, and walks folders on top of
 * Boost.Filesystem. PathStr and ToPath translate between native bytes and wide strings, and the
 * name functions and the walk rely on them. The existence check and renaming turn errors into
 * false, while the folder iterators may throw.
 */
#include "base/files/file_system.h"

#include <boost/filesystem/directory.hpp>
#include <boost/filesystem/operations.hpp>

#include "base/text/encoding.h"
#include "base/text/regexp.h"

namespace ovra::filesystem {

namespace fs = boost::filesystem;

void OpenBinaryFile(std::ifstream& stream, const fs::path& path) {
    stream.open(path.native(), std::ios::in | std::ios::binary);
}

void OpenBinaryFile(std::ofstream& stream, const fs::path& path) {
    stream.open(path.native(), std::ios::out | std::ios::binary | std::ios::trunc);
}

bool FileExist(const fs::path& path) noexcept {
    boost::system::error_code error;
    // A failed query counts as "does not exist", which lets the function be noexcept.
    return fs::exists(path, error);
}

std::wstring PathStr(const fs::path& path) {
    const std::string& native = path.native();
    return DecodeString<Encoding::FileSystem>(native.data(), native.size(),
                                              ovra::detail::BaseReplacePolicy<wchar_t>(L'\xFFFD'));
}

fs::path ToPath(StringView text) {
    return fs::path(EncodeString<Encoding::FileSystem>(text.data(), text.size(),
                                                       ovra::detail::BaseReplacePolicy<char>('?')));
}

void CreateDirByFileName(const fs::path& file) {
    const fs::path folder = file.parent_path();
    // A bare name such as "a.txt" has no folder part, so there is nothing to create.
    if (folder.empty()) return;
    boost::system::error_code error;
    fs::create_directories(folder, error);
}

bool Rename(const fs::path& to, const fs::path& from) {
    boost::system::error_code error;
    fs::rename(from, to, error);
    return !error;
}

std::wstring FullPath(const fs::path& path) {
    if (path.is_absolute()) return PathStr(path);
    boost::system::error_code error;
    const fs::path base = fs::current_path(error);
    // With the working folder /srv, "a.txt" becomes "/srv/a.txt"; dots are not resolved. If the
    // working folder cannot be read, the path comes back relative.
    return PathStr(error ? path : base / path);
}

std::wstring WorkingDir() {
    boost::system::error_code error;
    return PathStr(fs::current_path(error));
}

bool IsFullPath(const std::wstring& name) { return ToPath(name).is_absolute(); }

namespace detail {
namespace {

template <class Iterator>
void Walk(Iterator it, const RegExp& pattern, int patternKind, fs::file_type type,
          const std::function<bool(const fs::path&)>& callback) {
    // A default-constructed iterator is the end of the walk.
    for (const Iterator end; it != end; ++it) {
        const fs::path& path = it->path();
        // Links are not followed here, so a link to a regular file is skipped when regular files
        // are wanted.
        if (it->symlink_status().type() != type) continue;
        const std::wstring text = PathStr(patternKind == kMatchFileName ? path.filename() : path);
        if (!pattern.Matches(text)) continue;
        // A false answer from the callback ends the whole walk, not just the current folder.
        if (!callback(path)) return;
    }
}

}  // namespace

void IterateFilesImpl(const fs::path& folder, const StringView& pattern, int patternKind,
                      fs::file_type type, bool recursive, bool followLinks,
                      const std::function<bool(const fs::path&)>& callback) {
    const RegExp expression(pattern);
    if (recursive) {
        // Following links affects only which folders are entered; the type filter in Walk still
        // sees a link as a link.
        const auto options = followLinks ? fs::directory_options::follow_directory_symlink
                                         : fs::directory_options::none;
        Walk(fs::recursive_directory_iterator(folder, options), expression, patternKind, type,
             callback);
    } else {
        Walk(fs::directory_iterator(folder), expression, patternKind, type, callback);
    }
}

}  // namespace detail
}  // namespace ovra::filesystem
