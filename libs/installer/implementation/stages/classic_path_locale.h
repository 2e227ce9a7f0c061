// Test helper: while it lives, the path library converts between narrow and wide text as
// it does under LANG=C or LANG=POSIX, where no non-ASCII name can be converted. Code that
// turns paths into text through the installer's own helpers works the same either way.
#pragma once

#include <boost/filesystem/path.hpp>
#include <locale>

namespace ovra::zenkard::testing {

// A folder name that no locale without UTF-8 can convert, with blanks in it.
inline constexpr const char* kOddName = "Папка с пробелами";

class ClassicPathLocale {
public:
    ClassicPathLocale() : previous_(boost::filesystem::path::imbue(std::locale::classic())) {}
    ~ClassicPathLocale() { boost::filesystem::path::imbue(previous_); }
    ClassicPathLocale(const ClassicPathLocale&) = delete;
    ClassicPathLocale& operator=(const ClassicPathLocale&) = delete;

    // Whether the library's own conversion of `path` fails now, as it does under LANG=C.
    static bool ConversionFails(const boost::filesystem::path& path) {
        try {
            (void)path.wstring();
        } catch (...) {
            return true;
        }
        return false;
    }

private:
    std::locale previous_;
};

}  // namespace ovra::zenkard::testing
