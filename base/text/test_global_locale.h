// For tests: the program's global locale set for a scope, as a program that prints wide text
// sets it (std::locale::global(std::locale(""))), the C library's locale with it. Both come
// back when the scope ends.
//
//   for (const char* name : ovra::test::kUserLocales) {
//       ovra::test::GlobalLocaleScope scope(name);
//       ... what the code writes now ...
//   }
#pragma once

#include <locale>

namespace ovra::test {

// Locales that group digits (en_US: "1,234,567") and write a decimal comma (ru_RU: "0,5");
// scripts/install_deps.sh installs both.
inline constexpr const char* kUserLocales[] = {"en_US.utf8", "ru_RU.utf8"};

class GlobalLocaleScope {
public:
    // Throws std::runtime_error when the locale is not installed.
    explicit GlobalLocaleScope(const char* name)
        : previous_(std::locale::global(std::locale(name))) {}
    ~GlobalLocaleScope() { std::locale::global(previous_); }
    GlobalLocaleScope(const GlobalLocaleScope&) = delete;
    GlobalLocaleScope& operator=(const GlobalLocaleScope&) = delete;

private:
    std::locale previous_;
};

}  // namespace ovra::test
