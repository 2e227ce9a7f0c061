// ovra::log::FileSink: the sink that writes log records as UTF-8 text lines into files.
// One sink serves one log stream (a folder, a stream word such as "events" and an
// extension such as "log"); every sink of the process built for the same stream shares its
// state, so their lines never interleave within a write.
//
//   #include "base/log/pipeline.h"
//   ovra::log::Pipeline pipeline;
//   std::wstring folder = ovra::logging::LogDirectory();
//   auto sink = std::make_unique<ovra::log::FileSink>(folder, L"events", L"log", true, 0);
//   sink->messageTypeMask = 7;                  // INFO, WARNING and ERROR
//   pipeline.PushBack(std::move(sink));
//
// The rotating form writes <folder>/<YYYYMMDD>/<YYYY-MM-DD>_<stream>[_NNN].<extension>: a
// folder per day, a new numbered part once a part reaches the size limit (100 MiB), at most
// "Ядро.Логирование.ЧастейФайловыхЛоговВДень" parts a day (20), and day folders older than the
// retention ("Ядро.Логирование.ХранениеФайловыхЛогов", 5 days) removed when a file is opened;
// other processes writing into the same folder are kept out of that clean-up by named
// locks. The plain form appends to <folder>/<stream>.<extension>. Unless the stream was
// built as PREFIXED, the process's log file prefix and "-" go before the stream word.
// Text that cannot be written is reported once on standard error (until a write succeeds
// again) and dropped.
//
// The folder that holds the log folder (the application-data folder), the log folder, the
// day folders and the files may lie in a folder someone else can write into, such as a
// user's home while the program runs as root: they are created and opened relative to the
// folder above, never through a link, and a link standing at one of them refuses the file.
// Nothing above that folder is ever created.
#pragma once

#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "base/log/adaptive_mutex.h"
#include "base/log/log_file_location.h"
#include "base/log/sink.h"
#include "base/log/std_stream_sink.h"

namespace ovra::log {

// The state of one log stream, shared by the sinks built for it. Every field after
// dataMutex is guarded by it.
struct LogFileData {
    boost::filesystem::path folder;
    std::wstring baseName;
    std::wstring extension;     // without the dot
    int64_t retentionDays = 5;  // 0: day folders are never removed
    bool prefixed = false;      // baseName already carries the log file prefix
    bool rotate = true;
    uint64_t maxFileSize = 104857600;
    detail::AdaptiveMutex dataMutex;  // held while a line is written
    int partsPerDay = 20;       // the setting, as the last Send or Flush read it before locking
    std::string byteBuffer;     // the UTF-8 lines not yet written; its room kept between writes
    uint64_t pendingChars = 0;  // the characters of those lines
    uint64_t bufferLimit = 0;   // 0: every record is written at once
    std::unique_ptr<std::ostream> fileStream;
    int fileDescriptor = -1;  // fileStream's, owned by it
    uint64_t fileSize = 0;    // bytes in the open file: as last read from it, plus our writes
    int64_t sizeReadAt = 0;   // Unix time of that read
    boost::filesystem::path currentPath;
    int64_t dayEnd = 0;  // Unix time of the next local midnight after the file was opened
    bool failureReported = false;
    bool lineTorn = false;  // a failed write left the start of a line at a file's end
    // The report of lost text (UTF-8), written on standard error once the lock is released:
    // a pipe nobody reads would keep the lock, which every fork waits for, for good.
    std::string lostTextReport;
};

class FileSink : public FilteredSink {
public:
    struct PrefixedTag {};
    // Selects the constructor that takes the stream word as the whole stream name.
    static constexpr PrefixedTag PREFIXED{};

    // A relative folder is taken from the working folder at construction. A
    // retention of 0 takes the configured one; a negative result means no removal. The last
    // sink built for a stream decides its rotation and retention.
    FileSink(const std::wstring& folder, std::wstring name, std::wstring extension, bool rotate,
             int retentionDays);
    FileSink(PrefixedTag, const std::wstring& folder, std::wstring name, std::wstring extension,
             bool rotate, int retentionDays);
    // Releases this sink's share of the stream; writes nothing.
    ~FileSink() override;

    // Formats and encodes the record's line (a formatter that throws leaves nothing of its
    // line behind and passes the exception on), adds it to the stream's buffer, then writes
    // when the buffer limit is reached or the day has changed.
    void Send(const LogRecord& record) override;
    void Send(LogRecord&& record) override;
    // Writes whatever is buffered.
    void Flush() override;

    // The part size limit in bytes; 0 is ignored.
    void SetFileSize(unsigned long bytes);
    // The number of buffered characters that triggers a write; 0 writes every record.
    void SetBufferSize(unsigned long characters);
    // Batched writing: a buffer of "Ядро.Логирование.РазмерБуфераФайловыхЛогов" KiB
    // characters (5120 by default, at least 64).
    void SetAsync();
    // An empty formatter (the initial one) uses the process default formatter.
    void SetFormatter(LogFormatter formatter);

    // The sink of a named stream (logging::RpcEvents, logging::RpcErrors): its folder, name
    // and extension come from the traits, the name already prefixed.
    template <class Traits>
    static std::unique_ptr<FileSink> FromTraits(bool rotate, int retentionDays) {
        std::wstring folder, name, extension;
        Traits::Path(folder);
        Traits::Name(name);
        Traits::Ext(extension);
        return std::make_unique<FileSink>(PREFIXED, folder, std::move(name), std::move(extension),
                                          rotate, retentionDays);
    }

    const std::shared_ptr<LogFileData>& Data() const { return data_; }

private:
    std::shared_ptr<LogFileData> data_;
    LogFormatter formatter_;
};

namespace detail {

// The state of the stream from the process-wide registry, made with the defaults when no
// sink of the stream lives.
std::shared_ptr<LogFileData> AcquireLogFileData(const std::wstring& folder,
                                                const std::wstring& name,
                                                const std::wstring& extension, bool prefixed);
// Under the stream's lock: rotation, and the retention (0: the configured one).
void ConfigureLogFileData(LogFileData& data, bool rotate, int retentionDays);

// The stream's files in a day folder ([YYYY-MM-DD_]<stream>[_NNN].<extension>, case
// ignored), by part number, then by path.
std::vector<boost::filesystem::path> ListLogFiles(const boost::filesystem::path& dayFolder,
                                                  const std::wstring& streamName,
                                                  const std::wstring& extension);
// The number after the last "_" of the file name without its extension (3 digits or
// more); 0 without one.
uint64_t PartNumber(const boost::filesystem::path& file);
// The name of the cross-process lock of a clean-up: the folder's elements run together,
// then "FileSync-" and the stream name.
std::wstring MakeFileSyncName(const boost::filesystem::path& folder,
                              const std::wstring& streamName);
// The configured parts per day (20 when below 1, absent, not a number or beyond 32 bits).
// Reads the configuration: never call it under a stream's lock.
int PartsPerDay();

// The steps of writing, each under the stream's lock: writes when the buffer limit is
// reached or the day has changed; closes a file that is full, from an earlier day, gone
// (plain form) or failed, then writes the buffer, opening a file when needed; opens the
// file of the pending text, cleaning up old days and surplus parts (beyond partsPerDay)
// first.
void WriteIfDue(LogFileData& data);
// Writes the report of lost text that the steps left in `report` (taken from the stream under
// its lock) on standard error, and empties it. Never under the stream's lock.
void WriteLostTextReport(std::string& report);
// Adds a line of `characters` characters to the stream as WriteIfDue would write it after
// adding it to the buffer.
void AddText(LogFileData& data, const char* bytes, std::size_t size, uint64_t characters);
void WritePending(LogFileData& data);
void OpenLogFile(LogFileData& data);

}  // namespace detail
}  // namespace ovra::log
