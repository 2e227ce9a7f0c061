// ovra::SharedMemory: a named block of memory that several processes map at once, a POSIX
// shared-memory object "ovra_shm_" + escaped key (a file in "/dev/shm"), mapped whole.
// A segment lives while some process holds it open: the last holder to close it removes it,
// and one found without holders is stale and removed before use. Creation, opening and
// removal of one segment are serialised between processes by a named mutex, waited for at
// most detail::LibraryLockTimeout() (named_mutex.h).
//
//   ovra::SharedMemory shm(ovra::SharedMemoryMode::OpenOrCreate, L"cache.index",
//                          ovra::SharedMemoryAccess::ReadWrite, 4096);
//   struct Header { uint32_t version; uint32_t count; };   // the layout both sides agree on
//   auto* header = static_cast<Header*>(shm.Ptr());   // bring your own synchronisation
//
// Segments are made readable and writable by their owner only, and a segment of another
// owner found under a key is refused. A process with an IPC namespace
// (base/process/ipc_namespace.h) puts the namespace and '_' before the object's name.
#pragma once

#include <memory>
#include <string>

#include "base/process/program_exit_step.h"

namespace ovra {

enum class SharedMemoryMode : int {
    Create = 0,        // a new segment, zero-filled; fails when a live one exists
    Open = 1,          // a live segment; fails when there is none
    OpenOrCreate = 2,  // a live segment, else a new one
};

enum class SharedMemoryAccess : int {
    ReadOnly = 0,
    ReadWrite = 1,  // so is any value but 0
};

namespace details {
class UnixSharedMemory;
}

class SharedMemory {
public:
    // Opens or creates the segment of the key and maps it whole. `size` (bytes) is the size
    // of a segment that is made; an existing one keeps its own. Throws ovra::Exception code
    // -1 (not logged) for Create over a live segment ("... так как он уже существует") and
    // Open of a missing one ("... не существует") and when the segment's named mutex is not
    // had within detail::LibraryLockTimeout() ("Не удалось создать мьютекс ..."); an internal
    // error (logged) for a mode outside the enumeration, a failed holder mark or a segment of
    // another user; boost::interprocess::
    // interprocess_exception for failures of the system calls behind it. A failure leaves
    // nothing open and no lock held.
    SharedMemory(SharedMemoryMode mode, const std::wstring& name, SharedMemoryAccess access,
                 unsigned long size);
    // Takes the segment; the names are swapped.
    SharedMemory(SharedMemory&& other) noexcept;
    SharedMemory& operator=(SharedMemory&& other) noexcept;
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;
    // Closes the segment, removing it when this was its last holder; never throws.
    ~SharedMemory();

    // The first byte of the mapping; not on a moved-from object.
    void* Ptr();
    const void* Ptr() const;
    // The segment's current size in bytes; 0 when it cannot be read. Not on a moved-from
    // object.
    unsigned long Size() const;
    // The bytes mapped at Ptr(): the size the segment had when it was opened. Another holder
    // may resize the segment later; only these bytes may be touched. Not on a moved-from
    // object.
    unsigned long MappedSize() const;
    // The key as given.
    const std::wstring& Name() const { return name_; }

private:
    std::wstring name_;
    std::unique_ptr<details::UnixSharedMemory> segment_;
};

// Removes the segments in "/dev/shm" that nobody holds (those of this process's IPC
// namespace). Runs once when the library is loaded; reports nothing.
void CollectSHMGarbage();

namespace detail {

// "ovra_shm_" + the key with '.' as "_dot_", '/' as "_" and '\' as "__".
std::wstring MakeSharedMemoryName(const std::wstring& key);
// The name handed to the system (its file in "/dev/shm"): the IPC namespace and '_', if
// any, then the object name in the file-system encoding. Throws ovra::EncodeException when
// the key does not encode.
std::string SharedMemorySystemName(const std::wstring& key);

}  // namespace detail
}  // namespace ovra
