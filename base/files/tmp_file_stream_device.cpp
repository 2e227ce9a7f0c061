#include "base/files/tmp_file_stream_device.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <boost/iostreams/device/file_descriptor.hpp>
#include <cerrno>
#include <string>

#include "base/files/path_helpers.h"
#include "base/files/special_folders.h"
#include "base/text/error_log.h"
#include "base/values/uuid.h"

namespace ovra {

namespace fs = boost::filesystem;

namespace {

// The largest piece one write(2) call transfers on Linux.
constexpr std::streamsize kMaxWritePiece = 0x7ffff000;

bool TmpFileUnsupported(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// Opens a file that only this process can reach: an unnamed O_TMPFILE inode that cannot be
// linked into a folder, or, where the file system lacks that, a new name created
// exclusively with mode 0600 and unlinked at once. Returns -1 with errno set on failure.
int OpenAnonymousFile(const fs::path& folder, const fs::path& name) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0 || !TmpFileUnsupported(errno)) return fd;
    const int named = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (named >= 0) (void)::unlink(name.c_str());
    return named;
}

}  // namespace

class TmpFileStreamDevice::Impl {
public:
    Impl() {
        const fs::path folder =
            filesystem::detail::PathFromText(StringView(filesystem::TemporaryPath()));
        char digits[32];
        const BinaryStringView id = UUIDToStringWithoutHyphen(GenerateUUIDRandomDevice(), digits);
        const fs::path name = folder / std::string(id.data(), id.size());
        const int fd = OpenAnonymousFile(folder, name);
        if (fd < 0) {
            const std::wstring reason = GetSysErrorMsg();
            ovra::detail::ThrowError<Exception>(L"Не удалось создать временный файл \"%1%\". %2%",
                                                filesystem::PathStr(name), reason);
        }
        file.open(fd, boost::iostreams::close_handle);
    }

    boost::iostreams::file_descriptor file;
};

TmpFileStreamDevice::TmpFileStreamDevice() : impl_(std::make_shared<Impl>()) {}

std::streamsize TmpFileStreamDevice::read(char* buffer, std::streamsize n) {
    return impl_->file.read(buffer, n);
}

std::streamsize TmpFileStreamDevice::write(const char* data, std::streamsize n) {
    std::streamsize total = 0;
    while (total < n) {
        const std::streamsize piece = std::min(n - total, kMaxWritePiece);
        const std::streamsize written = impl_->file.write(data + total, piece);
        total += written;
        if (written < piece) break;
    }
    return total;
}

std::streampos TmpFileStreamDevice::seek(boost::iostreams::stream_offset offset,
                                         std::ios_base::seekdir way) {
    return impl_->file.seek(offset, way);
}

bool TmpFileStreamDevice::is_open() const { return impl_->file.is_open(); }

fs::path TmpFileStreamDevice::get_file_path() const {
    return fs::path("/proc") / std::to_string(::getpid()) / "fd" /
           std::to_string(impl_->file.handle());
}

}  // namespace ovra
