// ovra::UnZip: the ZIP reader. Opens an archive in a file, a memory block, a byte vector or
// behind a caller's stream; decodes the stored entry names in a fixed or detected code page
// into a sorted list; answers questions about that list; extracts entries into folders,
// memory or streams (Deflate64 entries included, except as streams).
//
//   void Unpack(const boost::filesystem::path& path, const boost::filesystem::path& folder) {
//       ovra::UnZip zip;
//       if (zip.Init(path, ovra::UnZip::Utf8, 0) == 0) zip.ExtractAll(folder, true);
//   }
//
// The int results: 0 done; 1 refused because of the reader's state or its input; -1 minizip
// could not open the archive (Init) or an entry could not be written; 3 a target could not
// be created or a file exists; -100 no entry of that name; -102 no archive; -105 the data
// does not match its CRC-32; other negative values are minizip's codes. Extraction never
// writes outside the target folder: names that are absolute or hold ".." are refused, and
// neither folders nor files are reached through symbolic links.
#pragma once

#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/text/array_view.h"
#include "base/text/function_view.h"
#include "base/text/string_view.h"

namespace ovra {

// An entry handed out as a stream (decompressed, or its raw compressed bytes), with what a
// ZIP writer needs to store it again without recompressing.
struct StreamData {
    std::shared_ptr<std::istream> stream;
    uint64_t size = 0;            // uncompressed size
    uint64_t compressedSize = 0;  // for a raw stream; 0 otherwise
    int32_t method = 0;           // 0 stored, 8 deflate, 9 Deflate64, 12 bzip2, ...
    int32_t level = 0;            // from the general-purpose flag: 6, 9, 2 or 1
    uint64_t crc = 0;             // CRC-32 of the uncompressed data
};

class IUnZipEnumerator : public IEnumerator<std::wstring> {
public:
    // Whether the current name ends with "/".
    virtual bool IsDirectory() const = 0;
};

class UnZipImpl;

class UnZip {
public:
    enum NameDecoding : int { Cp866 = 0, Win1251 = 1, Auto = 2, Utf8 = 3 };

    struct EntryInfo {
        uint64_t size = 0;
        uint64_t compressedSize = 0;
    };

    UnZip();
    virtual ~UnZip();
    UnZip(const UnZip&) = delete;
    UnZip& operator=(const UnZip&) = delete;

    // Opening. Flags bit 0: leave "__MACOSX..." entries out of the list and of ExtractAll.
    // Throws ovra::Exception "Unable to decode filename in archive: unknown encoding" for a
    // name the code page cannot decode.
    int Init(const boost::filesystem::path& file, NameDecoding decoding, int flags);
    int Init(const char* data, std::size_t size, NameDecoding decoding, int flags);
    int Init(const std::vector<unsigned char>& data, NameDecoding decoding, int flags);
    // The stream must stay alive and unread by others until Close.
    int Init(std::istream& stream, NameDecoding decoding, int flags);
    int ChangeNameDecoding(NameDecoding decoding);
    int Close();

    // The list of decoded names (kept after Close until the next Init).
    std::vector<std::wstring> ListFiles() const;
    void EnumerateFiles(
        const FunctionView<void(IEnumerator<StringView>&, std::size_t)>& function) const;
    bool HasItem(const std::wstring& name) const;
    std::size_t Count() const;
    bool IsEmpty() const;
    // Throws "Нет открытого Zip файла." when closed, "В архиве нет файлов." when empty.
    std::wstring GetFirstFile() const;
    // Valid until the reader is destroyed or its list rebuilt.
    std::unique_ptr<IUnZipEnumerator> GetEnumerator() const;
    // The sizes of the entry of exactly that name; throws when it cannot be read.
    EntryInfo GetInfo(const std::wstring& name);
    int UncompressedSize(uint64_t& size) const;
    // Adds the sizes of the named files and of everything under the named folders.
    int UncompressedSize(const std::set<std::wstring>& names, uint64_t& size) const;

    // Extraction. Errors go to the log callback ("[ERROR] [<entry>] <text>") or, without
    // one, to the error log.
    void SetLogCallback(const std::function<void(const std::wstring&)>& callback);
    std::wstring LastProcessedFile() const;
    int Extract(const boost::filesystem::path& folder, const std::wstring& name);
    int Extract(const boost::filesystem::path& folder, const std::wstring& name, bool overwrite);
    int Extract(const boost::filesystem::path& folder, const std::set<std::wstring>& names,
                bool overwrite);
    int ExtractAll(const boost::filesystem::path& folder);
    int ExtractAll(const boost::filesystem::path& folder, bool overwrite);
    int ExtractDirectory(const boost::filesystem::path& folder, const std::wstring& name,
                         bool strict);
    int ExtractDirectories(const boost::filesystem::path& folder,
                           const std::set<std::wstring>& names, bool strict);
    int Extract(std::ostream& out, const std::wstring& name);
    int Extract(std::vector<unsigned char>& out, const std::wstring& name);
    int Extract(std::vector<char>& out, const std::wstring& name);
    // One entry as a stream; the reader is busy until the stream delivered its last byte.
    // Throws for a closed or busy reader, a missing name and Deflate64 entries.
    StreamData Extract(const std::wstring& name, bool raw);
    // A stream for every entry the filter accepts, in archive order.
    void Extract(std::function<bool(const std::wstring&)> filter,
                 std::function<void(StreamData&, const std::wstring&)> handler, bool raw);

private:
    std::unique_ptr<UnZipImpl> impl_;
};

}  // namespace ovra
