/*
 * Copies a regular file block by block from one descriptor to another, checking the file type on
 * the open descriptor and not on the name. The public functions differ in who opens the source and
 * which mode the copy gets; all end in CopyBytesWithMode, which gets its target from OpenTarget,
 * loops over read and write, then sets the mode and closes. When the copying fails, the target is
 * removed only if this call created it.
 */
#include "libs/installer/implementation/stages/file_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "base/files/write_all.h"
#include "libs/installer/implementation/stages/regular_file_open.h"

namespace ovra::zenkard {

namespace {

// Returns false so that a caller can set the error and leave in one statement.
bool Fail(boost::system::error_code& error, int code) {
    error.assign(code, boost::system::system_category());
    return false;
}

// `to` opened for writing: made anew (`created`), or with `replace` an existing regular file
// emptied; nothing else that stands there (a link, a FIFO) is followed or waited on.
int OpenTarget(const boost::filesystem::path& to, bool replace, mode_t mode, bool& created,
               boost::system::error_code& error) {
    // O_NOFOLLOW makes the open fail on a link in the last element; O_NONBLOCK makes it fail on a
    // FIFO without a reader, where it would otherwise wait.
    constexpr int kWrite = O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    // O_EXCL makes the test for an existing name and the creation one step, so `created` is true
    // only for a file made here.
    FileDescriptor target(::open(to.c_str(), kWrite | O_CREAT | O_EXCL, mode));
    created = target.Valid();
    if (!created && errno == EEXIST && replace) target = FileDescriptor(::open(to.c_str(), kWrite));
    struct stat info {};
    int code = 0;
    if (!target.Valid() || ::fstat(target.Get(), &info) != 0) {
        code = errno;
    } else if (!S_ISREG(info.st_mode)) {
        // A FIFO that has a reader does open, so the type is checked here, before ftruncate
        // empties anything.
        code = EINVAL;
    } else if (!created && ::ftruncate(target.Get(), 0) != 0) {
        code = errno;
    }
    if (code == 0) return target.Release();
    Fail(error, code);
    return -1;
}

// Without `givenMode` the copy takes the source's bits.
bool CopyBytesWithMode(int sourceFd, const boost::filesystem::path& to, bool replace,
                       std::optional<mode_t> givenMode, boost::system::error_code& error,
                       const std::stop_token& stop = {}) {
    const auto fail = [&error](int code) { return Fail(error, code); };
    struct stat info {};
    if (::fstat(sourceFd, &info) != 0) return fail(errno);
    if (!S_ISREG(info.st_mode)) return fail(EINVAL);
    // The mask drops the file type and keeps the rest: 0100750 becomes 0750.
    const mode_t mode = givenMode.value_or(info.st_mode) & 07777;
    // Whether a new file was made here, which a failure then removes.
    bool created = false;
    FileDescriptor target(OpenTarget(to, replace, mode, created, error));
    if (!target.Valid()) return false;
    std::vector<char> buffer(1 << 16);
    for (;;) {
        if (stop.stop_requested()) {
            if (created) ::unlink(to.c_str());
            return fail(ECANCELED);
        }
        const ssize_t got = ::read(sourceFd, buffer.data(), buffer.size());
        if (got == 0) break;
        // An interrupted read is no failure: the loop turns, looks at `stop` again and reads once
        // more.
        if ((got < 0 && errno != EINTR) ||
            (got > 0 &&
             !filesystem::WriteAll(target.Get(), buffer.data(), static_cast<std::size_t>(got)))) {
            // Saved first, because unlink may change errno.
            const int code = errno;
            if (created) ::unlink(to.c_str());
            return fail(code);
        }
    }
    // A replaced file keeps its inode: its old mode goes with the new content.
    int code = ::fchmod(target.Get(), mode) == 0 ? 0 : errno;
    // Release gives up ownership, so the descriptor is not closed twice. An error from close
    // counts only when fchmod succeeded: the first error is the one reported.
    if (::close(target.Release()) != 0 && code == 0) code = errno;
    if (code != 0) {
        if (created) ::unlink(to.c_str());
        return fail(code);
    }
    error.clear();
    return true;
}

}  // namespace

bool CopyFileBytes(const boost::filesystem::path& from, const boost::filesystem::path& to,
                   bool replace, boost::system::error_code& error) {
    FileDescriptor source(
        OpenRegularFile(from, O_RDONLY, OwnersTrustedIn(from.parent_path()), error));
    return source.Valid() && CopyBytesWithMode(source.Get(), to, replace, std::nullopt, error);
}

bool CopyFileBytes(const boost::filesystem::path& from, const boost::filesystem::path& to,
                   bool replace, mode_t mode, boost::system::error_code& error) {
    FileDescriptor source(
        OpenRegularFile(from, O_RDONLY, OwnersTrustedIn(from.parent_path()), error));
    return source.Valid() && CopyBytesWithMode(source.Get(), to, replace, mode, error);
}

bool CopyOpenFileBytes(int from, const boost::filesystem::path& to, bool replace, mode_t mode,
                       boost::system::error_code& error, const std::stop_token& stop) {
    return CopyBytesWithMode(from, to, replace, mode, error, stop);
}

}  // namespace ovra::zenkard
