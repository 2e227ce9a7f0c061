/*
 * Holds an open descriptor together with a path and a byte range. The constructors and copies go
 * through Open, which works from the stored path, while moves pass the descriptor on without
 * touching the file. A descriptor of -1 means closed, and Close relies on it.
 */
#include "base/http/file_chunk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "base/text/encoding.h"
#include "base/text/error_log.h"
#include "base/text/exception.h"

namespace ovra {

namespace {

[[noreturn]] void ThrowFileError(const wchar_t* what, const std::string& path) {
    const std::wstring system = GetSysErrorMsg();
    // A path that is not UTF-8 must not hide the error behind a decoding one.
    const std::wstring name = DecodeString<Encoding::UTF8>(
        path.data(), path.size(), detail::BaseReplacePolicy<wchar_t>(L'?'));
    throw Exception(what + name + L": " + system);
}

}  // namespace

FileChunk::FileChunk(std::string path) : name_(std::move(path)) {
    Open();
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        const std::string name = name_;
        // The destructor does not run when a constructor throws, so the descriptor must be closed
        // here.
        Close();
        ThrowFileError(L"Не удалось узнать размер файла ", name);
    }
    size_ = static_cast<long>(info.st_size);
}

FileChunk::FileChunk(const BinaryStringView& path) : FileChunk(path.to_string()) {}

FileChunk::FileChunk(std::string path, long offset, long size)
    : offset_(offset), size_(size), name_(std::move(path)) {
    Open();
}

FileChunk::FileChunk(const BinaryStringView& path, long offset, long size)
    : FileChunk(path.to_string(), offset, size) {}

// The copy gets a descriptor of its own, with a separate file position. It is opened by path, so
// it may reach a different file if the path has been replaced meanwhile.
FileChunk::FileChunk(const FileChunk& other)
    : offset_(other.offset_), size_(other.size_), name_(other.name_) {
    Open();
}

FileChunk& FileChunk::operator=(const FileChunk& other) {
    if (this == &other) return *this;
    // Open overwrites fd_ without closing it, so the old descriptor has to go first.
    Close();
    offset_ = other.offset_;
    size_ = other.size_;
    name_ = other.name_;
    Open();
    return *this;
}

// The source is left like a default-constructed chunk; its -1 keeps its destructor from closing
// the descriptor now held here.
FileChunk::FileChunk(FileChunk&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      offset_(std::exchange(other.offset_, 0)),
      size_(std::exchange(other.size_, 0)),
      name_(std::exchange(other.name_, std::string())) {}

FileChunk& FileChunk::operator=(FileChunk&& other) noexcept {
    if (this == &other) return *this;
    Close();
    fd_ = std::exchange(other.fd_, -1);
    offset_ = std::exchange(other.offset_, 0);
    size_ = std::exchange(other.size_, 0);
    name_ = std::exchange(other.name_, std::string());
    return *this;
}

FileChunk::~FileChunk() { Close(); }

void FileChunk::Open() {
    // O_CLOEXEC keeps the descriptor from passing to programs started with exec.
    const int fd = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd == -1) ThrowFileError(L"Не удалось открыть файл ", name_);
    fd_ = fd;
}

void FileChunk::Release() {
    fd_ = -1;
    offset_ = 0;
    size_ = 0;
    name_.clear();
}

void FileChunk::Close() {
    if (fd_ != -1) ::close(fd_);
    fd_ = -1;
}

}  // namespace ovra
