/*
 * Collects body bytes in a string or a temporary file and hands the result over as a chunk.
 * AddData counts the new bytes first, makes a buffer if there is none, moves memory to a file when
 * the new total reaches the limit, and then appends. At most one of memory_ and file_ is set
 * between calls.
 */
#include "base/http/body_data_chunk_writer.h"

#include <algorithm>
#include <utility>

#include "base/config/config.h"
#include "base/files/tmp_file_stream_device.h"

namespace ovra {

// The setting is widened to 64 bits before it is multiplied, so a large value cannot overflow int.
// The default gives 5120 * 1024 = 5242880.
uint64_t BodyDataChunkWriter::MemoryLimit() {
    // A negative setting wraps to a limit no body reaches; 0 sends every body to a file.
    static const uint64_t limit = static_cast<uint64_t>(
        int64_t{Config::Instance().Get<int>(
            L"Ядро.Сервер приложений.МаксимальныйРазмерТелаЗапросаВПамяти", 5120)} *
        1024);
    return limit;
}

BodyDataChunkWriter::BodyDataChunkWriter() = default;
BodyDataChunkWriter::~BodyDataChunkWriter() = default;

void BodyDataChunkWriter::EnsureStorage(unsigned long size) {
    if (memory_ || file_) return;
    if (size < MemoryLimit()) {
        memory_ = std::make_unique<std::string>();
        memory_->reserve(std::max<unsigned long>(size, 10240));
    } else {
        file_ = std::make_unique<TmpFileStreamDevice>();
    }
}

void BodyDataChunkWriter::AddDataInternal(const char* data, unsigned long size) {
    if (file_) {
        file_->write(data, static_cast<std::streamsize>(size));
    } else {
        memory_->append(data, size);
    }
}

void BodyDataChunkWriter::AddData(const BinaryStringView& bytes) {
    total_ += bytes.size();
    EnsureStorage(total_);
    if (!file_ && total_ >= MemoryLimit()) MoveDataToFile();
    AddDataInternal(bytes.data(), bytes.size());
}

void BodyDataChunkWriter::AddData(const std::string& bytes) { AddData(BinaryStringView(bytes)); }

void BodyDataChunkWriter::AddData(std::unique_ptr<AbstractDataChunk> bytes) {
    AddData(BinaryStringView(bytes->Data(), bytes->Size()));
}

void BodyDataChunkWriter::MoveDataToFile() {
    auto file = std::make_unique<TmpFileStreamDevice>();
    std::unique_ptr<std::string> bytes = std::move(memory_);
    if (!bytes->empty()) file->write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
    file_ = std::move(file);
}

BodyDataChunk BodyDataChunkWriter::Release() {
    // A writer that received nothing has no buffer yet, and *memory below would dereference null.
    EnsureStorage(total_);
    std::unique_ptr<std::string> memory = std::move(memory_);
    std::unique_ptr<TmpFileStreamDevice> file = std::move(file_);
    // The members are cleared before the chunk is built, so the writer is empty even if mapping
    // the file throws.
    total_ = 0;
    if (file) return BodyDataChunk(std::move(file));
    return BodyDataChunk(std::move(*memory));
}

}  // namespace ovra
