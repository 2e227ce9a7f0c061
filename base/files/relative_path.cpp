/*
 * Turns a target and a base into a relative text, and a relative path and a base into a full path.
 * BuildRelativePath completes both paths, reduces a file base to its folder, walks past the common
 * elements and writes "../" for what is left of the base. RestoreFullPath joins the texts and
 * leaves the dots to NormalizePath.
 */
#include "base/files/relative_path.h"

#include <boost/filesystem/operations.hpp>

#include "base/files/path_helpers.h"
#include "base/text/char_class.h"
#include "base/text/error_log.h"

namespace ovra::filesystem {

namespace fs = boost::filesystem;

namespace {

// Throws when the working folder cannot be read. An empty path stays empty, which
// BuildRelativePath then rejects.
fs::path MadeAbsolute(const fs::path& path) {
    if (path.empty() || path.has_root_directory()) return path;
    return fs::current_path() / path;
}

// A dot anywhere counts, so ".bashrc" has an extension here as "out.zip" does.
bool HasExtension(const fs::path& name) {
    const std::string text = name.string();
    return text != "." && text != ".." && text.find('.') != std::string::npos;
}

// Both elements are decoded first, so a name that is no UTF-8 raises EncodeException.
bool SameElement(const fs::path& a, const fs::path& b) {
    return icompare(PathStr(a).c_str(), PathStr(b).c_str()) == 0;
}

}  // namespace

std::wstring BuildRelativePath(const fs::path& path, const fs::path& base, bool dotSlash) {
    const fs::path target = MadeAbsolute(path);
    fs::path from = MadeAbsolute(base);
    const fs::file_status status = fs::status(from);
    // The name decides only for a missing base; an existing folder called "logs.d" stays a folder.
    if ((status.type() == fs::file_not_found && HasExtension(from.filename())) ||
        status.type() == fs::regular_file) {
        from = from.parent_path();
    }
    // A trailing separator leaves a last "." element, which would count as a folder: "sub" under
    // "/data/logs/" would become "../sub".
    if (from.filename() == ".") from = from.parent_path();

    auto t = target.begin();
    auto f = from.begin();
    if (t == target.end() || f == from.end() || !SameElement(*t, *f)) {
        ovra::detail::ThrowInternalErrorFormat(
            L"Невозможно построить путь для файла \"%1%\" относительно файла \"%2%\". "
            L"Возможно, они располагаются на разных логических дисках.",
            PathStr(path), PathStr(base));
    }
    while (t != target.end() && f != from.end() && SameElement(*t, *f)) {
        ++t;
        ++f;
    }

    // For "/data/x.txt" seen from "/data/logs/2024", "logs" and "2024" are left, giving
    // "../../x.txt".
    std::size_t baseLeft = 0;
    for (auto i = f; i != from.end(); ++i) ++baseLeft;

    std::wstring result;
    if (dotSlash && baseLeft <= 1) result += L"./";
    for (std::size_t i = 0; i < baseLeft; ++i) result += L"../";
    for (; t != target.end(); ++t) {
        // The element before a final "." has already written its '/', so "sub/" keeps its ending.
        if (*t == ".") continue;
        result += PathStr(*t);
        if (std::next(t) != target.end()) result += L'/';
    }
    return result;
}

fs::path RestoreFullPath(const fs::path& relative, const fs::path& base,
                         const fs::file_type& baseKind) {
    fs::path folder = MadeAbsolute(base);
    if (baseKind == fs::regular_file) folder = folder.parent_path();
    std::wstring text = PathStr(folder);
    // An empty base becomes "/", so "x/y" restores to "/x/y".
    if (text.empty() || text.back() != L'/') text += L'/';
    // The relative path always lands under the base; its own leading separators would
    // otherwise make "//name", a network-style root.
    std::wstring rest = PathStr(relative);
    const std::size_t start = rest.find_first_not_of(L'/');
    rest.erase(0, start == std::wstring::npos ? rest.size() : start);
    const fs::path current = fs::current_path();
    return detail::NormalizePath(
        fs::absolute(detail::PathFromText(StringView(text + rest)), current), current, nullptr);
}

fs::path RestoreFullPath(const fs::path& relative, const fs::path& base) {
    // Serves only to read the kind; the base is passed on as given and completed again there.
    const fs::path absolute = Translate2UNC(MadeAbsolute(base), false);
    const fs::file_type kind =
        fs::is_regular_file(fs::status(absolute)) ? fs::regular_file : fs::directory_file;
    return RestoreFullPath(relative, base, kind);
}

namespace detail {

fs::path NormalizePath(const fs::path& path, const fs::path& base,
                       boost::system::error_code* code) {
    const fs::path absolute = path.has_root_directory() ? path : fs::absolute(path, base);
    fs::path result;
    for (const fs::path& element : absolute) {
        if (element == ".") continue;
        if (element == "..") {
            // Removing from "/" leaves the empty path, so "/../x" ends as the relative "x".
            result.remove_filename();
        } else {
            result /= element;
        }
    }
    if (code) code->clear();
    return result;
}

}  // namespace detail
}  // namespace ovra::filesystem
