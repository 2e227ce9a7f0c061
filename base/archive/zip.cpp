/*
 * Writes ZIP archives through minizip to a file, to a caller's stream, or to memory that is copied
 * into a caller's vector on Close. The Zip methods forward to one ZipImpl, which is also the
 * opaque pointer minizip passes back to the I/O callbacks, so the bytes of an entry travel from
 * AddEntry through minizip and back into the current target's stream. Entries go through AddEntry,
 * except already compressed data, which AddStreamData copies in raw form. A set of normalized
 * names, shared by the adding and the asking methods, rejects duplicates. Init has to succeed
 * before anything is added, and Close, or the destructor, writes the central directory that
 * completes the archive.
 */
#include "base/archive/zip.h"

#include <minizip/zip.h>

#include <boost/filesystem/operations.hpp>
#include <fstream>
#include <functional>
#include <istream>
#include <limits>
#include <sstream>
#include <unordered_set>

#include "base/datetime/date_time.h"
#include "base/files/file_helpers.h"
#include "base/files/file_status.h"
#include "base/files/file_streams.h"
#include "base/files/path_helpers.h"
#include "base/text/encoding.h"
#include "base/text/error_log.h"
#include "base/values/rpc_file.h"

namespace ovra {
namespace {

// The pword slot through which a caller's stream tells its writer that it is destroyed.
constexpr int kStreamWordIndex = 17146;
// Streams are copied in pieces of at most this size, so the memory needed does not grow with the
// entry.
constexpr std::size_t kChunkSize = 4096;

}  // namespace

// Holds the state of one archive being written. The callbacks below reach it through a raw
// pointer, so it must stay at the same address while the archive is open.
class ZipImpl {
public:
    // Chosen when the archive is opened; it decides which stream the callbacks use and what Close
    // has to finish.
    enum class Target { File = 0, Stream = 1, Vector = 2 };

    // Completes an archive left open. The body runs before the members are destroyed, so `file`
    // and `memory` can still be written, but a vector target must still exist because Close
    // assigns to it.
    ~ZipImpl() {
        if (!closed) Close();
    }

    // Null when the caller's stream was destroyed before Close. The callbacks then report failure
    // to minizip instead of touching the dead stream.
    std::ostream* OutputStream() {
        switch (target) {
            case Target::File:
                return &file;
            case Target::Stream:
                return callerStream;
            case Target::Vector:
                return &memory;
        }
        return nullptr;
    }
    // Reading back is possible for a file alone, where appending needs it to find the existing
    // central directory.
    std::istream* InputStream() { return target == Target::File ? &file : nullptr; }

    int OpenFile(const boost::filesystem::path& path, bool append, Zip::NameCoding coding,
                 Zip::CompressionLevel newLevel, bool newZip64);
    int OpenStream(std::ostream& stream, Zip::NameCoding coding, Zip::CompressionLevel newLevel,
                   bool newZip64);
    int OpenVector(std::vector<unsigned char>& vector, Zip::NameCoding coding,
                   Zip::CompressionLevel newLevel, bool newZip64);
    int Close();

    std::string EncodeFileName(const std::wstring& name) const;
    // The shared steps of every Add: state, name, time, entry opened, data, entry closed.
    int AddEntry(StringView requested, bool directory, const DateTime& time, uint32_t defaultTime,
                 bool needName, const std::function<int()>& writeData);
    int AddKnownSize(std::istream& in, uint64_t size);
    int AddToEnd(std::istream& in);
    // The length is narrowed to 32 bits, so callers must keep it in range: the copy loops pass at
    // most kChunkSize and the vector overload of Zip::Add checks its size. Returns 0 or minizip's
    // error code.
    int Write(const char* data, std::size_t size) {
        return zipWriteInFileInZip(handle, data, static_cast<unsigned>(size));
    }
    void AddStreamData(StreamData& data, StringView name, const DateTime& time);

    // Becomes false once minizip has accepted the target, so a failed Init leaves the object
    // closed.
    bool closed = true;
    zipFile handle = nullptr;
    Target target = Target::File;
    std::fstream file;
    // Collects the archive for a vector target; the caller's vector is not changed before Close.
    std::stringstream memory;
    // Not owned. OnStreamEvent sets it to null if the stream is destroyed while the archive is
    // open.
    std::ostream* callerStream = nullptr;
    std::vector<unsigned char>* callerVector = nullptr;
    // Reused from entry to entry; it grows when needed and is not shrunk.
    std::vector<char> copyBuffer;
    // Names in normalized form, including those found in a file opened for appending.
    std::unordered_set<std::wstring> names;
    Encoding::Type codePage = Encoding::CP866;
    // -1 is zlib's default compression level.
    int level = -1;
    bool zip64 = true;

private:
    int OpenMinizip(int mode);
    // Has to run before OpenMinizip, which picks its callback table by `zip64`. Any coding other
    // than Cp866 selects Windows-1251.
    void Store(Zip::NameCoding coding, Zip::CompressionLevel newLevel, bool newZip64) {
        codePage = coding == Zip::Cp866 ? Encoding::CP866 : Encoding::Windows1251;
        level = newLevel;
        zip64 = newZip64;
    }
};

namespace {

ZipImpl* Writer(voidpf opaque) { return static_cast<ZipImpl*>(opaque); }

// The target is already open, so there is nothing to do but return a non-null handle; minizip
// would take null for a failed open. The other callbacks ignore this handle and work from the
// opaque pointer.
voidpf ZCALLBACK Open64(voidpf opaque, const void*, int) { return opaque; }
voidpf ZCALLBACK Open32(voidpf opaque, const char*, int) { return opaque; }

uLong ZCALLBACK ZipRead(voidpf opaque, voidpf, void* buffer, uLong size) {
    std::istream* in = Writer(opaque)->InputStream();
    if (!in) return 0;
    in->read(static_cast<char*>(buffer), static_cast<std::streamsize>(size));
    // A short count tells minizip that the data ended early.
    return static_cast<uLong>(in->gcount());
}

uLong ZCALLBACK ZipWrite(voidpf opaque, voidpf, const void* buffer, uLong size) {
    std::ostream* out = Writer(opaque)->OutputStream();
    if (!out) return 0;
    out->write(static_cast<const char*>(buffer), static_cast<std::streamsize>(size));
    // Minizip compares the returned count with the requested one, so 0 reports a failed write.
    return out->bad() ? 0 : size;
}

// An fstream keeps one joint position for reading and writing, so the output position also serves
// for reads when a file is appended to.
ZPOS64_T ZCALLBACK Tell64(voidpf opaque, voidpf) {
    ZipImpl* writer = Writer(opaque);
    if (std::ostream* out = writer->OutputStream()) return static_cast<ZPOS64_T>(out->tellp());
    if (std::istream* in = writer->InputStream()) return static_cast<ZPOS64_T>(in->tellg());
    return 0;
}
long ZCALLBACK Tell32(voidpf opaque, voidpf stream) {
    return static_cast<long>(Tell64(opaque, stream));
}

long ZCALLBACK Seek64(voidpf opaque, voidpf, ZPOS64_T offset, int origin) {
    static const std::ios::seekdir kDirections[] = {std::ios::beg, std::ios::cur, std::ios::end};
    // Minizip numbers the origins 0, 1 and 2 for start, current position and end, the order of the
    // table. The check keeps other values from indexing past it.
    if (origin < 0 || origin > 2) return -1;
    ZipImpl* writer = Writer(opaque);
    const auto position = static_cast<std::streamoff>(offset);
    if (std::ostream* out = writer->OutputStream()) {
        out->seekp(position, kDirections[origin]);
        return out->good() ? 0 : -1;
    }
    if (std::istream* in = writer->InputStream()) {
        in->seekg(position, kDirections[origin]);
        return in->good() ? 0 : -1;
    }
    return -1;
}
long ZCALLBACK Seek32(voidpf opaque, voidpf stream, uLong offset, int origin) {
    return Seek64(opaque, stream, offset, origin);
}

// Closing is left to ZipImpl::Close, which still needs the target after minizip is done, for
// instance to copy `memory` into the vector.
int ZCALLBACK CloseFile(voidpf, voidpf) { return 0; }

int ZCALLBACK Error(voidpf opaque, voidpf) {
    ZipImpl* writer = Writer(opaque);
    if (std::ostream* out = writer->OutputStream()) return out->rdstate() == 0 ? 0 : -1;
    if (std::istream* in = writer->InputStream()) return in->rdstate() == 0 ? 0 : -1;
    return -1;
}

// Runs when a stream given to OpenStream is destroyed. Clearing the pointer makes later callbacks
// fail cleanly, and Close then skips the flush. The stream's pword slot is null after a normal
// Close, so the callback does nothing in that case.
void OnStreamEvent(std::ios_base::event event, std::ios_base& stream, int index) {
    if (event != std::ios_base::erase_event) return;
    auto* writer = static_cast<ZipImpl*>(stream.pword(index));
    if (writer && !writer->closed && writer->target == ZipImpl::Target::Stream) {
        writer->callerStream = nullptr;
    }
}

// A valid time wins over the fallback, which is why callers can pass 0 as the fallback when they
// hold a valid time.
uint32_t EntryTime(const DateTime& time, uint32_t fallback) {
    return time.IsNotValid() ? fallback : ZipDosTime(time);
}

}  // namespace

// The target and its stream must be set beforehand, because minizip may call back while it opens.
// No path is passed, since the open callbacks ignore it.
int ZipImpl::OpenMinizip(int mode) {
    if (zip64) {
        zlib_filefunc64_def functions{Open64, ZipRead,   ZipWrite, Tell64,
                                      Seek64, CloseFile, Error,    this};
        handle = zipOpen2_64(nullptr, mode, nullptr, &functions);
    } else {
        zlib_filefunc_def functions{Open32, ZipRead,   ZipWrite, Tell32,
                                    Seek32, CloseFile, Error,    this};
        handle = zipOpen2(nullptr, mode, nullptr, &functions);
    }
    if (!handle) return -1;
    closed = false;
    return 0;
}

// Returns 1 when an archive is already open, the file to append to or the parent folder is
// missing, or the file cannot be opened; 3 when the file exists and appending was not asked for;
// -1 when minizip refuses.
int ZipImpl::OpenFile(const boost::filesystem::path& path, bool append, Zip::NameCoding coding,
                      Zip::CompressionLevel newLevel, bool newZip64) {
    if (!closed) return 1;
    const bool exists = filesystem::FileExist(path);
    if (exists && !append) return 3;
    if (!exists && append) return 1;
    if (!append) {
        const std::wstring folder = filesystem::ExtractFileDir(path);
        if (!folder.empty() && !filesystem::FileExist(folder)) return 1;
    }
    if (append) {
        // The existing names are read with a separate reader, closed before the file is opened for
        // writing, so that duplicates of old entries are refused as well. If the reader cannot
        // open the file, no names are added and the decision is left to minizip below.
        UnZip reader;
        if (reader.Init(path, static_cast<UnZip::NameDecoding>(coding), 0) == 0) {
            const std::vector<std::wstring> listed = reader.ListFiles();
            names.reserve(names.size() + listed.size());
            names.insert(listed.begin(), listed.end());
            reader.Close();
        }
    }
    const std::wstring fullPath = filesystem::FullPath(path);
    file.clear();
    // Appending opens for reading and writing without truncation, which keeps the existing
    // entries; a new archive starts from an empty file.
    file.open(EncodeString(fullPath.data(), fullPath.size(), Encoding::FileSystem,
                           ExceptionThrowPolicy()),
              append ? std::ios::in | std::ios::out | std::ios::binary
                     : std::ios::out | std::ios::binary | std::ios::trunc);
    // A file that cannot be opened or created stores nothing: say so at once.
    if (!file.is_open()) return 1;
    target = Target::File;
    Store(coding, newLevel, newZip64);
    const int result = OpenMinizip(append ? APPEND_STATUS_ADDINZIP : APPEND_STATUS_CREATE);
    // Releases the file when minizip refuses it, so the object is closed in full and can be opened
    // again.
    if (result != 0) file.close();
    return result;
}

// The stream stays the caller's. It may be destroyed before Close, but then the archive is not
// completed.
int ZipImpl::OpenStream(std::ostream& stream, Zip::NameCoding coding,
                        Zip::CompressionLevel newLevel, bool newZip64) {
    if (!closed) return 1;
    target = Target::Stream;
    callerStream = &stream;
    Store(coding, newLevel, newZip64);
    const int result = OpenMinizip(APPEND_STATUS_CREATE);
    if (result != 0) return result;
    // The word and the callback are set after minizip has accepted the stream, so a failed open
    // leaves nothing on it that points here.
    stream.pword(kStreamWordIndex) = this;
    stream.register_callback(OnStreamEvent, kStreamWordIndex);
    return 0;
}

int ZipImpl::OpenVector(std::vector<unsigned char>& vector, Zip::NameCoding coding,
                        Zip::CompressionLevel newLevel, bool newZip64) {
    if (!closed) return 1;
    // Both calls are needed for reuse: str() drops the bytes of an earlier archive, and clear()
    // resets the state bits that str() leaves alone.
    memory.str(std::string());
    memory.clear();
    target = Target::Vector;
    callerVector = &vector;
    Store(coding, newLevel, newZip64);
    return OpenMinizip(APPEND_STATUS_CREATE);
}

// Returns 1 when nothing is open, otherwise minizip's result. The target is finished and the
// object marked closed even if minizip reports an error.
int ZipImpl::Close() {
    if (closed) return 1;
    // Writes the central directory through the callbacks, so it has to come before the target is
    // read out, flushed or closed.
    const int result = zipClose(handle, nullptr);
    handle = nullptr;
    switch (target) {
        case Target::Vector: {
            const std::string bytes = memory.str();
            callerVector->assign(bytes.begin(), bytes.end());
            break;
        }
        case Target::Stream:
            if (callerStream) {
                callerStream->flush();
                // A stream callback cannot be unregistered, so the null word is what disarms it.
                // Otherwise a stream that outlives this object would hand the callback a dangling
                // pointer.
                callerStream->pword(kStreamWordIndex) = nullptr;
            }
            break;
        case Target::File:
            file.close();
            break;
    }
    closed = true;
    return result;
}

std::string ZipImpl::EncodeFileName(const std::wstring& name) const {
    try {
        // A character the code page lacks raises an exception instead of being replaced, so an
        // entry is not stored under an altered name. A Chinese character, for example, has no
        // place in CP866.
        return EncodeString(name.data(), name.size(), codePage, ExceptionThrowPolicy());
    } catch (const EncodeException&) {
        throw Exception(-1, L"Не удалось преобразовать имя упаковываемого файла \"" + name +
                                L"\" в кодировку " + Encoding::Name(codePage).to_string() +
                                L". Файл не может быть добавлен в архив.");
    }
}

// Returns 0, 3 for a name already present, 1 for an empty encoded name when one is required, or
// the error of minizip or of `writeData`. Names and encoding are settled before minizip opens the
// entry, so these refusals write nothing to the archive.
int ZipImpl::AddEntry(StringView requested, bool directory, const DateTime& time,
                      uint32_t defaultTime, bool needName, const std::function<int()>& writeData) {
    const std::wstring name = NormalizeZipEntryPath(requested, directory);
    if (names.count(name) != 0) return 3;
    zip_fileinfo info{};
    info.dosDate = EntryTime(time, defaultTime);
    const std::string encoded = EncodeFileName(name);
    if (needName && encoded.empty()) return 1;
    // The entry is opened in non-raw mode, so minizip deflates the data itself. The negative
    // window size asks zlib for a bare Deflate stream without its own header, as the ZIP format
    // requires.
    const int opened =
        zipOpenNewFileInZip4_64(handle, encoded.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                Z_DEFLATED, directory ? Z_DEFAULT_COMPRESSION : level, 0,
                                -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, 0, 0, zip64 ? 1 : 0);
    if (opened != ZIP_OK) return opened;
    int result = 0;
    try {
        result = writeData();
    } catch (...) {
        // Closes the entry before the exception goes on, so the handle is not left with an entry
        // half open. The zeros are a size and CRC that minizip uses for raw entries alone; here it
        // has computed its own.
        zipCloseFileInZipRaw64(handle, 0, 0);
        throw;
    }
    const int closedEntry = zipCloseFileInZipRaw64(handle, 0, 0);
    // An error from writing takes precedence over one from closing. The name is recorded when both
    // succeeded, so HasItem does not report a failed entry.
    if (result == 0) result = closedEntry;
    if (result == 0) names.insert(name);
    return result;
}

// Copies exactly `size` bytes and leaves the stream just behind them. With 10000 bytes the pieces
// are 4096, 4096 and 1808; with 0 the loop is skipped and the entry stays empty.
int ZipImpl::AddKnownSize(std::istream& in, uint64_t size) {
    const std::size_t chunk = static_cast<std::size_t>(std::min<uint64_t>(size, kChunkSize));
    if (copyBuffer.size() < chunk) copyBuffer.resize(chunk);
    for (uint64_t done = 0; done < size;) {
        const auto want = static_cast<std::size_t>(std::min<uint64_t>(chunk, size - done));
        in.read(copyBuffer.data(), static_cast<std::streamsize>(want));
        // A read that comes up short sets failbit, so a source that ends before `size` bytes gives
        // 1.
        if (in.fail() || in.bad()) return 1;
        const int written = Write(copyBuffer.data(), want);
        if (written != 0) return written;
        done += want;
    }
    return 0;
}

// For sources of unknown length. 5000 bytes arrive as 4096 and then 904 with end of file; exactly
// 4096 bytes need a second read, which gets nothing and ends the loop with 0.
int ZipImpl::AddToEnd(std::istream& in) {
    if (copyBuffer.size() < kChunkSize) copyBuffer.resize(kChunkSize);
    for (;;) {
        in.read(copyBuffer.data(), kChunkSize);
        const auto got = static_cast<std::size_t>(in.gcount());
        // The last short read sets failbit together with eofbit, so the end must be tested first,
        // or a normal finish would count as an error.
        if (in.eof()) return got == 0 ? 0 : Write(copyBuffer.data(), got);
        // A stream that fails without reaching its end would read nothing for ever.
        if (in.bad() || in.fail()) return 1;
        const int written = Write(copyBuffer.data(), got);
        if (written != 0) return written;
    }
}

// Unlike the other ways of adding, this one turns result codes into exceptions. A nonzero
// compressed size means the stream already holds compressed bytes, which are copied as they are;
// otherwise `size` bytes are read and deflated through AddEntry.
void ZipImpl::AddStreamData(StreamData& data, StringView requested, const DateTime& time) {
    if (closed) detail::ThrowInternalError(L"Нет открытого Zip файла.");
    const std::wstring name = NormalizeZipEntryPath(requested, false);
    if (names.count(name) != 0) {
        detail::ThrowInternalErrorFormat(L"Файл %1% уже есть в Zip архиве", name);
    }
    int result = 0;
    if (data.compressedSize != 0) {
        zip_fileinfo info{};
        info.dosDate = EntryTime(time, ZipDosTimeNow());
        const std::string encoded = EncodeFileName(name);
        // The entry keeps the method its data was compressed with.
        result = zipOpenNewFileInZip4_64(handle, encoded.c_str(), &info, nullptr, 0, nullptr, 0,
                                         nullptr, data.method, data.level, 1, -MAX_WBITS, 8,
                                         Z_DEFAULT_STRATEGY, nullptr, 0, 0, 0, 1);
        if (result == ZIP_OK) {
            // In raw mode minizip cannot work out the original size and CRC-32, so they come from
            // `data` when the entry is closed. Doing this in a destructor closes the entry even if
            // reading the stream throws.
            struct CloseRaw {
                zipFile handle;
                StreamData& data;
                ~CloseRaw() {
                    zipCloseFileInZipRaw64(handle, data.size, static_cast<uLong>(data.crc));
                }
            } closeRaw{handle, data};
            // The count is that of the compressed bytes, since those are what the stream holds. A
            // missing stream gives error 1.
            result = data.stream ? AddKnownSize(*data.stream, data.compressedSize) : 1;
        }
    } else {
        // With both sizes zero there is no telling how much to read, so the call throws before any
        // entry is opened.
        if (data.size == 0) {
            detail::ThrowInternalError(
                L"В структуре данных для добавления Zip архив установлены нулевые значения для "
                L"сжатого и несжатого размеров");
        }
        result = AddEntry(name, false, time, ZipDosTimeNow(), true,
                          [&] { return data.stream ? AddKnownSize(*data.stream, data.size) : 1; });
    }
    if (result != 0) {
        detail::ThrowInternalErrorFormat(
            L"Ошибка при добавлении файла в Zip архив. Код ошибки: %1%", result);
    }
    // Needed for the raw branch, which bypasses AddEntry. After AddEntry the name is already in
    // the set and the insertion changes nothing.
    names.insert(name);
}

// --- Zip

Zip::Zip() : impl_(std::make_unique<ZipImpl>()) {}
// Defined here, where ZipImpl is a complete type, as unique_ptr requires. Destroying the
// implementation also closes an archive that is still open.
Zip::~Zip() = default;

int Zip::Init(const boost::filesystem::path& file, bool append, NameCoding coding,
              CompressionLevel level, bool zip64) {
    return impl_->OpenFile(file, append, coding, level, zip64);
}
int Zip::Init(const boost::filesystem::path& file, NameCoding coding, CompressionLevel level,
              bool zip64) {
    return impl_->OpenFile(file, false, coding, level, zip64);
}
int Zip::Init(std::ostream& stream, NameCoding coding, CompressionLevel level, bool zip64) {
    return impl_->OpenStream(stream, coding, level, zip64);
}
// The unsigned long argument is ignored; the call acts like the overload without it.
int Zip::Init(std::ostream& stream, unsigned long, NameCoding coding, CompressionLevel level,
              bool zip64) {
    return impl_->OpenStream(stream, coding, level, zip64);
}
int Zip::Init(std::vector<unsigned char>& target, NameCoding coding, CompressionLevel level,
              bool zip64) {
    return impl_->OpenVector(target, coding, level, zip64);
}
int Zip::Init(std::vector<unsigned char>& target, unsigned long, NameCoding coding,
              CompressionLevel level, bool zip64) {
    return impl_->OpenVector(target, coding, level, zip64);
}

int Zip::Add(const boost::filesystem::path& file, StringView name, const DateTime& time) {
    if (impl_->closed || !filesystem::FileExist(file)) return 1;
    std::ifstream in;
    filesystem::OpenBinaryFile(in, file);
    if (!in.is_open()) return 1;
    // The length is measured up front and exactly that many bytes are copied: a file that shrinks
    // meanwhile gives 1, and bytes appended to it later are left out.
    in.seekg(0, std::ios::end);
    const auto size = static_cast<uint64_t>(in.tellg());
    in.seekg(0, std::ios::beg);
    // The file's own time is looked up when the caller gave no valid one; otherwise the 0 passed
    // on is ignored by EntryTime.
    const uint32_t fileTime =
        time.IsNotValid() ? ZipDosTime(filesystem::GetFileLastWriteTime(file)) : 0;
    return impl_->AddEntry(name, false, time, fileTime, true,
                           [&] { return impl_->AddKnownSize(in, size); });
}
int Zip::Add(const boost::filesystem::path& file, const std::wstring& name, const DateTime& time) {
    return Add(file, StringView(name), time);
}

// Takes everything from the stream's current position to its end, so a stream that has been read
// in part adds the remainder.
int Zip::Add(std::istream& stream, StringView name, const DateTime& time) {
    if (impl_->closed) return 1;
    return impl_->AddEntry(name, false, time, time.IsNotValid() ? ZipDosTimeNow() : 0, true,
                           [&] { return impl_->AddToEnd(stream); });
}
int Zip::Add(std::istream& stream, const std::wstring& name, const DateTime& time) {
    return Add(stream, StringView(name), time);
}

int Zip::Add(const RpcFile& file, const DateTime& time) {
    return Add(file, StringView(file.Name()), time);
}
int Zip::Add(const RpcFile& file, StringView name, const DateTime& time) {
    // A file without a stream is refused with 1, like a closed archive.
    if (impl_->closed || !file.Stream()) return 1;
    return Add(*file.Stream(), name, time);
}
int Zip::Add(const RpcFile& file, const std::wstring& name, const DateTime& time) {
    return Add(file, StringView(name), time);
}

int Zip::Add(const std::vector<unsigned char>& data, StringView name, const DateTime& time) {
    // One write carries a 32-bit length.
    if (impl_->closed || data.empty() || data.size() > std::numeric_limits<unsigned>::max()) {
        return 1;
    }
    // An empty encoded name is not refused here, unlike in the overloads for files and streams.
    // The vector is written in a single call, without the copy buffer.
    return impl_->AddEntry(name, false, time, time.IsNotValid() ? ZipDosTimeNow() : 0, false, [&] {
        return impl_->Write(reinterpret_cast<const char*>(data.data()), data.size());
    });
}
int Zip::Add(const std::vector<unsigned char>& data, const std::wstring& name,
             const DateTime& time) {
    return Add(data, StringView(name), time);
}

void Zip::Add(StreamData& data, StringView name, const DateTime& time) {
    impl_->AddStreamData(data, name, time);
}
void Zip::Add(StreamData& data, const std::wstring& name, const DateTime& time) {
    impl_->AddStreamData(data, StringView(name), time);
}

int Zip::AddEmptyDir(StringView name, const DateTime& time) {
    if (impl_->closed) return 1;
    // A name that normalizes to nothing would stand for the archive's root, so it gets the same
    // code 3 as a folder already present.
    if (NormalizeZipEntryPath(name, true).empty()) return 3;
    return impl_->AddEntry(name, true, time, time.IsNotValid() ? ZipDosTimeNow() : 0, false,
                           [&] { return impl_->Write(nullptr, 0); });
}
int Zip::AddEmptyDir(const std::wstring& name, const DateTime& time) {
    return AddEmptyDir(StringView(name), time);
}

// Normalizes as AddEntry does, so a name is found in whatever spelling it was added, provided both
// normalize alike.
bool Zip::HasItem(StringView name) const {
    return impl_->names.count(NormalizeZipEntryPath(name, false)) != 0;
}
bool Zip::HasItem(const std::wstring& name) const { return HasItem(StringView(name)); }
// Finds folders that have an entry of their own. Adding "docs/a.txt" records that one name and
// does not make "docs" a known folder.
bool Zip::HasDir(StringView name) const {
    return impl_->names.count(NormalizeZipEntryPath(name, true)) != 0;
}
bool Zip::HasDir(const std::wstring& name) const { return HasDir(StringView(name)); }

// Returns 1 if no archive is open. Calling it explicitly is the way to learn minizip's final
// result, which the destructor discards.
int Zip::Close() { return impl_->Close(); }

}  // namespace ovra
