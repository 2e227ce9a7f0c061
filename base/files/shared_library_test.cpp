#include "base/files/shared_library.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <boost/filesystem/operations.hpp>
#include <string>
#include <vector>

#include "base/files/special_folders.h"
#include "base/files/test_temp_folder.h"
#include "base/text/exception.h"

namespace ovra {
namespace {

namespace fs = boost::filesystem;

// Every test copies the plugin under a name of its own, so that each one starts with a
// library that is not loaded yet.
class SharedLibraryTest : public ::testing::Test {
protected:
    std::wstring Copy(const std::string& name) {
        const fs::path copy = dir_ / name;
        fs::copy_file(OVRA_TEST_PLUGIN, copy);
        return copy.wstring();
    }

    test::TempFolder dir_;
};

TEST_F(SharedLibraryTest, AttachingNeverLoads) {
    const std::wstring path = Copy("libattach.so");
    EXPECT_FALSE(SharedLibrary::IsLoadedInProcess(path));
    try {
        SharedLibrary library(path, SharedLibrary::AttachLoaded);
        ADD_FAILURE() << "attached to a library that is not loaded";
    } catch (const Exception& e) {
        // The loader gives no text of its own for a library that is not loaded.
        EXPECT_EQ(e.ErrorMessage(),
                  L"Не удалось загрузить разделяемую библиотеку \"" + path + L"\"");
    }
    EXPECT_FALSE(SharedLibrary::IsLoadedInProcess(path));

    try {
        SharedLibrary missing(L"libovra-no-such-library.so", SharedLibrary::Load);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.ErrorMessage().rfind(L"Не удалось загрузить разделяемую библиотеку "
                                         L"\"libovra-no-such-library.so\", сообщение системы: ",
                                         0),
                  0u)
            << e.ErrorMessage();
    }
}

TEST_F(SharedLibraryTest, LoadingFindsOnlyTheLibrarysOwnSymbols) {
    const std::wstring path = Copy("libload.so");
    {
        SharedLibrary library(path, SharedLibrary::Load);
        EXPECT_TRUE(SharedLibrary::IsLoadedInProcess(path));
        EXPECT_EQ(library.Name(), path);
        EXPECT_EQ(library.Location(), fs::path(path));
        auto* version = reinterpret_cast<const char* (*)()>(library.Find(L"OvraTestPluginVersion"));
        ASSERT_NE(version, nullptr);
        EXPECT_STREQ(version(), zlibVersion());
        // Found by the loader in zlib, which the plugin only imports.
        EXPECT_EQ(library.Find(StringView(L"zlibVersion")), nullptr);
        EXPECT_EQ(library.Find(L"NoSuchSymbol"), nullptr);

        const SharedLibrary copy = library;
        SharedLibrary attached(path, SharedLibrary::AttachLoaded);
        EXPECT_EQ(attached.Location(), fs::path(path));
    }
    EXPECT_FALSE(SharedLibrary::IsLoadedInProcess(path));
}

TEST_F(SharedLibraryTest, ADetachedLibraryStaysLoaded) {
    const std::wstring path = Copy("libdetach.so");
    {
        SharedLibrary library(path, SharedLibrary::Load);
        library.Detach();
    }
    EXPECT_TRUE(SharedLibrary::IsLoadedInProcess(path));

    // Detaching an attachment changes nothing: the attachment's own count is released.
    const std::wstring other = Copy("libattached.so");
    {
        SharedLibrary loaded(other, SharedLibrary::Load);
        {
            SharedLibrary attached(other, SharedLibrary::AttachLoaded);
            attached.Detach();
        }
        EXPECT_TRUE(SharedLibrary::IsLoadedInProcess(other));
    }
    EXPECT_FALSE(SharedLibrary::IsLoadedInProcess(other));
}

TEST_F(SharedLibraryTest, ARelativeLoadPathIsCompletedWhenAsked) {
    Copy("librelative.so");
    const fs::path before = fs::current_path();
    fs::current_path(dir_.path());
    SharedLibrary library(L"./librelative.so", SharedLibrary::Load);
    EXPECT_EQ(library.Location(), dir_ / "./librelative.so");
    fs::current_path(before);
    EXPECT_EQ(library.Location(), before / "./librelative.so");
}

// A sanitizer's dlopen calls the loader from its own runtime, which has no run path: a name
// that is no loaded library's SONAME is then not looked for along this library's run path.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define OVRA_DLOPEN_SEARCHES_FROM_CALLER 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define OVRA_DLOPEN_SEARCHES_FROM_CALLER 0
#endif
#endif
#ifndef OVRA_DLOPEN_SEARCHES_FROM_CALLER
#define OVRA_DLOPEN_SEARCHES_FROM_CALLER 1
#endif

TEST_F(SharedLibraryTest, TheBaseLibraryIsFoundByItsName) {
    // Its SONAME, and the link for linking that the build tree has beside it (found by the
    // library's run path): either is the library the program loaded by its SONAME.
    const std::wstring soname = filesystem::kBaseLibraryName;
    std::vector<std::wstring> names{soname};
    if (OVRA_DLOPEN_SEARCHES_FROM_CALLER) names.emplace_back(L"libovra-roz300.so");
    for (const std::wstring& name : names) {
        EXPECT_TRUE(SharedLibrary::IsLoadedInProcess(name));
        SharedLibrary self(name, SharedLibrary::AttachLoaded);
        EXPECT_EQ(self.Location().filename().wstring(), soname);
        EXPECT_TRUE(fs::exists(self.Location()));
        self.SetSearchDirectory("/nowhere");
    }
}

}  // namespace
}  // namespace ovra
