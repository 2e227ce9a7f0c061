// ovra::BodyDataChunk: one chunk of an HTTP body, its bytes in memory or in a file mapped
// read-only, with a last flag and a transfer status. A chunk can move between memory and an
// anonymous temporary file, and has a binary form.
//
//   ovra::BodyDataChunk chunk(std::string("payload"));
//   chunk.ChangeStorageType(ovra::BodyDataChunk::File);   // now in a temporary file
//   ovra::BinaryStringView(chunk.Data(), chunk.Size());     // same bytes, through a mapping
#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/optional/optional.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/http/data_chunks.h"
#include "base/serialization/binary_serialization.h"
#include "base/text/string_view.h"

namespace ovra {

class TmpFileStreamDevice;

class BodyDataChunk {
public:
    enum StorageType : int32_t { Memory = 0, File = 1 };
    // Any value other than Ok is a failure.
    enum Status : int32_t { Ok = 0, Failed = 3 };

    // A memory chunk owning the string.
    explicit BodyDataChunk(std::string data);
    // A memory chunk over the caller's bytes, not copied; they must outlive the chunk.
    explicit BodyDataChunk(const BinaryStringView& data);
    explicit BodyDataChunk(std::vector<char> data);
    // A file chunk mapping the named file read-only; the file is not owned. Throws the
    // mapping's exception when the file cannot be opened or is empty.
    explicit BodyDataChunk(const boost::filesystem::path& file);
    // A file chunk mapping the device's temporary file, which lives as long as the chunk.
    explicit BodyDataChunk(std::unique_ptr<TmpFileStreamDevice> device);
    // A memory chunk over any holder, for producers outside the library.
    BodyDataChunk(std::unique_ptr<AbstractDataChunk> holder, StorageType type);
    BodyDataChunk(BodyDataChunk&&) noexcept;
    BodyDataChunk& operator=(BodyDataChunk&&) noexcept;
    ~BodyDataChunk();

    const char* Data() const { return holder_->Data(); }
    uint64_t Size() const { return holder_->Size(); }
    BinaryStringView View() const { return BinaryStringView(Data(), Size()); }
    StorageType GetStorageType() const { return storageType_; }
    bool IsLast() const { return isLast_; }
    Status GetStatus() const { return status_; }
    void SetIsLast() { isLast_ = true; }
    void SetStatus(Status status) { status_ = status; }
    // The path of the mapped file for a file chunk (for a temporary file, the "/proc" path
    // its device reported); none for a memory chunk.
    boost::optional<std::string> GetFilePath() const;

    // Memory to file copies the bytes into a new temporary file and maps it; file to memory
    // copies the mapped bytes into a string. When the new holder cannot be built the chunk
    // keeps its old one; a chunk of zero bytes cannot go to a file.
    void ChangeStorageType(StorageType target);

    // Storage type (4 bytes), last flag (1), status (4), then the byte string of the bytes
    // (memory) or of the file path (file). Deserialising maps a file form's path as a plain
    // file chunk (a path that cannot be mapped throws ovra::Exception); all four fields are
    // replaced only once the whole form was read.
    void Serialize(bs::AbstractOStream& out, bool textFlag) const;
    void Deserialize(bs::AbstractIStream& in, bool textFlag);

private:
    StorageType storageType_;
    bool isLast_ = false;
    Status status_ = Ok;
    std::unique_ptr<AbstractDataChunk> holder_;
};

namespace bs {
template <>
struct BinarySerialization<BodyDataChunk> {
    static AbstractOStream& ImplSerialize(AbstractOStream& out, const BodyDataChunk& chunk,
                                          bool textFlag) {
        chunk.Serialize(out, textFlag);
        return out;
    }
    static AbstractIStream& ImplDeserialize(AbstractIStream& in, BodyDataChunk& chunk,
                                            bool textFlag) {
        chunk.Deserialize(in, textFlag);
        return in;
    }
};
}  // namespace bs

}  // namespace ovra
