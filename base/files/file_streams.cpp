/*
 * Opens standard streams through one shared template and flushes files with plain system calls.
 * The public openers differ only in the mode they hand to Open, which encodes the name, opens the
 * buffer and sets the stream's state.
 */
#include "base/files/file_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/files/path_helpers.h"
#include "base/text/encoding.h"

namespace ovra::filesystem {

namespace fs = boost::filesystem;

namespace {

std::string SystemName(const fs::path& path) {
    const std::wstring text = PathStr(Translate2UNC(path));
    return EncodeString<Encoding::FileSystem>(text.data(), text.size(), ExceptionThrowPolicy());
}

template <class Stream>
void Open(Stream& stream, const fs::path& path, std::ios_base::openmode mode) {
    // The buffer is opened directly, so the state changes only once the result is known. A buffer
    // that is already open refuses, and the stream gets its fail bit.
    if (stream.rdbuf()->open(SystemName(path), mode)) {
        stream.clear();
    } else {
        stream.setstate(std::ios_base::failbit);
    }
}

}  // namespace

void OpenFile(std::fstream& stream, const fs::path& path, std::ios_base::openmode mode) {
    Open(stream, path, mode);
}

void OpenBinaryFile(std::ofstream& stream, const fs::path& path) {
    Open(stream, path, std::ios_base::out | std::ios_base::binary);
}

void OpenBinaryFile(std::ifstream& stream, const fs::path& path) {
    Open(stream, path, std::ios_base::in | std::ios_base::binary);
}

void OpenBinaryFileForAppend(std::ofstream& stream, const fs::path& path) {
    Open(stream, path, std::ios_base::out | std::ios_base::binary | std::ios_base::app);
}

bool FlushFile(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_SYNC | O_CLOEXEC);
    if (fd < 0) return false;
    int result;
    // Only an interruption repeats the call; another error, such as EIO, ends the loop and gives
    // false.
    do {
        result = ::fsync(fd);
    } while (result != 0 && errno == EINTR);
    ::close(fd);
    return result == 0;
}

}  // namespace ovra::filesystem
