/*
 * Opens ZIP archives through minizip and keeps the decoded entry names in a sorted map from name
 * to the entry's offset in the central directory. A file, a copied memory block and a caller's
 * stream all reach minizip as a std::istream behind the callbacks below. Each Init checks state
 * and signature, then passes through Open to CommonTail, which settles the name encoding before it
 * builds the map; ChangeNameDecoding repeats only that last step. The map outlives Close, so code
 * that needs the archive itself also checks the handle or the closed flag.
 */
#include "base/archive/unzip.h"

#include <cstring>
#include <istream>

#include "base/archive/unzip_impl.h"
#include "base/archive/zip_basics.h"
#include "base/files/file_status.h"
#include "base/files/path_helpers.h"
#include "base/text/encoding_detector.h"
#include "base/text/error_log.h"

namespace ovra {
namespace {

constexpr int kEndOfList = UNZ_END_OF_LIST_OF_FILE;  // -100
constexpr int kNoHandle = UNZ_PARAMERROR;            // -102

std::istream* StreamOf(voidpf opaque) { return static_cast<std::istream*>(opaque); }

// The istream pointer passed as opaque doubles as minizip's stream handle, so there is nothing to
// open and the file name is ignored.
voidpf ZCALLBACK OpenStream(voidpf opaque, const void*, int) { return opaque; }

// A short count tells minizip that the data ended; read then also sets eofbit and failbit, which
// SeekStream clears.
uLong ZCALLBACK ReadStream(voidpf, voidpf stream, void* buffer, uLong size) {
    std::istream* in = StreamOf(stream);
    in->read(static_cast<char*>(buffer), static_cast<std::streamsize>(size));
    return static_cast<uLong>(in->gcount());
}

// Archives are only read here, so a write reports zero bytes written.
uLong ZCALLBACK WriteStream(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T ZCALLBACK TellStream(voidpf, voidpf stream) {
    return static_cast<ZPOS64_T>(StreamOf(stream)->tellg());
}

// minizip's origins 0, 1 and 2 mean start, current position and end, which is the order of
// kDirections; any other value is refused before it can index the array.
long ZCALLBACK SeekStream(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    static const std::ios::seekdir kDirections[] = {std::ios::beg, std::ios::cur, std::ios::end};
    if (origin < 0 || origin > 2) return -1;
    std::istream* in = StreamOf(stream);
    // A read that ended at the end of the data leaves eof set, which would fail the seek.
    in->clear();
    in->seekg(static_cast<std::streamoff>(offset), kDirections[origin]);
    return in->good() ? 0 : -1;
}

// The stream belongs to UnZipImpl or to the caller, so unzClose must leave it open.
// UnZipImpl::Close closes the file itself.
int ZCALLBACK CloseStream(voidpf, voidpf) { return 0; }

int ZCALLBACK ErrorStream(voidpf, voidpf stream) { return StreamOf(stream)->good() ? 0 : -1; }

// Auto never gets here, because CommonTail handles it first; the default branch therefore serves
// Utf8.
Encoding::Type FixedEncoding(UnZip::NameDecoding decoding) {
    switch (decoding) {
        case UnZip::Cp866:
            return Encoding::CP866;
        case UnZip::Win1251:
            return Encoding::Windows1251;
        default:
            return Encoding::UTF8;
    }
}

// The names of the list in order, as views.
class NameEnumerator : public IEnumerator<StringView> {
public:
    // next_ stays one step ahead of the current name. Nothing is current until the first MoveNext,
    // and the views point at the map's own keys, so they last only as long as those entries.
    explicit NameEnumerator(const std::map<std::wstring, uint64_t>& entries)
        : next_(entries.begin()), end_(entries.end()) {}
    StringView GetCurrent() const override {
        if (!current_) throw Exception(L"No current value in container");
        return StringView(*current_);
    }
    bool MoveNext() override {
        // Clearing current_ at the end makes a later GetCurrent throw instead of returning the
        // last name again.
        if (next_ == end_) {
            current_ = nullptr;
            return false;
        }
        current_ = &next_->first;
        ++next_;
        return true;
    }

private:
    std::map<std::wstring, uint64_t>::const_iterator next_;
    std::map<std::wstring, uint64_t>::const_iterator end_;
    const std::wstring* current_ = nullptr;
};

class UnZipEnumerator : public IUnZipEnumerator {
public:
    explicit UnZipEnumerator(const std::map<std::wstring, uint64_t>& entries)
        : position_(entries.begin()), end_(entries.end()) {}
    std::wstring GetCurrent() const override {
        if (!started_) {
            detail::ThrowInternalError(
                L"Попытка обратиться к неинициализированным данным архива!\nНеобходимо "
                L"позиционировать указатель на первый файл вызовом метода MoveNext().");
        }
        if (position_ == end_) detail::ThrowInternalError(L"Выход за границы архива!");
        return position_->first;
    }
    // The first call only sets started_, because position_ already stands on the first entry. With
    // entries a and b the calls give a, b, then false, and further calls stay at the end. For an
    // empty list the first call is false.
    bool MoveNext() override {
        if (!started_) {
            started_ = true;
        } else if (position_ != end_) {
            ++position_;
        }
        return position_ != end_;
    }
    // Reads position_ without a check, so call it only after a MoveNext that returned true.
    bool IsDirectory() const override {
        return !position_->first.empty() && position_->first.back() == L'/';
    }

private:
    std::map<std::wstring, uint64_t>::const_iterator position_;
    std::map<std::wstring, uint64_t>::const_iterator end_;
    bool started_ = false;
};

}  // namespace

namespace detail {

// Works on the raw bytes before decoding. The name needs at least 8 characters: "__MACOSX" and
// "__MACOSX/a" match, "__MACOS" does not.
bool IsMacOsxName(const char* raw) {
    return std::strlen(raw) > 7 && std::strncmp(raw, "__MACOSX", 8) == 0;
}

}  // namespace detail

UnZipImpl::~UnZipImpl() {
    if (!closed) Close();
}

int UnZipImpl::Open(std::istream& stream, UnZip::NameDecoding decoding, int newFlags) {
    zlib_filefunc64_def functions{};
    functions.zopen64_file = OpenStream;
    functions.zread_file = ReadStream;
    functions.zwrite_file = WriteStream;
    functions.ztell64_file = TellStream;
    functions.zseek64_file = SeekStream;
    functions.zclose_file = CloseStream;
    functions.zerror_file = ErrorStream;
    functions.opaque = &stream;
    // The null path is handed to OpenStream, which ignores it; the stream travels in
    // functions.opaque.
    handle = unzOpen2_64(nullptr, &functions);
    if (!handle) {
        // The failed attempt may have left eof or fail bits, which would spoil the next use of the
        // stream.
        stream.clear();
        return -1;
    }
    source = &stream;
    // Must be set before CommonTail: its Close on failure does nothing while closed is still true,
    // and the handle would leak.
    closed = false;
    flags = newFlags;
    return CommonTail(decoding);
}

int UnZipImpl::InitFile(const boost::filesystem::path& path, UnZip::NameDecoding decoding,
                        int newFlags) {
    if (!closed || streamOpen || !filesystem::FileExist(path)) return 1;
    const std::wstring fullPath = filesystem::FullPath(path);
    file.open(EncodeString(fullPath.data(), fullPath.size(), Encoding::FileSystem,
                           ExceptionThrowPolicy()),
              std::ios::in | std::ios::binary);
    if (!file.is_open() || !HasZipSignature(file)) {
        file.close();
        return 1;
    }
    // Set first, so that a Close inside the opening also closes the file.
    fileBacked = true;
    const int result = Open(file, decoding, newFlags);
    // Only -1 from a failed unzOpen2_64 leaves closed set, so Close has not run and the file must
    // be closed here. Other error codes from the directory have already passed through
    // CommonTail's Close.
    if (result == -1) {
        file.close();
        fileBacked = false;
    }
    return result;
}

int UnZipImpl::InitMemory(const char* data, std::size_t size, UnZip::NameDecoding decoding,
                          int newFlags) {
    if (size == 0 || !closed || streamOpen) return 1;
    // Old contents and old error bits both have to go: a stream left at eof by an earlier archive
    // would refuse the write. The block is copied, so the caller may release it after Init.
    memory.str(std::string());
    memory.clear();
    memory.write(data, static_cast<std::streamsize>(size));
    if (!memory.good() || !HasZipSignature(memory)) {
        memory.clear();
        return 1;
    }
    fileBacked = false;
    return Open(memory, decoding, newFlags);
}

int UnZipImpl::InitStream(std::istream& stream, UnZip::NameDecoding decoding, int newFlags) {
    if (!closed || streamOpen) return 1;
    stream.seekg(0, std::ios::end);
    const std::streamoff size = stream.tellg();
    stream.seekg(0, std::ios::beg);
    // Covers an empty stream and a failed tellg, which gives -1. The size is measured from
    // position 0, so the archive is read from there and not from where the caller left the stream.
    if (size <= 0) return 1;
    if (!stream.good() || !HasZipSignature(stream)) {
        stream.clear();
        return 1;
    }
    // Close must not touch the file member for an archive in the caller's stream.
    fileBacked = false;
    return Open(stream, decoding, newFlags);
}

// Reads the whole directory again through the open handle, which rebuilds the map and so ends
// enumerators handed out earlier. An error code from the directory closes the reader.
int UnZipImpl::ChangeNameDecoding(UnZip::NameDecoding decoding) {
    if (closed) return 1;
    return CommonTail(decoding);
}

int UnZipImpl::CommonTail(UnZip::NameDecoding decoding) {
    // The encoding has to be settled before ReadDirectory decodes the names. Auto may leave it
    // unset, and then DecodeFileName detects it for each name separately.
    nameEncoding = decoding == UnZip::Auto
                       ? DetectNameEncoding()
                       : boost::optional<Encoding::Type>(FixedEncoding(decoding));
    const int result = ReadDirectory();
    if (result != 0) Close();
    return result;
}

int UnZipImpl::Close() {
    if (closed) return 1;
    if (handle) unzClose(handle);
    handle = nullptr;
    source = nullptr;
    // After unzClose, since minizip still holds the stream until then.
    if (fileBacked) file.close();
    fileBacked = false;
    closed = true;
    // A stream handed out earlier checks this flag on each read and reports its end from now on,
    // so it no longer uses the closed handle.
    streamOpen = false;
    return 0;
}

// name must hold kNameBufferSize bytes. One is kept back for the terminator written below, as
// minizip does not add one when the name fills the space it was given.
int UnZipImpl::ReadCurrentInfo(unz_file_info64& info, char* name) {
    const int result =
        unzGetCurrentFileInfo64(handle, &info, name, kNameBufferSize - 1, nullptr, 0, nullptr, 0);
    // A longer name is cut to the buffer.
    name[std::min<uLong>(info.size_filename, kNameBufferSize - 1)] = '\0';
    return result;
}

// Asks the detector about each name, passing along what was found so far. ASCII answers are
// ignored, since such names read the same either way. One encoding throughout is returned, two
// different ones give none, and an archive without any telling name falls back to CP866.
boost::optional<Encoding::Type> UnZipImpl::DetectNameEncoding() {
    if (!handle) return Encoding::CP866;
    unz_file_info64 info{};
    char name[kNameBufferSize];
    if (unzGoToFirstFile(handle) != UNZ_OK || ReadCurrentInfo(info, name) != UNZ_OK) {
        return Encoding::CP866;
    }
    boost::optional<Encoding::Type> found;
    for (;;) {
        const boost::optional<Encoding::Type> answer =
            EncodingDetector::DetectEncoding(BinaryStringView(name, std::strlen(name)), found);
        if (answer && *answer != Encoding::ASCII) {
            if (!found) {
                found = answer;
            } else if (*found != *answer) {
                return boost::none;
            }
        }
        if (unzGoToNextFile(handle) != UNZ_OK || ReadCurrentInfo(info, name) != UNZ_OK) break;
    }
    return found ? found : boost::optional<Encoding::Type>(Encoding::CP866);
}

// Decodes up to the first zero byte. Failures leave as ovra::Exception with code -1, so callers
// need not know EncodeException.
std::wstring UnZipImpl::DecodeFileName(const char* raw) const {
    const std::size_t length = std::strlen(raw);
    try {
        if (nameEncoding) return DecodeString(raw, length, *nameEncoding, ExceptionThrowPolicy());
        return EncodingDetector::DecodeString(BinaryStringView(raw, length), boost::none);
    } catch (const EncodeException&) {
        throw Exception(-1, L"Unable to decode filename in archive: unknown encoding");
    }
}

int UnZipImpl::ReadDirectory() {
    if (!handle) return kNoHandle;
    entries.clear();
    unz_file_info64 info{};
    char name[kNameBufferSize];
    int result = unzGoToFirstFile(handle);
    while (result == UNZ_OK) {
        result = ReadCurrentInfo(info, name);
        if (result != UNZ_OK) break;
        if (!((flags & 1) && detail::IsMacOsxName(name))) {
            // The offset is that of the current entry, so it must be taken before unzGoToNextFile.
            // emplace keeps the first of several entries with the same decoded name.
            entries.emplace(DecodeFileName(name), unzGetOffset64(handle));
        }
        result = unzGoToNextFile(handle);
    }
    // Running off the end of the list is the normal way out of the loop; another code means the
    // directory could not be read.
    return result == kEndOfList ? 0 : result;
}

// Makes the named entry current in minizip and fills info and nameBuffer. The map is asked first,
// so an unknown name gives -100 even on a closed reader, while a known one gives -102 there.
int UnZipImpl::PositionOn(const std::wstring& name, unz_file_info64& info, char* nameBuffer) {
    const auto found = entries.find(name);
    if (found == entries.end()) return kEndOfList;
    if (!handle) return kNoHandle;
    const int result = unzSetOffset64(handle, found->second);
    if (result != UNZ_OK) return result;
    // ReadEntry needs this offset for Deflate64 data, which it reads past minizip.
    currentOffset = found->second;
    return ReadCurrentInfo(info, nameBuffer);
}

// Takes the name exactly as listed; unlike HasItem it does not normalize it.
UnZip::EntryInfo UnZipImpl::GetInfo(const std::wstring& name) {
    unz_file_info64 info{};
    char raw[kNameBufferSize];
    const int code = PositionOn(name, info, raw);
    if (code != 0) {
        detail::ThrowInternalErrorFormat(
            L"Ошибка при получении информации о файле в Zip архиве. Код ошибки: %1%", code);
    }
    return {info.uncompressed_size, info.compressed_size};
}

int UnZipImpl::UncompressedSize(uint64_t& size) {
    size = 0;
    // Answers 0 without a handle. Otherwise the walk covers the archive's records and not the map,
    // so entries left out by flag bit 0 and repeated names count too.
    if (entries.empty()) return 0;
    if (!handle) return kNoHandle;
    unz_file_info64 info{};
    char name[kNameBufferSize];
    int result = unzGoToFirstFile(handle);
    while (result == UNZ_OK) {
        result = ReadCurrentInfo(info, name);
        if (result != UNZ_OK) break;
        size += info.uncompressed_size;
        result = unzGoToNextFile(handle);
    }
    return result == kEndOfList ? 0 : result;
}

// Adds to size without resetting it, so the caller sets the start value. A requested file that is
// not listed ends the call with -100 before anything is added; a folder without entries is
// accepted and adds nothing.
int UnZipImpl::UncompressedSize(const std::set<std::wstring>& names, uint64_t& size) {
    std::set<std::wstring> folders;
    std::set<std::wstring> files;
    for (const std::wstring& requested : names) {
        std::wstring name = NormalizeZipEntryPath(requested, false);
        if (!name.empty() && name.back() == L'/') {
            folders.insert(std::move(name));
        } else if (entries.count(name) != 0) {
            files.insert(std::move(name));
        } else {
            return kEndOfList;
        }
    }
    // The stored folder ends with "/", so "docs/" covers "docs/a.txt" but not "docs2/a.txt".
    const auto underFolder = [&](const std::wstring& name) {
        for (const std::wstring& folder : folders) {
            if (name.compare(0, folder.size(), folder) == 0) return true;
        }
        return false;
    };
    // For {"docs/", "docs/a.txt", "b.txt"} this leaves only "b.txt" in files; "docs/a.txt" is
    // counted once, through its folder.
    std::erase_if(files, underFolder);
    if (!handle) return kNoHandle;
    unz_file_info64 info{};
    char raw[kNameBufferSize];
    int result = unzGoToFirstFile(handle);
    while (result == UNZ_OK) {
        result = ReadCurrentInfo(info, raw);
        if (result != UNZ_OK) break;
        const std::wstring name = DecodeFileName(raw);
        if (files.count(name) != 0 || underFolder(name)) size += info.uncompressed_size;
        result = unzGoToNextFile(handle);
    }
    return result == kEndOfList ? 0 : result;
}

// --- UnZip: every operation forwards to the implementation.

UnZip::UnZip() : impl_(std::make_unique<UnZipImpl>()) {}
// Defined here because std::unique_ptr needs the complete UnZipImpl to delete it, and the public
// header only declares that class.
UnZip::~UnZip() = default;

int UnZip::Init(const boost::filesystem::path& file, NameDecoding decoding, int flags) {
    return impl_->InitFile(file, decoding, flags);
}
int UnZip::Init(const char* data, std::size_t size, NameDecoding decoding, int flags) {
    return impl_->InitMemory(data, size, decoding, flags);
}
int UnZip::Init(const std::vector<unsigned char>& data, NameDecoding decoding, int flags) {
    return impl_->InitMemory(reinterpret_cast<const char*>(data.data()), data.size(), decoding,
                             flags);
}
int UnZip::Init(std::istream& stream, NameDecoding decoding, int flags) {
    return impl_->InitStream(stream, decoding, flags);
}
int UnZip::ChangeNameDecoding(NameDecoding decoding) { return impl_->ChangeNameDecoding(decoding); }
int UnZip::Close() { return impl_->Close(); }

std::vector<std::wstring> UnZip::ListFiles() const {
    std::vector<std::wstring> names;
    names.reserve(impl_->entries.size());
    for (const auto& entry : impl_->entries) names.push_back(entry.first);
    return names;
}

void UnZip::EnumerateFiles(
    const FunctionView<void(IEnumerator<StringView>&, std::size_t)>& function) const {
    NameEnumerator names(impl_->entries);
    function(names, impl_->entries.size());
}

// Works after Close as well, since only the map is consulted.
bool UnZip::HasItem(const std::wstring& name) const {
    return impl_->entries.count(NormalizeZipEntryPath(name, false)) != 0;
}

std::size_t UnZip::Count() const { return impl_->entries.size(); }
bool UnZip::IsEmpty() const { return impl_->entries.empty(); }

// First in the map's sorted order, which need not be the first in the archive. The closed check is
// separate because the map keeps its names after Close.
std::wstring UnZip::GetFirstFile() const {
    if (impl_->closed) detail::ThrowInternalError(L"Нет открытого Zip файла.");
    if (impl_->entries.empty()) detail::ThrowInternalError(L"В архиве нет файлов.");
    return impl_->entries.begin()->first;
}

std::unique_ptr<IUnZipEnumerator> UnZip::GetEnumerator() const {
    return std::make_unique<UnZipEnumerator>(impl_->entries);
}

UnZip::EntryInfo UnZip::GetInfo(const std::wstring& name) { return impl_->GetInfo(name); }

// Const for the caller, yet the walk moves minizip's current entry.
int UnZip::UncompressedSize(uint64_t& size) const { return impl_->UncompressedSize(size); }

int UnZip::UncompressedSize(const std::set<std::wstring>& names, uint64_t& size) const {
    return impl_->UncompressedSize(names, size);
}

}  // namespace ovra
