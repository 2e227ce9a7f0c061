/*
 * Wide texts become byte paths through ToPath or PathFromText, which differ in what an unencodable
 * character does: '?' in the first, an exception in the second. All wide results come back through
 * PathStr, so each of those functions throws on bytes that are no UTF-8. Completion uses the
 * working folder at the moment of the call, and nothing is remembered between calls.
 */
#include "base/files/path_helpers.h"

#include <boost/filesystem/operations.hpp>

#include "base/text/encoding.h"

namespace ovra::filesystem {

namespace {

namespace fs = boost::filesystem;

// Every run of '/' made one, past a leading "//" that is kept.
std::string NormaliseSeparators(const std::string& bytes) {
    // Scanning starts behind a kept "//", so "////x" is cut into "//" and "//x" and comes out as
    // "///x".
    const std::size_t from = bytes.size() >= 2 && bytes[0] == '/' && bytes[1] == '/' ? 2 : 0;
    // Most paths hold no doubled slash and are returned as they are.
    if (bytes.find("//", from) == std::string::npos) return bytes;
    std::string normalised = bytes.substr(0, from);
    normalised.reserve(bytes.size());
    for (std::size_t i = from; i < bytes.size(); ++i) {
        // Without i > from, the first slash after the kept root would count as a repeat and be
        // lost.
        if (bytes[i] == '/' && i > from && bytes[i - 1] == '/') continue;
        normalised += bytes[i];
    }
    return normalised;
}

}  // namespace

namespace detail {

fs::path PathFromText(StringView text) {
    return fs::path(EncodeString<Encoding::UTF8>(text.data(), text.size(), ExceptionThrowPolicy()));
}

fs::path FromWorkingFolder(const fs::path& path) {
    if (path.empty() || path.has_root_directory()) return path;
    boost::system::error_code error;
    const fs::path working = fs::current_path(error);
    return error ? path : working / path;
}

}  // namespace detail

fs::path ToPath(StringView name) {
    return fs::path(EncodeString<Encoding::UTF8>(name.data(), name.size(),
                                                 ovra::detail::BaseReplacePolicy<char>('?')));
}

std::wstring PathStr(const fs::path& path) {
    const std::string& bytes = path.native();
    return DecodeString<Encoding::UTF8>(bytes.data(), bytes.size(), ExceptionThrowPolicy());
}

std::wstring GenericPathStr(const fs::path& path) { return PathStr(path); }

std::wstring ToUniversalSeparators(const fs::path& path) { return PathStr(Translate2UNC(path)); }

fs::path Translate2UNC(const fs::path& path, bool) {
    return fs::path(NormaliseSeparators(path.native()));
}

// The replacing conversion keeps this test from throwing; a '?' is no separator, so it cannot
// change the answer.
bool IsFullPath(const std::wstring& text) { return ToPath(StringView(text)).has_root_directory(); }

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
    // The path is cut before it is completed: completing first would turn a bare file name into
    // the working folder instead of the empty text.
    fs::path parent = path.parent_path();
    // "./file" has the parent "."; one more step leaves the empty path, which stays empty when
    // completed.
    if (parent.filename() == ".") parent = parent.parent_path();
    return PathStr(fs::system_complete(parent));
}

std::wstring ParentDir(const fs::path& path) {
    std::wstring text = PathStr(path);
    // The length counts wide characters: "/ab" comes back whole, while "/abc" gives "/".
    if (text.size() < 4) return text;
    return PathStr(path.parent_path());
}

}  // namespace ovra::filesystem
