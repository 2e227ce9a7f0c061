// ovra::BodyDataChunkWriter: builds one body chunk from bytes that arrive in pieces. The
// chunk stays in memory below the process's limit and moves, whole, to an anonymous
// temporary file once it reaches it; it never moves back.
//
//   std::string piece1 = "{\"a\":", piece2 = "1}";
//   ovra::BodyDataChunkWriter writer;
//   writer.AddData(ovra::BinaryStringView(piece1));
//   writer.AddData(ovra::BinaryStringView(piece2));
//   ovra::BodyDataChunk chunk = writer.Release();   // memory or file chunk; writer reusable
//
// The limit is "Ядро.Сервер приложений.МаксимальныйРазмерТелаЗапросаВПамяти" KiB (default
// 5120), read once per process.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/http/body_data_chunk.h"
#include "base/text/string_view.h"

namespace ovra {

class TmpFileStreamDevice;

class BodyDataChunkWriter {
public:
    BodyDataChunkWriter();
    ~BodyDataChunkWriter();
    BodyDataChunkWriter(const BodyDataChunkWriter&) = delete;
    BodyDataChunkWriter& operator=(const BodyDataChunkWriter&) = delete;

    // Append the bytes. Temporary-file errors reach the caller unchanged.
    void AddData(const BinaryStringView& bytes);
    void AddData(const std::string& bytes);
    void AddData(std::unique_ptr<AbstractDataChunk> bytes);
    // Appends to whichever buffer exists, whatever the limit; one must exist.
    void AddDataInternal(const char* data, unsigned long size);
    // Without a buffer, makes one: memory below the limit (at least 10240 bytes reserved),
    // else a temporary file.
    void EnsureStorage(unsigned long size);
    // Moves the memory buffer's bytes into a new temporary file; the memory buffer must
    // exist.
    void MoveDataToFile();
    // The finished chunk (an empty memory chunk when nothing was written); the writer
    // starts again empty. Last flag and status are the caller's.
    BodyDataChunk Release();

    uint64_t Total() const { return total_; }
    bool InFile() const { return file_ != nullptr; }

    // The process's in-memory limit in bytes.
    static uint64_t MemoryLimit();

private:
    uint64_t total_ = 0;
    std::unique_ptr<std::string> memory_;
    std::unique_ptr<TmpFileStreamDevice> file_;
};

}  // namespace ovra
