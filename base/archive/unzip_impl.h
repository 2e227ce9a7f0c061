// The state behind ovra::UnZip, shared by its reading half (unzip.cpp) and its extracting
// half (unzip_extract.cpp). Includes minizip.
#pragma once

#include <minizip/unzip.h>

#include <boost/optional.hpp>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/archive/unzip.h"
#include "base/text/encoding.h"

namespace ovra {

class UnZipImpl {
public:
    // Raw entry names are read into a buffer of this size.
    static constexpr std::size_t kNameBufferSize = 2600;
    static constexpr std::size_t kChunkSize = 4096;

    UnZipImpl() = default;
    ~UnZipImpl();
    UnZipImpl(const UnZipImpl&) = delete;
    UnZipImpl& operator=(const UnZipImpl&) = delete;

    // --- Reading (unzip.cpp).
    int InitFile(const boost::filesystem::path& file, UnZip::NameDecoding decoding, int flags);
    int InitMemory(const char* data, std::size_t size, UnZip::NameDecoding decoding, int flags);
    int InitStream(std::istream& stream, UnZip::NameDecoding decoding, int flags);
    int ChangeNameDecoding(UnZip::NameDecoding decoding);
    int Close();
    int ReadDirectory();
    boost::optional<Encoding::Type> DetectNameEncoding();
    std::wstring DecodeFileName(const char* raw) const;
    // Reads the current entry's information and raw name (NUL-terminated in `name`).
    int ReadCurrentInfo(unz_file_info64& info, char* name);
    // Positions on the entry of a listed name; -100 when it is not listed, -102 without
    // an archive.
    int PositionOn(const std::wstring& name, unz_file_info64& info, char* name_buffer);
    UnZip::EntryInfo GetInfo(const std::wstring& name);
    int UncompressedSize(uint64_t& size);
    int UncompressedSize(const std::set<std::wstring>& names, uint64_t& size);

    // --- Extraction (unzip_extract.cpp).
    void LogError(const std::wstring& text) const;
    int ExtractNames(const boost::filesystem::path& folder, const std::set<std::wstring>& names,
                     bool overwrite);
    int ExtractAll(const boost::filesystem::path& folder, bool overwrite,
                   const std::function<bool(const std::wstring&)>& filter);
    int ExtractDirectories(const boost::filesystem::path& folder,
                           const std::set<std::wstring>& names, bool strict);
    int DoUnzipFile(const boost::filesystem::path& folder, const std::wstring& name,
                    const unz_file_info64& info, bool overwrite);
    // Decodes the positioned entry and hands its bytes to `write` (false: stop). The entry's
    // CRC-32 is checked. Returns the size, or a negative code.
    int64_t ReadEntry(const unz_file_info64& info,
                      const std::function<bool(const char*, std::size_t)>& write);
    int ExtractToMemory(const std::wstring& name,
                        const std::function<bool(const char*, std::size_t)>& write);
    StreamData OpenEntryStream(const std::wstring& name, bool raw, const unz_file_info64* known);
    void ExtractToStreams(const std::function<bool(const std::wstring&)>& filter,
                          const std::function<void(StreamData&, const std::wstring&)>& handler,
                          bool raw);

    unzFile handle = nullptr;
    std::fstream file;
    std::stringstream memory;
    // The stream minizip reads: `file`, `memory` or the caller's.
    std::istream* source = nullptr;
    bool closed = true;
    bool fileBacked = false;
    std::map<std::wstring, uint64_t> entries;
    std::vector<unsigned char> buffer;
    boost::optional<Encoding::Type> nameEncoding;
    boost::optional<std::function<void(const std::wstring&)>> logCallback;
    uint64_t streamSize = 0;
    bool streamOpen = false;
    std::wstring lastProcessedFile;
    int flags = 0;
    // The central-directory offset of the entry the archive is positioned on (minizip's own
    // answer is 0 after a jump by offset).
    uint64_t currentOffset = 0;

private:
    int Open(std::istream& stream, UnZip::NameDecoding decoding, int flags);
    int CommonTail(UnZip::NameDecoding decoding);
};

namespace detail {

// Whether a raw name is a "__MACOSX..." entry that flags bit 0 leaves out.
bool IsMacOsxName(const char* raw);

// Reads the compressed bytes of the entry whose central-directory record lies at
// `centralOffset` in `stream`, in pieces of at most 16384 bytes, for entries minizip does
// not open itself (Deflate64).
class RawEntryReader {
public:
    RawEntryReader(std::istream& stream, uint64_t centralOffset, uint64_t compressedSize);
    // False when the entry's headers cannot be read.
    bool Ok() const { return ok_; }
    // As the input of the Deflate64 decoder: 0 at the end, -1 on a read error.
    std::ptrdiff_t Read(unsigned char* buffer, std::size_t size);

private:
    std::istream& stream_;
    uint64_t position_ = 0;
    uint64_t left_ = 0;
    bool ok_ = false;
};

}  // namespace detail
}  // namespace ovra
