/*
 * Opens an archive file as a libarchive read handle and walks its entries, copying data into
 * streams that the callback supplies. Gzip content goes through a GzipPipe that feeds the tar
 * reader; anything else is read by libarchive from the file itself. Both routes end in a
 * LibArchiveReadProcessor that owns the handle. The walk moves that handle forward, so an entry's
 * callback and data copy must come before the next header is read.
 */
#include "installer/platform/archive_reader.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "installer/app/log_lines.h"
#include "installer/app/path_text.h"
#include "installer/platform/gzip_pipe.h"

namespace ovra::zenkard {
namespace {

constexpr std::size_t kCopyBufferSize = 5 * 1024 * 1024;
constexpr std::size_t kOpenBlockSize = 10240;

std::wstring Utf8(const char* text) {
    if (!text) return {};
    return DecodeToWString(BinaryStringView(text, std::strlen(text)), Encoding::UTF8);
}

// libarchive keeps this text inside the handle, so it has to be fetched before archive_read_free.
std::wstring ErrorText(struct archive* handle) { return Utf8(archive_error_string(handle)); }

// The system's reason for a failed write of a file stream: the errno that its last system
// call left (a full disk: "No space left on device").
std::wstring WriteFailureReason(int error) {
    // Zero means that no system call left a reason since the caller cleared errno; strerror(0)
    // would read like a success.
    return error == 0 ? std::wstring(L"unknown error") : Utf8(std::strerror(error));
}

ArchiveEntryInfo Describe(struct archive_entry* entry) {
    ArchiveEntryInfo info;
    if (const char* path = archive_entry_pathname(entry)) info.path = path;
    // A set-user-id program stored with mode 0104755 gives 04755 here; the type bits go to
    // fileType instead.
    info.permissions = static_cast<int>(archive_entry_mode(entry) & 07777);
    info.fileType = archive_entry_filetype(entry);
    if (info.fileType == AE_IFLNK) {
        info.kind = ArchiveEntryInfo::Symlink;
        if (const char* target = archive_entry_symlink(entry)) info.linkTarget = target;
    }
    if (const char* target = archive_entry_hardlink(entry)) info.hardlinkTarget = target;
    return info;
}

// Read callback for libarchive: returns the byte count, 0 at the end of input, or a negative value
// on failure. The pipe's error text is copied to the handle so that ErrorText can report it.
la_ssize_t ReadPipe(struct archive* handle, void* client, const void** buffer) {
    auto* pipe = static_cast<GzipPipe*>(client);
    const ssize_t got = pipe->Read(buffer);
    if (got < 0) archive_set_error(handle, EIO, "%s", pipe->Error().c_str());
    return got < 0 ? ARCHIVE_FATAL : got;
}

// A gzip-compressed tar is inflated on a thread of its own while the tar reader walks it.
std::unique_ptr<IArchiveReadProcessor> OpenGzipTar(const boost::filesystem::path& archive) {
    struct archive* handle = archive_read_new();
    auto pipe = std::make_unique<GzipPipe>(archive);
    if (!handle) {
        ZK_LOG_ERROR(L"Unable to open archive file %1% for reading %2%", PathToWide(archive),
                     std::wstring());
        return nullptr;
    }
    // No gzip filter is registered, because the pipe hands over bytes that are already inflated.
    archive_read_support_format_tar(handle);
    if (archive_read_open(handle, pipe.get(), nullptr, ReadPipe, nullptr) != ARCHIVE_OK) {
        ZK_LOG_ERROR(L"Unable to open archive file %1% for reading %2%", PathToWide(archive),
                     ErrorText(handle));
        archive_read_free(handle);
        return nullptr;
    }
    // Moving the unique_ptr leaves the GzipPipe at the same address, so the pointer given to
    // libarchive stays valid.
    return std::make_unique<LibArchiveReadProcessor>(handle, std::move(pipe));
}

}  // namespace

std::unique_ptr<IArchiveReadProcessor> LibArchiveOpener::OpenArchive(
    const boost::filesystem::path& archive) {
    if (GzipPipe::IsGzip(archive)) return OpenGzipTar(archive);
    struct archive* handle = archive_read_new();
    if (!handle) {
        ZK_LOG_ERROR(L"Unable to open archive file %1% for reading %2%", PathToWide(archive),
                     std::wstring());
        return nullptr;
    }
    // This ZIP reader works from the directory at the end of the archive, so it needs the seeking
    // that archive_read_open_filename provides.
    archive_read_support_format_zip_seekable(handle);
    archive_read_support_format_tar(handle);
    archive_read_support_filter_gzip(handle);
    if (archive_read_open_filename(handle, archive.c_str(), kOpenBlockSize) != ARCHIVE_OK) {
        ZK_LOG_ERROR(L"Unable to open archive file %1% for reading %2%", PathToWide(archive),
                     ErrorText(handle));
        archive_read_free(handle);
        return nullptr;
    }
    return std::make_unique<LibArchiveReadProcessor>(handle);
}

LibArchiveReadProcessor::LibArchiveReadProcessor(struct archive* handle,
                                                 std::unique_ptr<GzipPipe> pipe)
    : pipe_(std::move(pipe)), handle_(handle) {}

// The body runs before the members are destroyed, so the pipe outlives the handle that holds a raw
// pointer to it.
LibArchiveReadProcessor::~LibArchiveReadProcessor() { archive_read_free(handle_); }

ArchiveWalk LibArchiveReadProcessor::ExtractFiles(const ExtracFileCb& callback) const {
    if (!callback) {
        ZK_LOG_ERROR(L"You must set proper extract_file_cb for extract files");
        return ArchiveWalk::Unwritten;
    }
    for (;;) {
        struct archive_entry* entry = nullptr;
        const int status = archive_read_next_header(handle_, &entry);
        if (status == ARCHIVE_EOF) return ArchiveWalk::Complete;
        // A damaged or cut-off archive must not pass for a complete one.
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
            ZK_LOG_ERROR(L"Unable to read archive entry: %1%", ErrorText(handle_));
            return ArchiveWalk::Damaged;
        }
        if (status == ARCHIVE_WARN)
            ZK_LOG_WARNING(L"Archive entry read with warning: %1%", ErrorText(handle_));

        std::optional<std::fstream> stream = callback(Describe(entry));
        // The entry's unread data needs no handling: the next header call skips over it.
        if (!stream) continue;
        if (!stream->is_open()) {
            ZK_LOG_ERROR(L"Unable to open the file of entry %1% for writing",
                         Utf8(archive_entry_pathname(entry)));
            return ArchiveWalk::Unwritten;
        }
        const std::wstring name = Utf8(archive_entry_pathname(entry));
        const ArchiveWalk copied = UnpackFile(*stream, name);
        // What the stream kept in its buffer is written here, and may not fit on the disk.
        errno = 0;
        // The stream is closed even after a failed copy, but then the copy's outcome is returned.
        // errno is cleared first so that an older error is not reported as the reason.
        stream->close();
        if (copied != ArchiveWalk::Complete) return copied;
        if (stream->fail()) {
            ZK_LOG_ERROR(L"Unable to write the file of entry %1%: %2%", name,
                         WriteFailureReason(errno));
            return ArchiveWalk::Unwritten;
        }
    }
}

ArchiveWalk LibArchiveReadProcessor::UnpackFile(std::fstream& stream,
                                                const std::wstring& entry) const {
    if (!buffer_) buffer_.reset(new char[kCopyBufferSize]);
    for (;;) {
        // A 6 MiB entry gives 5 MiB, 1 MiB, then 0; an empty one gives 0 at once and leaves an
        // empty file. A check-sum error also surfaces here, as a negative result.
        const la_ssize_t got = archive_read_data(handle_, buffer_.get(), kCopyBufferSize);
        if (got == 0) return ArchiveWalk::Complete;
        if (got < 0) {
            ZK_LOG_ERROR(L"Unable to read archive entry data: %1%", ErrorText(handle_));
            return ArchiveWalk::Damaged;
        }
        errno = 0;
        if (!stream.write(buffer_.get(), got)) {
            ZK_LOG_ERROR(L"Unable to write archive entry data of %1%: %2%", entry,
                         WriteFailureReason(errno));
            return ArchiveWalk::Unwritten;
        }
    }
}

}  // namespace ovra::zenkard
