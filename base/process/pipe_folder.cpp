#include "base/process/pipe_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "base/process/named_mutex.h"
#include "base/text/encoding.h"
#include "base/text/murmur_hash.h"
#include "base/text/scope_guard.h"

namespace ovra::pipe::detail {

namespace {

constexpr char kFolder[] = "/tmp/.ovra_pipe";
// The mode is set with fchmod rather than by clearing the process umask, which would also
// widen files that other threads create meanwhile.
constexpr mode_t kPipeFolderMode = 01777;

}  // namespace

const wchar_t kPipeFolderText[] = L"/tmp/.ovra_pipe/";

filesystem::UniqueFd OpenPipeFolder() {
    const bool made = ::mkdir(kFolder, kPipeFolderMode) == 0;
    filesystem::UniqueFd folder(::open(kFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (made && folder) {
        struct stat st;
        if (::fstat(folder.Get(), &st) == 0 && st.st_uid == ::geteuid() &&
            (st.st_mode & 07777) != kPipeFolderMode) {
            ::fchmod(folder.Get(), kPipeFolderMode);
        }
    }
    return folder;
}

bool IsPlainPipeName(const std::wstring& name) {
    return !name.empty() && name != L"." && name != L".." &&
           name.find_first_of(std::wstring(L"/\0", 2)) == std::wstring::npos;
}

std::wstring PipeMarkName(const std::wstring& name) {
    // Hashed: any pipe name gives a lock name of one short shape.
    return L"pipe-" + Hash(name);
}

namespace {

// A FIFO of this user at the name in the folder, and its identity.
bool IsOwnFifoAt(int folder, const char* name, struct stat& st) {
    return ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISFIFO(st.st_mode) &&
           st.st_uid == ::geteuid();
}

void SweepFifo(int folder, const char* file) {
    struct stat before;
    if (!IsOwnFifoAt(folder, file, before)) return;
    const std::wstring name = DecodeString<Encoding::FileSystem>(
        file, std::char_traits<char>::length(file), ExceptionThrowPolicy());
    std::optional<NamedMutex> mark = NamedMutex::TryLockExisting(PipeMarkName(name));
    if (!mark) return;  // its server lives, or it has no mark to judge by
    mark->RemoveOnRelease();
    struct stat now;
    if (IsOwnFifoAt(folder, file, now) && now.st_ino == before.st_ino) {
        ::unlinkat(folder, file, 0);
    }
}

}  // namespace

void CollectPipeGarbage() noexcept {
    try {
        // Only a real folder of this user or of root: its entries are what they seem.
        const int folder = ::open(kFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (folder < 0) return;
        DIR* listing = ::fdopendir(folder);
        if (!listing) {
            ::close(folder);
            return;
        }
        auto closeListing = CreateScopeExitAction([listing] { ::closedir(listing); });
        struct stat st;
        if (::fstat(folder, &st) != 0 || (st.st_uid != ::geteuid() && st.st_uid != 0)) return;
        while (const dirent* entry = ::readdir(listing)) {
            if (entry->d_type != DT_FIFO && entry->d_type != DT_UNKNOWN) continue;
            try {
                SweepFifo(folder, entry->d_name);
            } catch (...) {
                // A name that does not decode is no pipe of this library.
            }
        }
    } catch (...) {
        // The sweep is a courtesy: an error ends it where it is.
    }
}

}  // namespace ovra::pipe::detail
