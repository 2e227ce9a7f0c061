#include "base/log/binary_package_names.h"

#include <cwctype>

#include "base/files/directory_walk.h"
#include "base/files/path_helpers.h"

namespace ovra::log::detail {

namespace fs = boost::filesystem;

namespace {

constexpr const wchar_t* kTimeFormat = L"%Y-%m-%dT%H%M%S%N";

// Named mutexes turn '/' into '_', which would make "a/b" and "a_b" one lock: both
// characters, and the escape character itself, are written as codes instead.
std::wstring EscapeForLockName(const std::wstring& text) {
    std::wstring escaped;
    escaped.reserve(text.size() + 16);
    for (wchar_t c : text) {
        switch (c) {
            case L'%':
                escaped += L"%25";
                break;
            case L'/':
                escaped += L"%2F";
                break;
            case L'_':
                escaped += L"%5F";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

}  // namespace

fs::path NormalizePackagePath(const fs::path& path) {
    std::vector<fs::path> elements;
    for (const fs::path& element : path) {
        if (element == "." || element.empty()) continue;
        if (element == "..") {
            if (!elements.empty() && !(elements.size() == 1 && path.has_root_directory())) {
                elements.pop_back();
            }
            continue;
        }
        elements.push_back(element);
    }
    fs::path result;
    for (const fs::path& element : elements) result /= element;
    return result;
}

std::wstring PackageLockName(const fs::path& normalizedFile) {
    return L"logpack2-file-" + EscapeForLockName(filesystem::GenericPathStr(normalizedFile));
}

std::wstring PackageFolderLockName(const fs::path& normalizedFolder) {
    return L"logpack2-folder-" + EscapeForLockName(filesystem::GenericPathStr(normalizedFolder));
}

std::wstring PackageFileName(const DateTime& created, unsigned long counter) {
    return created.ToString(StringView(kTimeFormat)) + L"-" + std::to_wstring(counter) +
           L".logpack2";
}

DateTime PackageCreationTime(const fs::path& file) {
    // Names of other shapes, also names that are no UTF-8, are skipped quietly rather than
    // through a parse warning each.
    try {
        const std::wstring name = filesystem::PathStr(file.filename());
        const std::size_t dash = name.rfind(L'-');
        if (dash == std::wstring::npos || dash < 17 || name.compare(4, 1, L"-") != 0 ||
            !std::iswdigit(name[0])) {
            return DateTime::NotADateTime();
        }
        return DateTime::FromString(name.substr(0, dash), StringView(kTimeFormat),
                                    DateTimeDefaults());
    } catch (...) {
        return DateTime::NotADateTime();
    }
}

std::vector<fs::path> ListPackages(const fs::path& folder, unsigned long limit) {
    std::vector<fs::path> files;
    if (limit == 0) return files;
    filesystem::detail::IterateFilesImpl(folder, StringView(L".*\\.logpack2"), filesystem::Name,
                                         fs::regular_file, false, false, [&](const fs::path& file) {
                                             files.push_back(file);
                                             return files.size() < limit;
                                         });
    return files;
}

}  // namespace ovra::log::detail
