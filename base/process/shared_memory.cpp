#include "base/process/shared_memory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>
#include <cerrno>
#include <cstring>

#include "base/files/directory_walk.h"
#include "base/files/no_follow_open.h"
#include "base/files/path_helpers.h"
#include "base/process/ipc_namespace.h"
#include "base/process/named_mutex.h"
#include "base/text/encoding.h"
#include "base/text/error_log.h"
#include "base/text/exception.h"

namespace ovra {

namespace bi = boost::interprocess;

namespace detail {
namespace {

// What comes before the object name in the system's name: the IPC namespace and '_', if
// the process has one.
std::string SystemNamePrefix() {
    const std::string space = IpcNamespace();
    return space.empty() ? space : space + "_";
}

}  // namespace

std::wstring MakeSharedMemoryName(const std::wstring& key) {
    std::wstring name = L"ovra_shm_";
    for (const wchar_t c : key) {
        switch (c) {
            case L'.':
                name += L"_dot_";
                break;
            case L'/':
                name += L'_';
                break;
            case L'\\':
                name += L"__";
                break;
            default:
                name += c;
        }
    }
    return name;
}

std::string SharedMemorySystemName(const std::wstring& key) {
    const std::wstring object = MakeSharedMemoryName(key);
    return SystemNamePrefix() +
           EncodeString<Encoding::FileSystem>(object.data(), object.size(), ExceptionThrowPolicy());
}

}  // namespace detail

namespace details {

// One open segment: the object's descriptor carries the holder mark (a shared flock) from
// opening or creation until it is closed.
class UnixSharedMemory {
public:
    struct ProbeTag {};

    UnixSharedMemory(bi::create_only_t, const std::wstring& key, bi::mode_t mode,
                     unsigned long size)
        : objectName_(detail::MakeSharedMemoryName(key)) {
        {
            NamedMutex lock(LockName(), detail::LibraryLockTimeout());
            const std::string narrow = NarrowName();
            if (OpenSHM(narrow, bi::read_only)) {
                Close();  // not ours to keep: this constructor fails
                throw Exception(-1,
                                L"Не удалось создать сегмент разделяемой памяти памяти с "
                                L"именем \"" +
                                    key + L"\", так как он уже существует");
            }
            CreateSHM(narrow, mode, size);
        }
        Map(mode);
    }

    UnixSharedMemory(bi::open_only_t, const std::wstring& key, bi::mode_t mode)
        : objectName_(detail::MakeSharedMemoryName(key)) {
        {
            NamedMutex lock(LockName(), detail::LibraryLockTimeout());
            if (!OpenSHM(NarrowName(), mode)) {
                throw Exception(-1, L"Сегмент разделяемой памяти памяти с именем \"" + key +
                                        L"\" не существует");
            }
        }
        Map(mode);
    }

    UnixSharedMemory(bi::open_or_create_t, const std::wstring& key, bi::mode_t mode,
                     unsigned long size)
        : objectName_(detail::MakeSharedMemoryName(key)) {
        {
            NamedMutex lock(LockName(), detail::LibraryLockTimeout());
            const std::string narrow = NarrowName();
            if (!OpenSHM(narrow, mode)) CreateSHM(narrow, mode, size);
        }
        Map(mode);
    }

    // For the garbage collector: the object's name as found in "/dev/shm", which starts
    // with `prefix`. Removes the object when nobody holds it; maps nothing.
    UnixSharedMemory(ProbeTag, const std::string& fileName, std::size_t prefix)
        : objectName_(DecodeString<Encoding::FileSystem>(
              fileName.data() + prefix, fileName.size() - prefix, ExceptionThrowPolicy())) {
        // One attempt: a segment whose lock is busy is in use, and a held lock must not stall
        // the collection.
        NamedMutex lock(LockName(), 0);
        OpenSHM(fileName, bi::read_only);
    }

    UnixSharedMemory(const UnixSharedMemory&) = delete;
    UnixSharedMemory& operator=(const UnixSharedMemory&) = delete;

    ~UnixSharedMemory() {
        if (Descriptor() >= 0) {
            try {
                NamedMutex lock(LockName(), detail::LibraryLockTimeout());
                // Exclusive only when no other descriptor carries the holder mark.
                if (::flock(Descriptor(), LOCK_EX | LOCK_NB) == 0) {
                    bi::shared_memory_object::remove(object_.get_name());
                }
            } catch (...) {
                // Left in place: the next open, create or collection finds it without holders.
            }
        }
        region_ = bi::mapped_region();
        Close();
    }

    void* Address() const { return region_.get_address(); }
    std::size_t MappedSize() const { return region_.get_size(); }
    int Descriptor() const { return object_.get_mapping_handle().handle; }

private:
    std::wstring LockName() const { return L"__OVRA_SHARED_MEMORY_MUTEX__" + objectName_; }

    std::string NarrowName() const {
        return detail::SystemNamePrefix() +
               EncodeString<Encoding::FileSystem>(objectName_.data(), objectName_.size(),
                                                  ExceptionThrowPolicy());
    }

    [[noreturn]] void RefuseObject(const wchar_t* why) const {
        ovra::detail::ThrowInternalErrorFormat(
            L"Ошибка при открытии сегмента межпроцессной памяти с именем \"%1%\". %2%", objectName_,
            why);
    }

    void Close() {
        bi::shared_memory_object closed;
        object_.swap(closed);
    }

    void Map(bi::mode_t mode) {
        try {
            region_ = bi::mapped_region(object_, mode);
        } catch (...) {
            // Nothing stays open; the segment itself stays for its other holders.
            Close();
            throw;
        }
    }

    // True when a live segment is open and carries this holder's mark; false when there is
    // none (a stale one is removed on the way).
    bool OpenSHM(const std::string& narrow, bi::mode_t mode) {
        // What stands at the name is looked at before it is opened for use: anyone may put a
        // file in "/dev/shm", and a FIFO there would hold a blocking open, and with it the
        // segment's lock, for good. One of another user could feed this process its data or
        // take what it writes.
        struct stat checked;
        {
            const filesystem::UniqueFd probe(
                ::shm_open(("/" + narrow).c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW, 0));
            if (!probe) {
                if (errno == ENOENT) return false;
                throw bi::interprocess_exception(bi::error_info(errno));
            }
            if (::fstat(probe.Get(), &checked) != 0) {
                throw bi::interprocess_exception(bi::error_info(errno));
            }
        }
        if (!S_ISREG(checked.st_mode)) RefuseObject(L"Сегмент не является обычным файлом.");
        if (checked.st_uid != ::geteuid()) {
            RefuseObject(L"Сегмент принадлежит другому пользователю.");
        }
        try {
            bi::shared_memory_object opened(bi::open_only, narrow.c_str(), mode);
            object_.swap(opened);
        } catch (const bi::interprocess_exception& e) {
            if (e.get_error_code() == bi::not_found_error) return false;
            throw;
        }
        // Only the object looked at: in the sticky "/dev/shm" nobody else removes or renames
        // this user's file, yet a sure check costs one call.
        struct stat st;
        if (::fstat(Descriptor(), &st) != 0 || st.st_dev != checked.st_dev ||
            st.st_ino != checked.st_ino) {
            Close();
            RefuseObject(L"Сегмент был заменён во время открытия.");
        }
        if (::flock(Descriptor(), LOCK_EX | LOCK_NB) == 0) {
            Close();  // nobody holds it: stale
            bi::shared_memory_object::remove(narrow.c_str());
            return false;
        }
        if (errno != EWOULDBLOCK) {
            const std::wstring error = GetSysErrorMsg();
            Close();
            ovra::detail::ThrowInternalErrorFormat(
                L"Ошибка при открытии сегмента межпроцессной памяти с именем \"%1%\". Не "
                L"удалось создать блокировку на файл: %2%",
                objectName_, error);
        }
        if (::flock(Descriptor(), LOCK_SH | LOCK_NB) != 0) {
            const std::wstring error = GetSysErrorMsg();
            Close();
            ovra::detail::ThrowInternalErrorFormat(
                L"Ошибка при открытии сегмента межпроцессной памяти с именем \"%1%\". Не "
                L"удалось создать разделяемую блокировку на файл: %2%",
                objectName_, error);
        }
        return true;
    }

    void CreateSHM(const std::string& narrow, bi::mode_t mode, unsigned long size) {
        // Owner only: no user of these segments shares them with other users. The
        // permissions are applied with fchmod, so the process umask is left alone.
        bi::permissions owner;
        owner.set_permissions(0600);
        bi::shared_memory_object created(bi::create_only, narrow.c_str(), mode, owner);
        object_.swap(created);
        if (::flock(Descriptor(), LOCK_SH | LOCK_NB) != 0) {
            const std::wstring error = GetSysErrorMsg();
            Close();
            ovra::detail::ThrowInternalErrorFormat(
                L"Ошибка при создании сегмента межпроцессной памяти с именем \"%1%\". \". Не "
                L"удалось создать разделяемую блокировку на файл: %2%",
                objectName_, error);
        }
        try {
            object_.truncate(static_cast<bi::offset_t>(size));
        } catch (...) {
            Close();
            throw;
        }
    }

    bi::shared_memory_object object_;
    bi::mapped_region region_;
    std::wstring objectName_;
};

}  // namespace details

SharedMemory::SharedMemory(SharedMemoryMode mode, const std::wstring& name,
                           SharedMemoryAccess access, unsigned long size)
    : name_(name) {
    const bi::mode_t bmode =
        access == SharedMemoryAccess::ReadOnly ? bi::read_only : bi::read_write;
    switch (mode) {
        case SharedMemoryMode::Create:
            segment_ =
                std::make_unique<details::UnixSharedMemory>(bi::create_only, name, bmode, size);
            std::memset(segment_->Address(), 0, size);
            break;
        case SharedMemoryMode::Open:
            segment_ = std::make_unique<details::UnixSharedMemory>(bi::open_only, name, bmode);
            break;
        case SharedMemoryMode::OpenOrCreate:
            segment_ =
                std::make_unique<details::UnixSharedMemory>(bi::open_or_create, name, bmode, size);
            break;
        default:
            detail::ThrowInternalError(L"Неизвестный режим работы общей памяти");
    }
}

SharedMemory::SharedMemory(SharedMemory&& other) noexcept : segment_(std::move(other.segment_)) {
    name_.swap(other.name_);
}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
    name_.swap(other.name_);
    segment_.swap(other.segment_);
    return *this;
}

SharedMemory::~SharedMemory() = default;

void* SharedMemory::Ptr() { return segment_->Address(); }
const void* SharedMemory::Ptr() const { return segment_->Address(); }

unsigned long SharedMemory::MappedSize() const {
    return static_cast<unsigned long>(segment_->MappedSize());
}

unsigned long SharedMemory::Size() const {
    struct stat st;
    if (::fstat(segment_->Descriptor(), &st) != 0) return 0;
    return static_cast<unsigned long>(st.st_size);
}

void CollectSHMGarbage() {
    try {
        // The namespace is letters and digits only: nothing in it needs escaping.
        const std::string prefix = detail::SystemNamePrefix();
        const std::wstring pattern =
            L"/dev/shm/" + std::wstring(prefix.begin(), prefix.end()) + L"ovra_shm_.*";
        filesystem::detail::IterateFilesImpl(
            "/dev/shm", pattern, filesystem::Path, boost::filesystem::regular_file, false, false,
            [&prefix](const boost::filesystem::path& path) {
                try {
                    details::UnixSharedMemory probe(details::UnixSharedMemory::ProbeTag(),
                                                    path.filename().native(), prefix.size());
                } catch (...) {
                    // One segment's trouble does not stop the others' collection.
                }
                return true;
            });
    } catch (...) {
        // The walk itself failed: nothing more to collect now.
    }
}

}  // namespace ovra
