#include "base/files/path_helpers.h"

#include <boost/filesystem/operations.hpp>

#include "base/text/regexp.h"

namespace ovra::filesystem {

namespace {

namespace fs = boost::filesystem;

const RegExp& RepeatedSlashes() {
    static const RegExp expression(L"\\/\\/+", 0);
    return expression;
}

}  // namespace

std::wstring PathStr(const fs::path& path) { return path.wstring(); }

std::wstring GenericPathStr(const fs::path& path) { return path.wstring(); }

std::wstring ToUniversalSeparators(const fs::path& path) {
    std::wstring text = PathStr(path);
    const bool networkRoot = text.size() >= 2 && text[0] == L'/' && text[1] == L'/';
    const std::size_t from = networkRoot ? 2 : 0;
    // Most paths hold no doubled slash; they skip the regular expression altogether.
    if (text.find(L"//", from) == std::wstring::npos) return text;
    if (!networkRoot) return RepeatedSlashes().Replace(text, StringView(L"/"));
    return L"//" + RepeatedSlashes().Replace(StringView(text).substr(2), StringView(L"/"));
}

fs::path Translate2UNC(const fs::path& path, bool) { return fs::path(ToUniversalSeparators(path)); }

bool IsFullPath(const std::wstring& text) { return fs::path(text).has_root_directory(); }

std::wstring AbsolutePath(const fs::path& path) {
    return ToUniversalSeparators(fs::system_complete(path));
}

std::wstring FullPath(const fs::path& path) { return PathStr(fs::system_complete(path)); }

std::wstring ExtractFileName(const fs::path& path) {
    return PathStr(fs::system_complete(path).filename());
}

std::wstring ExtractFileNameWithoutExtension(const fs::path& path) {
    return PathStr(fs::system_complete(path).stem());
}

std::wstring ExtractFileDir(const fs::path& path) {
    fs::path parent = path.parent_path();
    if (parent.filename() == ".") parent = parent.parent_path();
    return PathStr(fs::system_complete(parent));
}

std::wstring ParentDir(const fs::path& path) {
    std::wstring text = PathStr(path);
    if (text.size() < 4) return text;
    return PathStr(path.parent_path());
}

}  // namespace ovra::filesystem
