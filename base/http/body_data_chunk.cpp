/*
 * Keeps one piece of an HTTP body behind a holder object and replaces that holder when the bytes
 * move between memory and disk. The constructors choose a holder to suit the source: an owned
 * string or vector, a borrowed buffer, a mapped file, or a mapped temporary file together with its
 * device. Conversion and deserialisation build the new holder before they touch the members, so an
 * exception on the way leaves the chunk as it was. storageType_ has to change along with holder_,
 * because serialisation and the path lookup branch on it.
 */
#include "base/http/body_data_chunk.h"

#include <boost/interprocess/file_mapping.hpp>
#include <boost/interprocess/mapped_region.hpp>
#include <cstring>
#include <utility>

#include "base/files/tmp_file_stream_device.h"
#include "base/text/exception.h"
#include "base/text/utf8.h"

namespace ovra {

namespace {

namespace ipc = boost::interprocess;

// A whole file mapped read-only.
class FileMapChunk : public AbstractDataChunk {
public:
    explicit FileMapChunk(std::string path)
        : path_(std::move(path)),
          mapping_(path_.c_str(), ipc::read_only),
          region_(mapping_, ipc::read_only, 0, 0) {
        // Offset 0 and size 0 ask Boost for everything up to the end of the file, so the byte
        // count is read back from the region.
        SetBytes(static_cast<const char*>(region_.get_address()), region_.get_size());
    }
    const std::string& Path() const { return path_; }

private:
    // The declaration order matters: mapping_ opens the file through path_, and region_ maps
    // through mapping_.
    std::string path_;
    ipc::file_mapping mapping_;
    ipc::mapped_region region_;
};

struct TmpFileOwner {
    std::unique_ptr<TmpFileStreamDevice> device;
};

// The mapping of a temporary file. The owner base is built first and destroyed last, so the
// file is unmapped before its device lets it go.
class TmpFileMapChunk : private TmpFileOwner, public FileMapChunk {
public:
    // By the time the second base is built, owned has been moved from and is null, so the path is
    // taken from the base's device.
    explicit TmpFileMapChunk(std::unique_ptr<TmpFileStreamDevice> owned)
        : TmpFileOwner{std::move(owned)}, FileMapChunk(device->get_file_path().native()) {}
};

}  // namespace

BodyDataChunk::BodyDataChunk(std::string data)
    : storageType_(Memory), holder_(std::make_unique<StringMemoryChunk>(std::move(data))) {}

BodyDataChunk::BodyDataChunk(const BinaryStringView& data)
    : storageType_(Memory),
      holder_(std::make_unique<ExternalBufferDataChunk>(data.data(), data.size())) {}

BodyDataChunk::BodyDataChunk(std::vector<char> data)
    : storageType_(Memory), holder_(std::make_unique<VectorMemoryChunk>(std::move(data))) {}

BodyDataChunk::BodyDataChunk(const boost::filesystem::path& file)
    : storageType_(File), holder_(std::make_unique<FileMapChunk>(file.native())) {}

BodyDataChunk::BodyDataChunk(std::unique_ptr<TmpFileStreamDevice> device)
    : storageType_(File), holder_(std::make_unique<TmpFileMapChunk>(std::move(device))) {}

BodyDataChunk::BodyDataChunk(std::unique_ptr<AbstractDataChunk> holder, StorageType type)
    : storageType_(type), holder_(std::move(holder)) {}

// A moved-from chunk has a null holder_; Data() and Size() must not be called on it until it is
// assigned again.
BodyDataChunk::BodyDataChunk(BodyDataChunk&&) noexcept = default;
BodyDataChunk& BodyDataChunk::operator=(BodyDataChunk&&) noexcept = default;
BodyDataChunk::~BodyDataChunk() = default;

boost::optional<std::string> BodyDataChunk::GetFilePath() const {
    if (storageType_ != File) return boost::none;
    // A File chunk built over a caller's holder need not be a FileMapChunk; the cast then gives
    // null and no path is reported. TmpFileMapChunk derives publicly from FileMapChunk, so it
    // passes.
    if (const auto* mapped = dynamic_cast<const FileMapChunk*>(holder_.get())) {
        return mapped->Path();
    }
    return boost::none;
}

void BodyDataChunk::ChangeStorageType(StorageType target) {
    if (target == storageType_) return;
    if (target == File) {
        auto device = std::make_unique<TmpFileStreamDevice>();
        // Data() points into the old holder, which therefore stays in place until the copy is
        // written and mapped.
        device->write(Data(), static_cast<std::streamsize>(Size()));
        holder_ = std::make_unique<TmpFileMapChunk>(std::move(device));
    } else {
        holder_ = std::make_unique<StringMemoryChunk>(std::string(Data(), Size()));
    }
    storageType_ = target;
}

void BodyDataChunk::Serialize(bs::AbstractOStream& out, bool textFlag) const {
    bs::detail::WriteUInt32(out, static_cast<uint32_t>(storageType_));
    const char last = isLast_ ? 1 : 0;
    out.Write(&last, 1);
    bs::detail::WriteUInt32(out, static_cast<uint32_t>(status_));
    if (storageType_ == Memory) {
        bs::BinarySerialization<BinaryStringView>::ImplSerialize(out, View(), textFlag);
    } else {
        bs::BinarySerialization<std::string>::ImplSerialize(out, GetFilePath().value_or(""),
                                                            textFlag);
    }
}

void BodyDataChunk::Deserialize(bs::AbstractIStream& in, bool textFlag) {
    // Zero means memory and every other value is taken as a file, so a stored 7 becomes File
    // below.
    const auto type = static_cast<int32_t>(bs::detail::ReadUInt32(in));
    char last = 0;
    in.Read(&last, 1);
    const auto status = static_cast<Status>(bs::detail::ReadUInt32(in));
    std::string payload;
    bs::BinarySerialization<std::string>::ImplDeserialize(in, payload, textFlag);
    // Built in a local, since the members may change only after the last step that can throw.
    std::unique_ptr<AbstractDataChunk> holder;
    if (type != Memory) {
        // The form comes from outside: a path that cannot be mapped is the library's error.
        try {
            holder = std::make_unique<FileMapChunk>(payload);
        } catch (const ipc::interprocess_exception& e) {
            throw Exception(L"Не удалось отобразить в память файл " +
                            detail::DecodeUtf8Replacing(payload.data(), payload.size()) + L": " +
                            detail::DecodeUtf8Replacing(e.what(), std::strlen(e.what())));
        }
    } else {
        holder = std::make_unique<StringMemoryChunk>(std::move(payload));
    }
    storageType_ = type != Memory ? File : Memory;
    isLast_ = last != 0;
    status_ = status;
    holder_ = std::move(holder);
}

}  // namespace ovra
