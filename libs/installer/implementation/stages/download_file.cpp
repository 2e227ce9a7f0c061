/*
 * Passes stream output straight to a descriptor and holds on to the errno of a failure. Single
 * characters go through overflow, which hands them to xsputn; once an error is stored, xsputn
 * takes no more bytes, so a later write cannot replace it. Close has to be called to learn the
 * final result, as the destructor closes without reporting.
 */
#include "libs/installer/implementation/stages/download_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/files/write_all.h"

namespace ovra::zenkard {

DownloadFile::DownloadFile(const boost::filesystem::path& path) : std::iostream(nullptr) {
    // The base is built before sink_, hence the null buffer at first; rdbuf also clears the badbit
    // which that null buffer set.
    rdbuf(&sink_);
    sink_.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (sink_.fd < 0) {
        sink_.error = errno;
        setstate(std::ios_base::failbit);
    }
}

DownloadFile::~DownloadFile() {
    if (sink_.fd >= 0) ::close(sink_.fd);
}

bool DownloadFile::Close() {
    if (sink_.fd < 0) return false;
    const int fd = sink_.fd;
    // Cleared before the close, so that the destructor does not close the same number again.
    sink_.fd = -1;
    // The descriptor is gone after close(2) whatever it returns: it is never retried.
    if (::close(fd) != 0 && sink_.error == 0) sink_.error = errno;
    if (sink_.error != 0) setstate(std::ios_base::badbit);
    return sink_.error == 0;
}

DownloadFile::Sink::int_type DownloadFile::Sink::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

std::streamsize DownloadFile::Sink::xsputn(const char* data, std::streamsize size) {
    if (fd < 0 || error != 0 || size <= 0) return 0;
    if (ovra::filesystem::WriteAll(fd, data, static_cast<std::size_t>(size))) return size;
    error = errno;
    return 0;
}

}  // namespace ovra::zenkard
