// ovra::SharedLibrary: a handle on a shared object of the process. It loads the library or
// attaches to one already loaded, finds the library's own exported symbols and tells where
// its file lies. Copies share one handle; the library is closed when the last copy goes.
//
//   ovra::SharedLibrary self(L"libovra-roz300.so.22.7200", ovra::SharedLibrary::AttachLoaded);
//   boost::filesystem::path file = self.Location();
//   auto* f = reinterpret_cast<int (*)()>(self.Find(L"SomeExport"));   // null when absent
//
// Names are encoded in UTF-8 before they reach the loader (ovra::EncodeException for a
// name that cannot be). A name without '/' is searched for as the loader searches; a name
// with '/' is a path. The handle has no lock: Detach and the destruction of the last copy
// must not race.
#pragma once

#include <boost/filesystem/path.hpp>
#include <cstdint>
#include <memory>
#include <string>

#include "base/text/string_view.h"

namespace ovra {

class SharedLibrary {
public:
    enum Mode : int32_t {
        // Load the library (resolving every symbol at once) when it is not loaded yet.
        Load = 0,
        // Only attach to a library already loaded in the process (any value but 0).
        AttachLoaded = 1,
    };

    // Throws ovra::Exception "Не удалось загрузить разделяемую библиотеку "<name>"" (with
    // ", сообщение системы: " and the loader's text when it has one) when the library
    // cannot be loaded, or in mode AttachLoaded is not loaded; nothing is logged.
    SharedLibrary(const std::wstring& name, Mode mode);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = default;
    SharedLibrary& operator=(const SharedLibrary&) = default;

    // The name given to the constructor.
    std::wstring Name() const;
    // The absolute path of the library's file (a relative load path is completed against the
    // current working folder). Logs and throws ovra::Exception "Не удалось получить полный
    // путь к библиотеке." when the loader cannot tell.
    boost::filesystem::path Location() const;
    // The symbol's address when this library itself defines it; null when it is absent or
    // found only in one of the library's dependencies.
    void* Find(const std::wstring& symbol) const;
    void* Find(const StringView& symbol) const;
    void* Find(const wchar_t* symbol) const { return Find(StringView(symbol)); }
    // In mode Load: the library stays loaded after the last copy goes (cannot be undone).
    // No effect in mode AttachLoaded.
    void Detach();

    // Whether a library of that name is loaded in the process; loads nothing.
    static bool IsLoadedInProcess(const std::wstring& name);
    // No effect on this platform.
    void SetSearchDirectory(const boost::filesystem::path& folder);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace ovra
