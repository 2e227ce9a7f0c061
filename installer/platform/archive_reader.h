// Reading archive packages (".tar.gz" and ".zip") through libarchive: an opener turns a
// package file into a read processor, and the processor walks the entries in archive order,
// handing each one to a callback that returns the stream the entry's data goes to.
//
//   std::unique_ptr<IArchiveReadProcessor> archive = LibArchiveOpener().OpenArchive(file);
//   bool ok = archive && archive->ExtractFiles([&](const ArchiveEntryInfo& entry) {
//       return OpenDestination(entry);   // std::nullopt: nothing to write for this entry
//   });
#pragma once

#include <boost/filesystem/path.hpp>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct archive;

namespace ovra::zenkard {

class GzipPipe;

// One entry as the archive stores it. Valid for the duration of the callback only.
struct ArchiveEntryInfo {
    enum Kind : int { File = 2, Symlink = 4 };

    // The path name as stored: narrow bytes, neither decoded nor normalised.
    std::string path;
    // The mode without the file-type bits (07777: set-user-id, set-group-id, sticky and the
    // nine access bits).
    int permissions = 0;
    // Symlink for a symbolic link, File for every other kind (folders included).
    int kind = File;
    // The symbolic link's target; empty for other kinds.
    std::string linkTarget;
    // The file-type bits of the mode (S_IFREG, S_IFDIR, S_IFLNK, S_IFCHR, S_IFIFO, ...; 0
    // when the archive names none), so that a consumer can tell folders and special files
    // apart from regular files.
    unsigned fileType = 0;
    // For a hard link: the archive path name of the entry it links to; empty otherwise.
    std::string hardlinkTarget;
};

// How a walk of an archive ended.
enum class ArchiveWalk {
    // Every entry was read and every stream the callback returned received its data.
    Complete,
    // The archive itself could not be read on: damaged or truncated (a check-sum mismatch
    // included).
    Damaged,
    // An entry's data could not be written (or no callback was given).
    Unwritten,
};

class IArchiveReadProcessor {
public:
    // Receives each entry; an engaged stream gets the entry's data, an empty result skips it.
    using ExtracFileCb = std::function<std::optional<std::fstream>(const ArchiveEntryInfo&)>;

    virtual ~IArchiveReadProcessor() = default;
    // Walks the whole archive once; any end but Complete comes after an ERROR line.
    // Exceptions of the callback pass to the caller.
    virtual ArchiveWalk ExtractFiles(const ExtracFileCb& callback) const = 0;
};

class IArchiveOpener {
public:
    virtual ~IArchiveOpener() = default;
    // A processor over the package; empty (after ERROR) when it cannot be opened or is
    // neither a ZIP archive nor a tar archive, plain or gzip-compressed.
    virtual std::unique_ptr<IArchiveReadProcessor> OpenArchive(
        const boost::filesystem::path& archive) = 0;
};

class LibArchiveOpener : public IArchiveOpener {
public:
    std::unique_ptr<IArchiveReadProcessor> OpenArchive(
        const boost::filesystem::path& archive) override;
};

class LibArchiveReadProcessor : public IArchiveReadProcessor {
public:
    // Takes over an open read handle (and the pipe that feeds it, if any).
    explicit LibArchiveReadProcessor(struct archive* handle,
                                     std::unique_ptr<GzipPipe> pipe = nullptr);
    ~LibArchiveReadProcessor() override;
    LibArchiveReadProcessor(const LibArchiveReadProcessor&) = delete;
    LibArchiveReadProcessor& operator=(const LibArchiveReadProcessor&) = delete;

    ArchiveWalk ExtractFiles(const ExtracFileCb& callback) const override;
    // Copies the current entry's data into the stream in pieces of up to 5 MiB; Complete
    // when the data was read to its end and written without error. `entry` names the entry
    // in the ERROR line of a failure.
    ArchiveWalk UnpackFile(std::fstream& stream, const std::wstring& entry) const;

private:
    std::unique_ptr<GzipPipe> pipe_;
    struct archive* handle_;
    // One copy buffer for the whole walk, made on first use: a fresh one per file would cost
    // more than the copy itself for small files.
    mutable std::unique_ptr<char[]> buffer_;
};

}  // namespace ovra::zenkard
