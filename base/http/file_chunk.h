// ovra::FileChunk: an open read-only descriptor on a file with a byte range, handed to
// programs that send files by descriptor. Each copy opens the file again; moves hand the
// descriptor over.
//
//   ovra::FileChunk whole(std::string("/var/data/report.pdf"));   // offset 0, size from fstat
//   ovra::FileChunk part(std::string("/var/data/report.pdf"), 100, 10);
//   int fd = part.Fd(); part.Release();                  // the caller closes fd now
#pragma once

#include <string>

#include "base/text/string_view.h"

namespace ovra {

class FileChunk {
public:
    // Closed: descriptor -1, offset 0, size 0, no name.
    FileChunk() = default;
    // Opens the file; the size is the file's. Throws ovra::Exception "Не удалось открыть
    // файл <path>: <system text>" or "Не удалось узнать размер файла <path>: <system text>".
    explicit FileChunk(std::string path);
    explicit FileChunk(const BinaryStringView& path);
    // Opens the file and keeps the range as given, without comparing it with the file.
    FileChunk(std::string path, long offset, long size);
    FileChunk(const BinaryStringView& path, long offset, long size);
    FileChunk(const FileChunk& other);
    FileChunk& operator=(const FileChunk& other);
    FileChunk(FileChunk&& other) noexcept;
    FileChunk& operator=(FileChunk&& other) noexcept;
    ~FileChunk();

    // Opens the kept path read-only and keeps the descriptor; one already held stays open.
    void Open();
    bool IsOpen() const { return fd_ != -1; }
    int Fd() const { return fd_; }
    long Offset() const { return offset_; }
    long Size() const { return size_; }
    const std::string& Name() const { return name_; }
    // Gives the descriptor up without closing it and empties the chunk.
    void Release();

private:
    void Close();

    int fd_ = -1;
    long offset_ = 0;
    long size_ = 0;
    std::string name_;
};

}  // namespace ovra
