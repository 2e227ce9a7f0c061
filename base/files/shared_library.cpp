/*
 * Wraps the dynamic loader's handle in an Impl shared by all copies of a SharedLibrary. The
 * constructor opens the library and publishes the Impl only on success, so the other methods can
 * rely on a non-null handle; symbol lookup and location both go through the loader's link map for
 * that handle.
 */
#include "base/files/shared_library.h"

#include <dlfcn.h>
#include <link.h>

#include <boost/filesystem/operations.hpp>

#include "base/text/encoding.h"
#include "base/text/error_log.h"
#include "base/text/exception.h"

namespace ovra {

struct SharedLibrary::Impl {
    Impl(const std::wstring& libraryName, Mode libraryMode)
        : name(libraryName), mode(libraryMode) {}
    ~Impl() {
        // The handle is null when dlopen failed and the constructor threw. Skipping dlclose after
        // Detach leaves the loader's reference count raised, which keeps the library loaded.
        if (handle && !detached) ::dlclose(handle);
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    std::wstring name;
    void* handle = nullptr;
    Mode mode;
    bool detached = false;
};

namespace {

std::string Utf8(const StringView& text) {
    return EncodeString<Encoding::UTF8>(text.data(), text.size(), ExceptionThrowPolicy());
}

link_map* LinkMap(void* handle) {
    link_map* map = nullptr;
    if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0) return nullptr;
    return map;
}

}  // namespace

SharedLibrary::SharedLibrary(const std::wstring& name, Mode mode) {
    auto impl = std::make_shared<Impl>(name, mode);
    const std::string encoded = Utf8(StringView(name));
    // RTLD_NOLOAD makes dlopen return a handle only if the library is already resident. Such a
    // handle also raises the reference count, so it is closed like a loaded one.
    const int flags = mode == Load ? RTLD_NOW : RTLD_NOW | RTLD_NOLOAD;
    impl->handle = ::dlopen(encoded.c_str(), flags);
    if (!impl->handle) {
        std::wstring message = L"Не удалось загрузить разделяемую библиотеку \"" + name + L"\"";
        // dlerror clears its message when read, so it is called once and the pointer kept; null
        // means the loader has nothing to add.
        if (const char* error = ::dlerror()) {
            message += L", сообщение системы: ";
            message += DecodeExceptionMessage(BinaryStringView(error));
        }
        throw Exception(message);
    }
    impl_ = std::move(impl);
}

SharedLibrary::~SharedLibrary() = default;

std::wstring SharedLibrary::Name() const { return impl_->name; }

boost::filesystem::path SharedLibrary::Location() const {
    const link_map* map = LinkMap(impl_->handle);
    if (!map) SysError(L"Не удалось получить полный путь к библиотеке.");
    return boost::filesystem::system_complete(boost::filesystem::path(map->l_name));
}

void* SharedLibrary::Find(const std::wstring& symbol) const { return Find(StringView(symbol)); }

void* SharedLibrary::Find(const StringView& symbol) const {
    const std::string encoded = Utf8(symbol);
    void* address = ::dlsym(impl_->handle, encoded.c_str());
    if (!address) return nullptr;
    // dladdr tells which loaded object contains the address. If a dependency defines the symbol,
    // dli_fbase is that dependency's base and differs from this library's l_addr.
    Dl_info info{};
    if (::dladdr(address, &info) == 0) return nullptr;
    const link_map* map = LinkMap(impl_->handle);
    if (!map) return nullptr;
    // dlsym also searches the library's dependencies; only the library's own symbols count.
    if (reinterpret_cast<ElfW(Addr)>(info.dli_fbase) != map->l_addr) return nullptr;
    return address;
}

void SharedLibrary::Detach() {
    // The flag lives in the shared Impl, so detaching through one copy holds for all of them.
    if (impl_->mode == Load) impl_->detached = true;
}

bool SharedLibrary::IsLoadedInProcess(const std::wstring& name) {
    const std::string encoded = Utf8(StringView(name));
    // A successful probe takes a reference of its own, which must be given back or the library
    // could no longer be unloaded by its owners.
    void* handle = ::dlopen(encoded.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!handle) return false;
    ::dlclose(handle);
    return true;
}

void SharedLibrary::SetSearchDirectory(const boost::filesystem::path&) {}

}  // namespace ovra
