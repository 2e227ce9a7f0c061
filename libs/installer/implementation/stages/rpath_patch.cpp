#include "libs/installer/implementation/stages/rpath_patch.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "installer/app/log_lines.h"
#include "installer/app/path_text.h"
#include "libs/installer/implementation/stages/regular_file_open.h"

namespace ovra::zenkard::impl {

namespace {

// System messages are UTF-8 text.
std::wstring Utf8(const std::string& text) {
    return DecodeToWString(BinaryStringView(text.data(), text.size()), Encoding::UTF8);
}

constexpr uint32_t kPtDynamic = 2;
constexpr int64_t kDtNull = 0;
constexpr int64_t kDtRpath = 15;
constexpr int64_t kDtRunpath = 29;
constexpr std::size_t kOriginLength = 7;  // "$ORIGIN"

// Little-endian fields read and written byte by byte: the mapping has no alignment.
template <class T>
T Read(const uint8_t* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// A whole file mapped shared and writable; changes reach the file.
class MappedFile {
public:
    explicit MappedFile(const boost::filesystem::path& file) {
        boost::system::error_code error;
        const FileDescriptor fd(
            OpenRegularFile(file, O_RDWR, OwnersTrustedIn(file.parent_path()), error));
        struct stat info {};
        if (!fd.Valid()) {
            error_ = error.value();
            return;
        }
        if (::fstat(fd.Get(), &info) != 0) {
            error_ = errno;
            return;
        }
        size_ = static_cast<std::size_t>(info.st_size);
        void* data = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd.Get(), 0);
        if (data == MAP_FAILED) {
            error_ = errno;
        } else {
            data_ = static_cast<uint8_t*>(data);
        }
    }
    ~MappedFile() {
        if (data_) ::munmap(data_, size_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    uint8_t* Data() const { return data_; }
    // Why there is no mapping.
    int Error() const { return error_; }
    std::size_t Size() const { return size_; }
    bool Holds(uint64_t offset, uint64_t length) const {
        return offset <= size_ && length <= size_ - offset;
    }
    // Read-only: the file stays as it is.
    struct ReadOnly {};
    MappedFile(const boost::filesystem::path& file, ReadOnly) {
        boost::system::error_code error;
        const FileDescriptor fd(
            OpenRegularFile(file, O_RDONLY, OwnersTrustedIn(file.parent_path()), error));
        struct stat info {};
        if (fd.Valid() && ::fstat(fd.Get(), &info) == 0 && info.st_size > 0) {
            size_ = static_cast<std::size_t>(info.st_size);
            void* data = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd.Get(), 0);
            if (data != MAP_FAILED) data_ = static_cast<uint8_t*>(data);
        }
    }

    // The offset of the first occurrence of `text`, or the size when there is none.
    std::size_t Find(std::string_view text) const {
        const uint8_t* end = data_ + size_;
        const uint8_t* begin = data_;
        return std::search(begin, end, text.begin(), text.end()) - begin;
    }

private:
    uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    int error_ = 0;
};

// Turns the first DT_RUNPATH entry of the first dynamic segment into DT_RPATH, so that the
// run path also applies to the libraries the program loads. The header is trusted to be a
// 64-bit little-endian ELF; offsets that leave the file end the walk.
bool RetagRunpath(const MappedFile& elf) {
    uint8_t* data = elf.Data();
    if (!elf.Holds(0, 64)) return false;
    const uint64_t phoff = Read<uint64_t>(data + 32);
    const uint16_t phentsize = Read<uint16_t>(data + 54);
    const uint16_t phnum = Read<uint16_t>(data + 56);
    if (phnum == 0 || phentsize == 0 || phentsize < 40) return false;
    for (uint16_t i = 0; i < phnum; ++i) {
        const uint64_t header = phoff + uint64_t{i} * phentsize;
        if (!elf.Holds(header, 40)) return false;
        if (Read<uint32_t>(data + header) != kPtDynamic) continue;
        const uint64_t offset = Read<uint64_t>(data + header + 8);
        const int64_t size = Read<int64_t>(data + header + 32);
        if (size <= 0) return false;
        const uint64_t end = offset + static_cast<uint64_t>(size);
        for (uint64_t entry = offset; entry + 16 <= end && elf.Holds(entry, 16); entry += 16) {
            const int64_t tag = Read<int64_t>(data + entry);
            if (tag == kDtNull) return false;
            if (tag == kDtRunpath) {
                std::memcpy(data + entry, &kDtRpath, sizeof kDtRpath);
                return true;
            }
        }
        return false;
    }
    return false;
}

// `head` and `tail` joined at run time: the program's own bytes must not hold a run path
// text anywhere but in its dynamic section, where the searches must find it first.
std::string Joined(std::string_view head, std::string_view tail) {
    std::string text(head);
    for (const char c : tail) {
        const volatile char copy = c;
        text += copy;
    }
    return text;
}

// "$ORIGIN/../lib", assembled at run time.
std::string BuildRunPath() { return Joined("$ORIGIN/../", "l") + Joined("", "ib"); }

// The first place where one of the run path texts lies, or the size when there is none.
std::size_t FindRunPath(const MappedFile& elf, const std::vector<std::string>& knownFolders) {
    std::vector<std::string> texts{BuildRunPath()};
    // "$ORIGIN" cut short by PatchRPath: the rest of the build's text follows its end.
    texts.push_back(Joined(std::string_view("$ORIGIN\0..", 10), "/l") + Joined("", "ib"));
    for (const std::string& folder : knownFolders) texts.push_back(Joined("$ORIGIN/", folder));
    std::size_t first = elf.Size();
    for (const std::string& text : texts) {
        if (text.size() != kRunPathCapacity) continue;
        first = std::min(first, elf.Find(text));
    }
    return first;
}

}  // namespace

bool SetRunPath(const boost::filesystem::path& file, const std::string& runPath,
                const std::vector<std::string>& knownFolders) {
    const auto fail = [&file](int error) {
        ZK_LOG_ERROR(L"Unable to patch installer %1%, error: %2% %3%", PathToWide(file), error,
                     Utf8(std::strerror(error)));
        return false;
    };
    if (runPath.size() > kRunPathCapacity) return fail(ENAMETOOLONG);
    MappedFile elf(file);
    if (!elf.Data()) return fail(elf.Error());
    const std::size_t at = FindRunPath(elf, knownFolders);
    if (at == elf.Size()) {
        ZK_LOG_ERROR(L"rpath string not found in %1%, seems to be a wrong binary file!",
                     PathToWide(file));
        return fail(ENOMSG);
    }
    // The whole place is written, so that no rest of an earlier text follows the new one.
    uint8_t* place = elf.Data() + at;
    std::memset(place, 0, kRunPathCapacity);
    std::memcpy(place, runPath.data(), runPath.size());
    RetagRunpath(elf);
    ZK_LOG_DEBUG(L"%1% run path set to %2%", PathToWide(file), Utf8(runPath));
    return true;
}

std::optional<std::string> RunPathFolder(const boost::filesystem::path& file,
                                         const std::vector<std::string>& knownFolders) {
    const MappedFile elf(file, MappedFile::ReadOnly{});
    if (!elf.Data()) return std::nullopt;
    const std::size_t at = FindRunPath(elf, knownFolders);
    if (at == elf.Size()) return std::nullopt;
    const std::string_view found(reinterpret_cast<const char*>(elf.Data() + at), kRunPathCapacity);
    for (const std::string& folder : knownFolders) {
        if (found == Joined("$ORIGIN/", folder)) return folder;
    }
    return std::nullopt;
}

bool PatchRPath(const boost::filesystem::path& file) {
    const auto fail = [&file](int error) {
        ZK_LOG_ERROR(L"Unable to patch installer %1%, error: %2% %3%", PathToWide(file), error,
                     Utf8(std::strerror(error)));
        return false;
    };
    MappedFile elf(file);
    if (!elf.Data()) return fail(elf.Error());

    // Built at run time so that the program's own bytes hold the text only as its run
    // path, where the search must find it; the volatile writes keep the compiler from
    // folding the result into a constant.
    char search[32] = "$ORIGIN/../kek";
    volatile char* tail = search + 11;
    tail[0] = 'l';
    tail[1] = 'i';
    tail[2] = 'b';
    const std::string_view runPath(search, std::strlen(search));
    const std::size_t at = elf.Find(runPath);
    if (at != elf.Size()) {
        elf.Data()[at + kOriginLength] = 0;
        if (RetagRunpath(elf)) ZK_LOG_DEBUG(L"%1% patched successfully!", PathToWide(file));
        return true;
    }
    if (elf.Find(runPath.substr(0, kOriginLength)) != elf.Size()) {
        ZK_LOG_INFO(L"%1% seems to be already patched", PathToWide(file));
        return true;
    }
    ZK_LOG_ERROR(L"rpath string not found in %1%, seems to be a wrong binary file!",
                 PathToWide(file));
    return fail(ENOMSG);
}

}  // namespace ovra::zenkard::impl
