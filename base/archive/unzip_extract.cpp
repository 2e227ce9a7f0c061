/*
 * Extracts entries from an open archive to disk, to memory or as streams. Disk and memory
 * extraction both make an entry current and let ReadEntry decode it in blocks, check size and
 * CRC-32 and hand the data to a callback; DoUnzipFile wraps this with the path checks, folders,
 * times and permissions. Streams instead pull from minizip through ZipReadContainerDevice and set
 * streamOpen, which makes the reader refuse other extractions until the last byte is read. Code
 * that makes an entry current must also set currentOffset before ReadEntry, because Deflate64 data
 * is read from the source directly.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <boost/filesystem/operations.hpp>
#include <boost/iostreams/stream.hpp>
#include <cerrno>
#include <cstring>

#include "base/archive/deflate64.h"
#include "base/archive/unzip.h"
#include "base/archive/unzip_impl.h"
#include "base/archive/zip_basics.h"
#include "base/files/directories.h"
#include "base/files/file_helpers.h"
#include "base/files/path_helpers.h"
#include "base/files/write_all.h"
#include "base/text/error_log.h"
#include "base/text/format.h"

namespace ovra {
namespace {

constexpr int kNoMoreEntries = UNZ_END_OF_LIST_OF_FILE;
constexpr int kNoArchiveHandle = UNZ_PARAMERROR;
constexpr int kCrcError = UNZ_CRCERROR;
constexpr int kDeflate64 = 9;

// An owned descriptor.
struct Fd {
    explicit Fd(int value = -1) : fd(value) {}
    // The source gives up its descriptor, so exactly one object closes it.
    Fd(Fd&& other) noexcept : fd(other.fd) { other.fd = -1; }
    // Swapping hands the old descriptor to other, whose destructor closes it. In OpenFolderBelow
    // this releases each parent folder as the walk moves down.
    Fd& operator=(Fd&& other) noexcept {
        std::swap(fd, other.fd);
        return *this;
    }
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    int fd;
};

// Splits at both kinds of slash and drops empty and "." parts: "a\b//./c" gives a, b, c. ".." is
// kept so that StaysInside can see it.
std::vector<std::wstring> Components(const std::wstring& name) {
    std::vector<std::wstring> parts;
    std::wstring part;
    // The added slash flushes the last part.
    for (const wchar_t c : name + L"/") {
        if (c != L'/' && c != L'\\') {
            part.push_back(c);
        } else if (!part.empty()) {
            if (part != L".") parts.push_back(part);
            part.clear();
        }
    }
    return parts;
}

// A name that stays inside the target folder: not absolute, no ".." component.
bool StaysInside(const std::wstring& name) {
    // Has to be tested on the whole name, since Components drops leading slashes.
    if (!name.empty() && (name.front() == L'/' || name.front() == L'\\')) return false;
    for (const std::wstring& part : Components(name)) {
        // Only a whole component counts: "a/../b" is refused, "..a/b" is accepted.
        if (part == L"..") return false;
    }
    return true;
}

std::string FsBytes(const std::wstring& text) {
    return EncodeString(text.data(), text.size(), Encoding::FileSystem, ExceptionThrowPolicy());
}

// Opens the folder `parts` below `root`, creating what is missing, without following any
// symbolic link (a link in the way fails with ELOOP or ENOTDIR).
Fd OpenFolderBelow(int root, const std::vector<std::wstring>& parts) {
    // Works on a duplicate, so the caller keeps its root; with no parts the result is that
    // duplicate.
    Fd current(::dup(root));
    for (const std::wstring& part : parts) {
        if (current.fd < 0) break;
        const std::string bytes = FsBytes(part);
        // O_NOFOLLOW guards only the last component of a path, which is why each folder is opened
        // singly, relative to its parent's descriptor.
        constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int fd = ::openat(current.fd, bytes.c_str(), kFlags);
        if (fd < 0 && errno == ENOENT) {
            // EEXIST means something appeared under that name since the openat. The second openat
            // then decides whether it is a real folder.
            if (::mkdirat(current.fd, bytes.c_str(), 0777) != 0 && errno != EEXIST) return Fd();
            fd = ::openat(current.fd, bytes.c_str(), kFlags);
        }
        // A failed open is stored as -1, which ends the loop and reaches the caller as an invalid
        // Fd.
        current = Fd(fd);
    }
    return current;
}

// Without O_NOFOLLOW: the target folder is the caller's choice and may itself be a link. Only what
// lies below it is restricted.
Fd OpenRoot(const boost::filesystem::path& folder) {
    return Fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// The boost.iostreams source over the reader's open entry.
class ZipReadContainerDevice {
public:
    using char_type = char;
    using category = boost::iostreams::source_tag;

    // Keeps plain pointers to the reader, so the reader must outlive the stream. total is the
    // compressed size for raw streams and the uncompressed size otherwise.
    ZipReadContainerDevice(uint64_t total, UnZipImpl* owner, unzFile handle)
        : total_(total), owner_(owner), handle_(handle) {}

    std::streamsize read(char* buffer, std::streamsize size) {
        // -1 is the end of data for boost.iostreams. This also cuts off a stream whose reader was
        // closed or whose handler has returned.
        if (!owner_->streamOpen) return -1;
        // Never asks beyond the entry. With 10 bytes left, a request for 4096 becomes 10.
        const auto count = static_cast<unsigned>(std::min<uint64_t>(
            {static_cast<uint64_t>(size), UnZipImpl::kChunkSize, total_ - position_}));
        const int got = unzReadCurrentFile(handle_, buffer, count);
        if (got < 0) {
            detail::ThrowInternalErrorFormat(
                L"Ошибка при чтении Zip файла из потока код ошибки: %1%", got);
        }
        position_ += static_cast<uint64_t>(got);
        if (position_ >= total_) {
            // Cleared before the close, so the reader is free again even if the close fails and
            // this throws.
            owner_->streamOpen = false;
            // minizip compares the CRC-32 here once an unpacked entry was read to its end, so
            // damage shows up with the last block, as an exception instead of that block.
            const int closed = unzCloseCurrentFile(handle_);
            if (closed != UNZ_OK) {
                const std::wstring message = Format(
                    L"Ошибка при закрытии Zip файла после его чтения файла из потока код ошибки: "
                    L"%1%",
                    closed);
                WarningMsg(message);
                throw WarningException(closed, message);
            }
        }
        return got == 0 ? -1 : got;
    }

private:
    uint64_t total_;
    UnZipImpl* owner_;
    unzFile handle_;
    uint64_t position_ = 0;
};

}  // namespace

void UnZipImpl::LogError(const std::wstring& text) const {
    if (logCallback) {
        (*logCallback)(L"[ERROR] [" + lastProcessedFile + L"] " + text);
    } else {
        ErrorMsg(text);
    }
}

// Returns the number of bytes written or a negative code, after passing the entry block by block
// to write. The entry must be current in minizip and currentOffset must match it. The checksum is
// known only after the last block, so write has already received all the data when -105 is
// returned.
int64_t UnZipImpl::ReadEntry(const unz_file_info64& info,
                             const std::function<bool(const char*, std::size_t)>& write) {
    uLong crc = crc32(0, nullptr, 0);
    const auto checked = [&](const char* data, std::size_t size) {
        // Sums each block before it is handed on, in the same order for both decoding paths.
        crc = crc32_z(crc, reinterpret_cast<const Bytef*>(data), size);
        return write(data, size);
    };
    // minizip does not decode this method, so the compressed bytes are taken from the source
    // stream itself.
    if (info.compression_method == kDeflate64) {
        if (!source) return -1;
        detail::RawEntryReader raw(*source, currentOffset, info.compressed_size);
        // The decoder knows no sizes: data beyond the declared size is refused before it
        // is written (a small entry could otherwise expand without end), and data that ends
        // short of it is no entry either.
        uint64_t decoded = 0;
        const detail::Inflate64Result result = detail::InflateDeflate64(
            [&](unsigned char* buffer, std::size_t size) { return raw.Read(buffer, size); },
            [&](const unsigned char* data, std::size_t size) {
                // decoded never exceeds the declared size, so the subtraction cannot wrap. With
                // 100 declared and 90 decoded, a block of 20 is refused because 20 > 10.
                if (size > info.uncompressed_size - decoded) return false;
                decoded += size;
                return checked(reinterpret_cast<const char*>(data), size);
            });
        if (result != detail::Inflate64Result::Done || decoded != info.uncompressed_size) {
            return -1;
        }
        return crc == info.crc ? static_cast<int64_t>(info.uncompressed_size) : kCrcError;
    }

    int method = 0;
    int level = 0;
    const int opened = unzOpenCurrentFile3(handle, &method, &level, 0, nullptr);
    if (opened != UNZ_OK) return opened;
    // Closes the entry on each of the returns below. The result of the close can be ignored
    // because the checksum is compared here.
    struct CloseEntry {
        unzFile handle;
        ~CloseEntry() { unzCloseCurrentFile(handle); }
    } closeEntry{handle};
    const uint64_t size = info.uncompressed_size;
    if (size == 0) return 0;
    // The buffer only grows and is reused for later entries; small entries do not force a full
    // chunk.
    buffer.resize(std::max<std::size_t>(buffer.size(), std::min<uint64_t>(size, kChunkSize)));
    for (uint64_t done = 0; done < size;) {
        const auto want = static_cast<unsigned>(std::min<uint64_t>(kChunkSize, size - done));
        const int got = unzReadCurrentFile(handle, buffer.data(), want);
        if (got < 0) return got;
        // A short read means the data ended before the declared size.
        if (static_cast<unsigned>(got) < want) return -1;
        if (!checked(reinterpret_cast<const char*>(buffer.data()), want)) return -1;
        done += want;
    }
    // Damaged data must not pass for the entry.
    return crc == info.crc ? static_cast<int64_t>(size) : kCrcError;
}

int UnZipImpl::DoUnzipFile(const boost::filesystem::path& folder, const std::wstring& name,
                           const unz_file_info64& info, bool overwrite) {
    // Set before the first error can be logged, because LogError puts this name in front of the
    // text.
    lastProcessedFile = name;
    const boost::filesystem::path target = folder / name;
    // Must come before anything is created on disk.
    if (!StaysInside(name)) {
        LogError(L"Имя файла в архиве ведёт за пределы каталога распаковки: " + name);
        return -1;
    }
    const Fd root = OpenRoot(folder);
    std::vector<std::wstring> parts = Components(name);
    if (root.fd < 0) {
        LogError(Format(L"Не удалось создать директорию %1%: %2%", filesystem::PathStr(folder),
                        GetSysErrorMsg()));
        return -1;
    }
    // A folder entry has no data: creating the path is all, and a folder that already exists is
    // fine.
    if (!name.empty() && name.back() == L'/') {
        if (OpenFolderBelow(root.fd, parts).fd < 0) {
            LogError(Format(L"Не удалось создать директорию %1%: %2%", filesystem::PathStr(target),
                            GetSysErrorMsg()));
            return -1;
        }
        return 0;
    }
    // Names such as "." pass StaysInside but leave no file name to create.
    if (parts.empty()) return -1;
    const std::wstring base = parts.back();
    parts.pop_back();
    const Fd parent = OpenFolderBelow(root.fd, parts);
    if (parent.fd < 0) {
        LogError(Format(L"Не удалось создать директорию %1%: %2%",
                        filesystem::PathStr(target.parent_path()), GetSysErrorMsg()));
        return -1;
    }
    const std::string baseBytes = FsBytes(base);
    struct stat status {};
    // AT_SYMLINK_NOFOLLOW makes a symbolic link count as existing, even if it points nowhere.
    if (!overwrite && ::fstatat(parent.fd, baseBytes.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
        LogError(Format(L"Файл %1%  уже существует", filesystem::PathStr(target)));
        return 3;
    }
    // With overwrite set, O_TRUNC empties an existing file, while O_NOFOLLOW makes the open fail
    // on a link, which ends in code 3.
    Fd out(::openat(parent.fd, baseBytes.c_str(),
                    O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (out.fd < 0) {
        LogError(Format(L"Не удалось открыть файл %1%: %2%", filesystem::PathStr(target),
                        GetSysErrorMsg()));
        return 3;
    }
    const int64_t written = ReadEntry(info, [&](const char* data, std::size_t size) {
        return filesystem::WriteAll(out.fd, data, size);
    });
    if (written < 0) {
        LogError(Format(L"Ошибка при записи файла %1% %2%", filesystem::PathStr(target),
                        GetSysErrorMsg()));
        return written == kCrcError ? kCrcError : -1;
    }
    if (logCallback) {
        (*logCallback)(
            Format(L"Извлечён файл %1%, размер %2%", filesystem::PathStr(target), written));
    }
    // Closed by hand because a late write error may surface only in close. The descriptor is taken
    // out of the Fd first, so its destructor does not close the same number again.
    const int fd = out.fd;
    out.fd = -1;
    if (::close(fd) != 0) {
        LogError(Format(L"Ошибка при записи файла %1% %2%", filesystem::PathStr(target),
                        GetSysErrorMsg()));
        return -1;
    }
    // The file as written: a name with backslashes was split into folders at them.
    boost::filesystem::path file = folder;
    for (const std::wstring& part : parts) file /= part;
    file /= base;
    // Archives with zeroed or damaged times keep the time of the extraction.
    if (const auto time = ZipDosDateTime(static_cast<uint32_t>(info.dosDate))) {
        filesystem::SetFileLastWriteTime(file, *time);
    }
    // Set-user-id, set-group-id and sticky bits of an archive are never applied.
    const auto mode = static_cast<boost::filesystem::perms>((info.external_fa >> 16) & 0777);
    boost::filesystem::permissions(file, mode | boost::filesystem::add_perms);
    return 0;
}

// Works through the names in the set's sorted order and stops at the first failure; files
// extracted before it stay. The folder is created before the names are looked up, so it exists
// even when a name turns out to be missing.
int UnZipImpl::ExtractNames(const boost::filesystem::path& folder,
                            const std::set<std::wstring>& names, bool overwrite) {
    if (closed || streamOpen) return 1;
    if (!filesystem::CreateDir(folder)) {
        LogError(Format(L"Не удалось создать директорию %1%: %2%", filesystem::PathStr(folder),
                        GetSysErrorMsg()));
        return 3;
    }
    for (const std::wstring& requested : names) {
        const std::wstring name = NormalizeZipEntryPath(requested, false);
        unz_file_info64 info{};
        char raw[kNameBufferSize];
        const int positioned = PositionOn(name, info, raw);
        if (positioned != 0) return positioned;
        const int result = DoUnzipFile(folder, name, info, overwrite);
        if (result != 0) return result;
    }
    return 0;
}

// Walks the archive in its own order and asks the filter about each decoded name. Entries that
// share a name are each extracted, unlike with ExtractNames, which finds only the one in the map.
int UnZipImpl::ExtractAll(const boost::filesystem::path& folder, bool overwrite,
                          const std::function<bool(const std::wstring&)>& filter) {
    if (!filesystem::CreateDir(folder)) {
        LogError(Format(L"Не удалось создать директорию %1%: %2%", filesystem::PathStr(folder),
                        GetSysErrorMsg()));
        return 3;
    }
    if (closed || streamOpen) return 1;
    if (!handle) return kNoArchiveHandle;
    unz_file_info64 info{};
    char raw[kNameBufferSize];
    int result = unzGoToFirstFile(handle);
    while (result == UNZ_OK) {
        result = ReadCurrentInfo(info, raw);
        if (result != UNZ_OK) break;
        const std::wstring name = DecodeFileName(raw);
        if (filter(name)) {
            // No PositionOn runs on this path, so the offset for Deflate64 entries is recorded
            // here.
            currentOffset = unzGetOffset64(handle);
            const int extracted = DoUnzipFile(folder, name, info, overwrite);
            if (extracted != 0) return extracted;
        }
        result = unzGoToNextFile(handle);
    }
    return result == kNoMoreEntries ? 0 : result;
}

// Gathers the files below the given folders from the map and leaves the extraction to ExtractAll,
// always with overwriting. Without strict, a folder that matches nothing is skipped and the result
// can still be 0.
int UnZipImpl::ExtractDirectories(const boost::filesystem::path& folder,
                                  const std::set<std::wstring>& names, bool strict) {
    if (closed) return 1;
    std::set<std::wstring> collected;
    for (const std::wstring& requested : names) {
        const std::wstring prefix = NormalizeZipEntryPath(requested, true);
        // Names with a common prefix are neighbours in the sorted map, so the scan starts at the
        // first candidate and stops at the first mismatch. For the prefix "docs/" it may pass
        // "docs/", "docs/a.txt" and "docs/b/c.txt" and collect the last two.
        auto it = entries.lower_bound(prefix);
        // Returns before anything is written, even if earlier folders in the set did match.
        if (strict && (it == entries.end() || it->first.compare(0, prefix.size(), prefix) != 0)) {
            return kNoMoreEntries;
        }
        for (; it != entries.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
            // Folder entries are left out; DoUnzipFile creates the folders that the files need, so
            // empty ones do not appear.
            if (it->first.back() != L'/') collected.insert(it->first);
        }
    }
    return ExtractAll(folder, true,
                      [&](const std::wstring& name) { return collected.count(name) != 0; });
}

// Shared by the stream and vector forms of Extract. Byte counts from ReadEntry become 0 and
// negative codes pass through.
int UnZipImpl::ExtractToMemory(const std::wstring& requested,
                               const std::function<bool(const char*, std::size_t)>& write) {
    if (closed || streamOpen) return 1;
    unz_file_info64 info{};
    char raw[kNameBufferSize];
    const int positioned = PositionOn(NormalizeZipEntryPath(requested, false), info, raw);
    if (positioned != 0) return positioned;
    const int64_t result = ReadEntry(info, write);
    return result < 0 ? static_cast<int>(result) : 0;
}

// known is given by ExtractToStreams, whose walk already stands on the entry. Looking the name up
// again would move that position, and for repeated names it would jump back to the first.
StreamData UnZipImpl::OpenEntryStream(const std::wstring& requested, bool raw,
                                      const unz_file_info64* known) {
    if (closed) detail::ThrowInternalError(L"Нет открытого Zip файла.");
    if (streamOpen) {
        detail::ThrowInternalError(L"У данного Zip файла уже открыт один поток для чтения.");
    }
    const std::wstring name = NormalizeZipEntryPath(requested, false);
    unz_file_info64 info{};
    if (known) {
        info = *known;
    } else {
        char rawName[kNameBufferSize];
        if (PositionOn(name, info, rawName) != 0) {
            detail::ThrowInternalErrorFormat(L"В Zip архиве нет файла %1%", name);
        }
    }
    StreamData data;
    data.size = info.uncompressed_size;
    data.crc = info.crc;
    data.compressedSize = raw ? info.compressed_size : 0;
    // Applies to raw requests as well.
    if (info.compression_method == kDeflate64) {
        detail::ThrowInternalError(L"Потоковая распаковка Deflate64 не поддерживается");
    }
    int method = 0;
    int level = 0;
    // With the raw flag minizip hands out the compressed bytes as stored. The method and level it
    // reports let a ZIP writer store them again.
    const int opened = unzOpenCurrentFile3(handle, &method, &level, raw ? 1 : 0, nullptr);
    if (opened != UNZ_OK) {
        detail::ThrowInternalErrorFormat(L"Ошибка при открытии файла в Zip архив. Код ошибки: %1%",
                                         opened);
    }
    data.method = method;
    data.level = level;
    streamSize = raw ? info.compressed_size : info.uncompressed_size;
    data.stream = std::make_shared<boost::iostreams::stream<ZipReadContainerDevice>>(
        ZipReadContainerDevice(streamSize, this, handle));
    // An empty entry leaves the reader free: its stream ends at the first read and would never
    // reach the code that clears the flag.
    streamOpen = streamSize != 0;
    return data;
}

// Offers each accepted entry to the handler as it is reached. A directory error ends the walk
// without a report, while failures to open an entry throw from OpenEntryStream.
void UnZipImpl::ExtractToStreams(
    const std::function<bool(const std::wstring&)>& filter,
    const std::function<void(StreamData&, const std::wstring&)>& handler, bool raw) {
    if (closed || streamOpen || !handle) return;
    unz_file_info64 info{};
    char rawName[kNameBufferSize];
    for (int result = unzGoToFirstFile(handle); result == UNZ_OK;
         result = unzGoToNextFile(handle)) {
        if (ReadCurrentInfo(info, rawName) != UNZ_OK) return;
        const std::wstring name = DecodeFileName(rawName);
        if (!filter(name)) continue;
        StreamData data = OpenEntryStream(name, raw, &info);
        handler(data, name);
        // Frees the reader even if the handler did not read to the end; otherwise the next
        // OpenEntryStream would throw. The handler must therefore use the stream before it
        // returns, as later reads find it ended.
        streamOpen = false;
    }
}

// --- UnZip's extracting half.

void UnZip::SetLogCallback(const std::function<void(const std::wstring&)>& callback) {
    impl_->logCallback = callback;
}

// After a failed extraction to disk this names the entry that failed, as DoUnzipFile sets it on
// entry. Extraction to memory or streams does not change it.
std::wstring UnZip::LastProcessedFile() const { return impl_->lastProcessedFile; }

int UnZip::Extract(const boost::filesystem::path& folder, const std::wstring& name) {
    return impl_->ExtractNames(folder, {name}, false);
}

int UnZip::Extract(const boost::filesystem::path& folder, const std::wstring& name,
                   bool overwrite) {
    return impl_->ExtractNames(folder, {name}, overwrite);
}

int UnZip::Extract(const boost::filesystem::path& folder, const std::set<std::wstring>& names,
                   bool overwrite) {
    return impl_->ExtractNames(folder, names, overwrite);
}

int UnZip::ExtractAll(const boost::filesystem::path& folder) { return ExtractAll(folder, false); }

int UnZip::ExtractAll(const boost::filesystem::path& folder, bool overwrite) {
    if (impl_->closed || impl_->streamOpen) return 1;
    const bool skipMac = (impl_->flags & 1) != 0;
    return impl_->ExtractAll(folder, overwrite, [skipMac](const std::wstring& name) {
        // Tests the decoded name by the same rule as IsMacOsxName, because the walk sees the
        // archive's entries and not the filtered map.
        return !(skipMac && name.size() > 7 && name.compare(0, 8, L"__MACOSX") == 0);
    });
}

int UnZip::ExtractDirectory(const boost::filesystem::path& folder, const std::wstring& name,
                            bool strict) {
    return impl_->ExtractDirectories(folder, {name}, strict);
}

int UnZip::ExtractDirectories(const boost::filesystem::path& folder,
                              const std::set<std::wstring>& names, bool strict) {
    return impl_->ExtractDirectories(folder, names, strict);
}

int UnZip::Extract(std::ostream& out, const std::wstring& name) {
    // Tested here as well as in ExtractToMemory, so a refused call leaves the target untouched.
    if (impl_->closed || impl_->streamOpen) return 1;
    // Resets the error bits, not the contents: the entry is appended at the stream's position.
    // Without this an old failure would make the first write look failed.
    out.clear();
    return impl_->ExtractToMemory(name, [&out](const char* data, std::size_t size) {
        out.write(data, static_cast<std::streamsize>(size));
        // A failed write stops the decoding and comes back as -1.
        return !out.fail();
    });
}

int UnZip::Extract(std::vector<unsigned char>& out, const std::wstring& name) {
    if (impl_->closed || impl_->streamOpen) return 1;
    // Drops the old contents before the lookup, so a missing name leaves the vector empty. After
    // -105 it holds the damaged data, so check the result before using it.
    out.clear();
    return impl_->ExtractToMemory(name, [&out](const char* data, std::size_t size) {
        out.insert(out.end(), data, data + size);
        return true;
    });
}

int UnZip::Extract(std::vector<char>& out, const std::wstring& name) {
    if (impl_->closed || impl_->streamOpen) return 1;
    out.clear();
    return impl_->ExtractToMemory(name, [&out](const char* data, std::size_t size) {
        out.insert(out.end(), data, data + size);
        return true;
    });
}

StreamData UnZip::Extract(const std::wstring& name, bool raw) {
    return impl_->OpenEntryStream(name, raw, nullptr);
}

void UnZip::Extract(std::function<bool(const std::wstring&)> filter,
                    std::function<void(StreamData&, const std::wstring&)> handler, bool raw) {
    impl_->ExtractToStreams(filter, handler, raw);
}

}  // namespace ovra
