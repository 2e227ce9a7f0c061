// ovra::Zip: the ZIP writer. Writes an archive into a file (new, or appended to), into a
// caller's stream or into a caller's byte vector; entries are deflated at the writer's level
// or copied raw from another archive (StreamData); names are normalised to "/" and stored in
// CP866 or Windows-1251; a name already in the archive is refused.
//
//   void Pack(const boost::filesystem::path& file, const boost::filesystem::path& logFile) {
//       ovra::Zip zip;
//       if (zip.Init(file, ovra::Zip::Cp866, ovra::Zip::BestCompression, false) == 0) {
//           // DateTime() is no time: the entry takes the file's own.
//           zip.Add(logFile, L"2024/events.log", ovra::DateTime());
//           zip.Close();
//       }
//   }
//
// The int results: 0 done; 1 wrong state or a refused precondition; 3 the name is already in
// the archive (Init: the file exists and appending was not asked for); -1 minizip refused
// to open the archive; other negative values are minizip's error codes.
#pragma once

#include <boost/filesystem/path.hpp>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "base/archive/unzip.h"
#include "base/archive/zip_basics.h"
#include "base/text/string_view.h"

namespace ovra {

class DateTime;
class RpcFile;
class ZipImpl;

class Zip {
public:
    enum NameCoding : int { Cp866 = 0, Win1251 = 1 };
    using CompressionLevel = detail::ZipCompressionLevel;
    using enum detail::ZipCompressionLevel;

    Zip();
    // Closes an open archive, ignoring the result.
    virtual ~Zip();
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;

    int Init(const boost::filesystem::path& file, bool append, NameCoding coding,
             CompressionLevel level, bool zip64);
    int Init(const boost::filesystem::path& file, NameCoding coding, CompressionLevel level,
             bool zip64);
    // The archive starts at the stream's current position; the stream must outlive the
    // writer's Close (its destruction before is noticed, and Close then fails).
    int Init(std::ostream& stream, NameCoding coding, CompressionLevel level, bool zip64);
    int Init(std::ostream& stream, unsigned long unused, NameCoding coding, CompressionLevel level,
             bool zip64);
    // The vector receives the archive at Close, replacing what it held.
    int Init(std::vector<unsigned char>& target, NameCoding coding, CompressionLevel level,
             bool zip64);
    int Init(std::vector<unsigned char>& target, unsigned long unused, NameCoding coding,
             CompressionLevel level, bool zip64);

    // A time for which IsNotValid holds means none: the file's own time for a file, the
    // current time otherwise. Names the code page lacks throw ovra::Exception.
    int Add(const boost::filesystem::path& file, StringView name, const DateTime& time);
    int Add(const boost::filesystem::path& file, const std::wstring& name, const DateTime& time);
    int Add(std::istream& stream, StringView name, const DateTime& time);
    int Add(std::istream& stream, const std::wstring& name, const DateTime& time);
    int Add(const RpcFile& file, const DateTime& time);
    int Add(const RpcFile& file, StringView name, const DateTime& time);
    int Add(const RpcFile& file, const std::wstring& name, const DateTime& time);
    int Add(const std::vector<unsigned char>& data, StringView name, const DateTime& time);
    int Add(const std::vector<unsigned char>& data, const std::wstring& name, const DateTime& time);
    // Raw when compressedSize is not 0, else deflated; throws on every failure.
    void Add(StreamData& data, StringView name, const DateTime& time);
    void Add(StreamData& data, const std::wstring& name, const DateTime& time);
    int AddEmptyDir(StringView name, const DateTime& time);
    int AddEmptyDir(const std::wstring& name, const DateTime& time);

    // Literal names.
    int Add(const boost::filesystem::path& file, const wchar_t* name, const DateTime& time) {
        return Add(file, StringView(name), time);
    }
    int Add(std::istream& stream, const wchar_t* name, const DateTime& time) {
        return Add(stream, StringView(name), time);
    }
    int Add(const RpcFile& file, const wchar_t* name, const DateTime& time) {
        return Add(file, StringView(name), time);
    }
    int Add(const std::vector<unsigned char>& data, const wchar_t* name, const DateTime& time) {
        return Add(data, StringView(name), time);
    }
    void Add(StreamData& data, const wchar_t* name, const DateTime& time) {
        Add(data, StringView(name), time);
    }
    int AddEmptyDir(const wchar_t* name, const DateTime& time) {
        return AddEmptyDir(StringView(name), time);
    }

    bool HasItem(StringView name) const;
    bool HasItem(const wchar_t* name) const { return HasItem(StringView(name)); }
    bool HasDir(const wchar_t* name) const { return HasDir(StringView(name)); }
    bool HasItem(const std::wstring& name) const;
    bool HasDir(StringView name) const;
    bool HasDir(const std::wstring& name) const;

    int Close();

private:
    std::unique_ptr<ZipImpl> impl_;
};

}  // namespace ovra
