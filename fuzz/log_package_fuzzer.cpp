// Binary log packages read from any file: the source reads every record it can, going on
// past damaged frames, never throws and never takes memory beyond what the file holds, and
// deletes the package when it is done. The records it read, written by a sink into a new
// package, read again: as many records, which from then on copy as the same records.
//
// Input: the package file's bytes. The packages live in the target's private folder.
#include <stdlib.h>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "base/log/binary_file_sink.h"
#include "base/log/binary_file_source.h"
#include "base/log/log_record.h"
#include "base/log/log_record_binary_form.h"
#include "base/serialization/binary_serialization.h"
#include "fuzz/fuzz_support.h"

namespace {

using namespace ovra;
namespace fs = boost::filesystem;

// Package locks are taken once, without waiting: a test program's start-up sweep of the
// shared lock folder, which holds each free lock for a moment, would make a source or sink
// here invalid now and then. The target keeps its locks in a folder of its own.
const bool kPrivateLocks = [] {
    ::setenv("OVRA_IPC_NAMESPACE", "ovrafuzzlogpackage", 1);
    return true;
}();

class MemoryOStream : public bs::AbstractOStream {
public:
    void Write(const char* data, unsigned long size) override { bytes.append(data, size); }
    std::string bytes;
};

// The records as their binary forms, which hold everything a package carries.
std::vector<std::string> Forms(const std::vector<log::LogRecord>& records) {
    std::vector<std::string> forms;
    for (const log::LogRecord& record : records) {
        MemoryOStream out;
        log::detail::WriteLogRecord(out, record, false);
        forms.push_back(std::move(out.bytes));
    }
    return forms;
}

// Every record of the package; the source deletes it.
std::vector<log::LogRecord> ReadPackage(const fs::path& file) {
    std::vector<log::LogRecord> records;
    {
        log::BinaryFileSource source(file);
        OVRA_FUZZ_CHECK(source.IsValid());
        records = source.ReadAll();
        // The end stays the end.
        OVRA_FUZZ_CHECK(!source.ReadNext());
    }
    OVRA_FUZZ_CHECK(!fs::exists(file));
    return records;
}

// The records written by a sink into a new package, read again.
std::vector<log::LogRecord> Relay(const std::vector<log::LogRecord>& records,
                                  const fs::path& file) {
    {
        log::BinaryFileSink sink(file);
        OVRA_FUZZ_CHECK(sink.IsValid());
        for (const log::LogRecord& record : records) sink.Send(record);
    }
    return ReadPackage(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const fs::path folder(fuzz::TemporaryFolder());
    const fs::path input = folder / "input.logpack2";
    const fs::path copy = folder / "copy.logpack2";
    {
        std::ofstream out(input.string(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        OVRA_FUZZ_CHECK(out.good());
    }
    const std::vector<log::LogRecord> records = ReadPackage(input);
    // Only the low 32 bits of a 64-bit auxiliary id travel: from the first copy on, the
    // records are what the package form holds.
    const std::vector<log::LogRecord> copied = Relay(records, copy);
    OVRA_FUZZ_CHECK(copied.size() == records.size());
    const std::vector<log::LogRecord> again = Relay(copied, copy);
    OVRA_FUZZ_CHECK(Forms(again) == Forms(copied));
    return 0;
}
