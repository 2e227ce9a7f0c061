#include "base/log/binary_file_source.h"

#include <algorithm>
#include <limits>

#include "base/files/directory_walk.h"
#include "base/files/file_helpers.h"
#include "base/files/file_status.h"
#include "base/files/path_helpers.h"
#include "base/log/binary_package_names.h"
#include "base/log/frame_search.h"
#include "base/log/log_record_binary_form.h"
#include "base/serialization/memory_stream.h"
#include "base/text/encoding.h"
#include "base/text/error_log.h"
#include "base/text/exception.h"
#include "base/text/format.h"

namespace ovra::log {

namespace fs = boost::filesystem;

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr const wchar_t* kDecodeFailure = L"Не удалось десериализовать запись логов из потока";

// Reads `size` bytes, growing the buffer only with what arrives, so that a corrupt length
// never costs more memory than the file holds. False when the file ends first.
bool ReadPayload(std::ifstream& stream, uint64_t size, std::string& payload) {
    payload.clear();
    while (payload.size() < size) {
        const std::size_t done = payload.size();
        const std::size_t chunk = std::min<uint64_t>(size - done, kReadChunk);
        payload.resize(done + chunk);
        stream.read(payload.data() + done, static_cast<std::streamsize>(chunk));
        if (static_cast<std::size_t>(stream.gcount()) != chunk) return false;
    }
    return true;
}

std::wstring AsciiText(const char* text) {
    std::wstring result;
    for (const char* c = text; *c != '\0'; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        result += byte < 0x80 ? static_cast<wchar_t>(byte) : L'?';
    }
    return result;
}

// Decodes one frame's record; reports a failure and gives an empty record.
LogRecord DecodeFrame(const std::string& payload) {
    try {
        bs::DataBufStream in(payload.data(), payload.size(), false);
        LogRecord record;
        bs::BinarySerialization<LogRecord>::ImplDeserialize(in, record, true);
        return record;
    } catch (const Exception& e) {
        ErrorMsg(std::wstring(kDecodeFailure) + L": " + e.ErrorMessage());
    } catch (const std::exception& e) {
        ErrorMsg(std::wstring(kDecodeFailure) + L": " + AsciiText(e.what()));
    } catch (...) {
        ErrorMsg(std::wstring(kDecodeFailure) + L".");
    }
    return LogRecord();
}

uint64_t FrameLength(const unsigned char* bytes) {
    uint64_t length = 0;
    for (int i = 7; i >= 0; --i) length = (length << 8) | bytes[i];
    return length;
}

}  // namespace

BinaryFileSource::BinaryFileSource(fs::path file) : path_(detail::NormalizePackagePath(file)) {
    lock_ = detail::TryPackageLock(path_);
    if (!lock_) return;
    stream_.open(path_.string(), std::ios::binary | std::ios::in);
    // The writer is gone: the size no longer changes.
    if (stream_.seekg(0, std::ios::end)) size_ = static_cast<uint64_t>(stream_.tellg());
    stream_.seekg(0);
}

BinaryFileSource::~BinaryFileSource() {
    if (!stream_.is_open()) return;
    stream_.close();
    filesystem::FileDelete(path_, nullptr);
}

LogRecord BinaryFileSource::ReadNext() {
    if (!stream_.is_open()) return LogRecord();
    std::string payload;
    for (;;) {
        const auto start = stream_.tellg();
        if (start < 0) return LogRecord();
        const auto offset = static_cast<uint64_t>(start);
        if (offset >= size_) return LogRecord();
        unsigned char header[8];
        stream_.read(reinterpret_cast<char*>(header), sizeof header);
        const uint64_t length = stream_.gcount() == sizeof header ? FrameLength(header) : 0;
        // A length that cannot be right leaves no frame boundary to trust: the reading goes
        // on at the next place where a whole frame stands.
        if (length == 0 || length > detail::kMaxLogPackFrame ||
            length > size_ - offset - sizeof header || !ReadPayload(stream_, length, payload)) {
            return Resynchronize(offset + 1);
        }
        // A frame whose length held but whose record is damaged costs that record only.
        LogRecord record = DecodeFrame(payload);
        if (record) return record;
    }
}

LogRecord BinaryFileSource::Resynchronize(uint64_t from) {
    if (std::optional<detail::FoundFrame> found = detail::FindWholeFrame(stream_, from, size_)) {
        ErrorMsg(Format(L"Пакет логов \"%1%\" повреждён: пропущено %2% байт",
                        filesystem::PathStr(path_), found->offset - (from - 1)));
        return std::move(found->record);  // the stream stands right behind its frame
    }
    ErrorMsg(Format(L"Пакет логов \"%1%\" повреждён: пропущено %2% байт до конца",
                    filesystem::PathStr(path_), size_ - (from - 1)));
    stream_.clear();
    stream_.seekg(static_cast<std::streamoff>(size_));
    return LogRecord();
}

std::vector<LogRecord> BinaryFileSource::ReadAll() {
    return Read(std::numeric_limits<unsigned long>::max());
}

std::vector<LogRecord> BinaryFileSource::Read(unsigned long n) {
    std::vector<LogRecord> records;
    while (records.size() < n) {
        LogRecord record = ReadNext();
        if (!record) break;
        records.push_back(std::move(record));
    }
    return records;
}

std::unique_ptr<BinaryFileSource> BinaryFileSource::OpenFreeInFolder(fs::path folder) {
    folder = detail::NormalizePackagePath(folder);
    if (!filesystem::FileExist(folder)) return nullptr;
    const NamedMutex folderLock = detail::LockPackageFolder(folder, detail::kFolderLockWait);
    // Listed one at a time: the first package that can be taken ends the search.
    std::unique_ptr<BinaryFileSource> found;
    filesystem::detail::IterateFilesImpl(folder, StringView(L".*\\.logpack2"), filesystem::Name,
                                         fs::regular_file, false, false, [&](const fs::path& file) {
                                             auto source = std::make_unique<BinaryFileSource>(file);
                                             if (source->IsValid()) found = std::move(source);
                                             return !found;
                                         });
    return found;
}

void DeleteBinaryPackages(fs::path folder, unsigned long n) {
    folder = detail::NormalizePackagePath(folder);
    if (!filesystem::FileExist(folder)) return;
    const NamedMutex folderLock = detail::LockPackageFolder(folder, detail::kFolderLockWait);
    for (const fs::path& file : detail::ListPackages(folder, n)) {
        // Taken and dropped: deleted when nobody holds it, left alone otherwise.
        BinaryFileSource taken(file);
    }
}

void DeleteBinaryPackages(fs::path folder) {
    DeleteBinaryPackages(std::move(folder), std::numeric_limits<unsigned long>::max());
}

}  // namespace ovra::log
