#include "base/files/file_system.h"

#include <boost/filesystem/operations.hpp>

#include "base/text/utf8.h"

namespace ovra::filesystem {

boost::filesystem::path ToPath(StringView name) {
    return boost::filesystem::path(
        ovra::detail::EncodeUtf8Replacing(name.data(), name.size(), '?'));
}

std::wstring PathStr(const boost::filesystem::path& path) {
    const std::string& bytes = path.native();
    return ovra::detail::DecodeUtf8Replacing(bytes.data(), bytes.size());
}

bool FileExist(const boost::filesystem::path& path) {
    boost::system::error_code error;
    return boost::filesystem::exists(path, error);
}

void OpenBinaryFile(std::ifstream& stream, const boost::filesystem::path& path) {
    stream.open(path.native(), std::ios::in | std::ios::binary);
}

void OpenBinaryFile(std::ofstream& stream, const boost::filesystem::path& path) {
    stream.open(path.native(), std::ios::out | std::ios::binary | std::ios::trunc);
}

void CreateDirByFileName(const boost::filesystem::path& file) {
    const boost::filesystem::path folder = file.parent_path();
    if (folder.empty()) return;
    boost::system::error_code error;
    boost::filesystem::create_directories(folder, error);
}

bool Rename(const boost::filesystem::path& to, const boost::filesystem::path& from) {
    boost::system::error_code error;
    boost::filesystem::rename(from, to, error);
    return !error;
}

std::wstring FullPath(const boost::filesystem::path& path) {
    if (path.is_absolute()) return PathStr(path);
    boost::system::error_code error;
    const boost::filesystem::path base = boost::filesystem::current_path(error);
    return PathStr(error ? path : base / path);
}

std::wstring WorkingDir() {
    boost::system::error_code error;
    return PathStr(boost::filesystem::current_path(error));
}

bool IsFullPath(const std::wstring& name) { return ToPath(name).is_absolute(); }

}  // namespace ovra::filesystem
