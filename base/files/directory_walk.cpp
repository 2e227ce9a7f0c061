/*
 * Walks a folder with an explicit stack of directory iterators and hands each matching entry to a
 * callback. IterateFilesImpl prepares the root, runs one Walk and turns what goes wrong during it
 * into a single Exception that names the folder. The listings go through List, whose callback
 * appends the converted path; FileDeleteByMask first gathers its matches and then removes them.
 * The kind test and the expression decide only what is reported: a folder that fails them is still
 * entered in a recursive walk.
 */
#include "base/files/directory_walk.h"

#include <boost/filesystem/operations.hpp>
#include <optional>

#include "base/files/path_helpers.h"
#include "base/text/encoding.h"
#include "base/text/error_log.h"
#include "base/text/exception.h"
#include "base/text/regexp.h"

namespace ovra::filesystem {

namespace fs = boost::filesystem;

const std::wstring PATH_SEPARATOR = L"/";

namespace {

// Bytes that are not valid in the file system's encoding become U+FFFD, so that a badly encoded
// system message does not hide the failure being reported.
std::wstring DecodedFileSystemText(const std::string& text) {
    return DecodeString<Encoding::FileSystem>(text.data(), text.size(),
                                              ovra::detail::BaseReplacePolicy<wchar_t>(L'\uFFFD'));
}

// One walk: the filters, the callback and the folders being read, deepest last.
class Walk {
public:
    Walk(const fs::path& root, const StringView& expression, RegExpType target, fs::file_type kind,
         bool recursive, bool followLinks, const detail::IterateCallback& callback)
        : root_(root),
          target_(target),
          kind_(kind),
          recursive_(recursive),
          followLinks_(followLinks),
          callback_(callback) {
        if (!expression.empty()) expression_.emplace(expression, RegExp::ICASE);
    }

    // Depth first without recursion. For f holding a and sub, with c in sub: a is visited and
    // passed, sub is visited and its iterator pushed, c is visited, the ended iterator is popped,
    // and only then does f's iterator, which still stood at sub, move on. Advancing f on entering
    // sub as well would skip the entry after sub.
    void Run() {
        boost::system::error_code code;
        fs::directory_iterator first(root_, code);
        if (code) throw fs::filesystem_error("boost::filesystem::directory_iterator", root_, code);
        folders_.push_back(std::move(first));
        while (!folders_.empty()) {
            if (folders_.back() == fs::directory_iterator()) {
                folders_.pop_back();
                if (!folders_.empty()) Advance();
                continue;
            }
            const fs::path entry = folders_.back()->path();
            if (!Visit(entry)) return;
            // Visiting comes before entering, so the callback sees a folder before its contents. A
            // flat walk skips this status query, so a dangling link does not fail it.
            if (recursive_ && IsFolderToEnter(entry)) {
                Enter(entry);
            } else {
                Advance();
            }
        }
    }

private:
    // Steps of one entry; false when the callback stops the walk.
    bool Visit(const fs::path& entry) {
        try {
            // Recorded ahead of the filters, so an error message can name the last entry read even
            // when it was not reported to the callback.
            lastSeen_ = PathStr(entry);
        } catch (const std::exception&) {
            return true;  // a name without a wide form is not reported
        }
        const fs::path normalised = Translate2UNC(entry, false);
        if (!detail::MatchesFileType(normalised, kind_)) return true;
        if (expression_) {
            const std::wstring subject =
                PathStr(target_ == Name ? normalised.filename() : normalised);
            if (!expression_->Matches(subject)) return true;
        }
        return callback_(normalised);
    }

    bool IsFolderToEnter(const fs::path& entry) {
        boost::system::error_code code;
        // symlink_status gives a link its own type, not that of a folder, so without followLinks
        // it is not entered. With followLinks a dangling link sets the code and ends the walk.
        const fs::file_status status =
            followLinks_ ? fs::status(entry, code) : fs::symlink_status(entry, code);
        if (code) ThrowAdvanceError(code, true);
        return fs::is_directory(status);
    }

    void Enter(const fs::path& folder) {
        boost::system::error_code code;
        fs::directory_iterator contents(folder, code);
        if (code) ThrowAdvanceError(code, true);
        folders_.push_back(std::move(contents));
    }

    void Advance() {
        boost::system::error_code code;
        folders_.back().increment(code);
        // A failed step can leave the iterator at the end, where there is no path to read; the
        // comparison keeps ThrowAdvanceError from trying.
        if (code) ThrowAdvanceError(code, folders_.back() != fs::directory_iterator());
    }

    [[noreturn]] void ThrowAdvanceError(const boost::system::error_code& code, bool standing) {
        std::wstring message =
            L"Ошибка при обращении к файлу/каталогу: " + DecodedFileSystemText(code.message());
        if (lastSeen_) message += L"\nПоследний успешно просмотренный файл/каталог: " + *lastSeen_;
        if (standing) {
            std::wstring next;
            // A path without a wide form leaves this part of the message empty; the original error
            // still has to get out.
            try {
                next = PathStr(folders_.back()->path());
            } catch (const std::exception&) {
            }
            message += L"\nСледующий за сбойным файлом/каталогом элемент: " + next;
        }
        throw Exception(message);
    }

    const fs::path root_;
    const RegExpType target_;
    const fs::file_type kind_;
    const bool recursive_;
    const bool followLinks_;
    // Held by reference: the callback must outlive the Walk, which holds for the temporary made in
    // IterateFilesImpl.
    const detail::IterateCallback& callback_;
    std::optional<RegExp> expression_;
    std::vector<fs::directory_iterator> folders_;
    std::optional<std::wstring> lastSeen_;
};

template <class Out, class Convert>
bool List(const fs::path& folder, Out& out, const StringView& expression, RegExpType target,
          fs::file_type kind, bool recursive, Convert convert) {
    return detail::IterateFilesImpl(folder, expression, target, kind, recursive, true,
                                    [&](const fs::path& entry) {
                                        out.push_back(convert(entry));
                                        return true;
                                    });
}

const fs::path& AsPath(const fs::path& entry) { return entry; }
std::wstring AsFullPath(const fs::path& entry) { return FullPath(entry); }

}  // namespace

namespace detail {

// A path that cannot be normalised gives false, just like a missing folder, instead of an
// exception. What is thrown later is rewrapped, including errors from the expression or the
// callback, so callers cannot catch a callback's own exception type.
bool IterateFilesImpl(const fs::path& folder, const StringView& expression, RegExpType target,
                      fs::file_type kind, bool recursive, bool followLinks,
                      const IterateCallback& callback) {
    fs::path root;
    try {
        root = Translate2UNC(folder, true);
    } catch (...) {
        return false;
    }
    const auto fail = [&](const std::wstring& reason) {
        std::wstring folderText;
        try {
            folderText = PathStr(folder);
        } catch (...) {
        }
        return Exception(L"Ошибка при итерации директории " + folderText + L": " + reason);
    };
    try {
        if (!fs::is_directory(fs::status(root))) return false;
        Walk(root, expression, target, kind, recursive, followLinks, callback).Run();
        // Also reached when the callback stopped the walk early.
        return true;
    } catch (const Exception& e) {
        throw fail(e.ErrorMessage());
    } catch (const std::exception& e) {
        throw fail(DecodeExceptionMessage(BinaryStringView(e.what())));
    } catch (...) {
        throw fail(L"неизвестная ошибка");
    }
}

bool MatchesFileType(const fs::path& path, fs::file_type kind) {
    if (kind == fs::type_unknown) return true;
    boost::system::error_code code;
    // Has to be answered before the fs::status call below, which follows links and so does not
    // report symlink_file.
    if (kind == fs::symlink_file) return fs::is_symlink(fs::symlink_status(path, code));
    const fs::file_status status = fs::status(path, code);
    if (code) return false;
    switch (kind) {
        case fs::regular_file:
            return status.type() == fs::regular_file;
        case fs::directory_file:
            return status.type() == fs::directory_file;
        default:
            // Relies on the order of boost's enum, where the special kinds come after
            // symlink_file. The exact kind asked for is not compared: a request for fifo_file also
            // passes a socket.
            return status.type() > fs::symlink_file;
    }
}

// "log|txt" gives ".*\.(log|txt)$". The parentheses keep the alternation to the extension; without
// them the text would split into ".*\.log" and "txt$".
std::wstring ExtensionsToRegularExpression(const std::wstring& extensions) {
    if (extensions.empty()) return L".*";
    return L".*\\.(" + extensions + L")$";
}

}  // namespace detail

bool ListFilesRegex(const fs::path& folder, std::vector<fs::path>& out,
                    const std::wstring& expression, fs::file_type kind, bool recursive) {
    return List(folder, out, StringView(expression), Path, kind, recursive, AsPath);
}

bool ListFilesRegex(const fs::path& folder, std::vector<fs::path>& out,
                    const StringView& expression, fs::file_type kind, bool recursive) {
    return List(folder, out, expression, Path, kind, recursive, AsPath);
}

bool ListFilesRegex(const fs::path& folder, std::vector<std::wstring>& out,
                    const std::wstring& expression, fs::file_type kind, bool recursive) {
    return List(folder, out, StringView(expression), Path, kind, recursive, AsFullPath);
}

bool ListFilesRegex(const fs::path& folder, std::vector<std::wstring>& out,
                    const StringView& expression, fs::file_type kind, bool recursive) {
    return List(folder, out, expression, Path, kind, recursive, AsFullPath);
}

bool ListFiles(const fs::path& folder, std::vector<fs::path>& out, const std::wstring& extensions,
               fs::file_type kind, bool recursive) {
    const std::wstring expression = detail::ExtensionsToRegularExpression(extensions);
    return List(folder, out, StringView(expression), Name, kind, recursive, AsPath);
}

bool ListFiles(const std::wstring& folder, std::vector<std::wstring>& out,
               const std::wstring& extensions, fs::file_type kind, bool recursive) {
    const std::wstring expression = detail::ExtensionsToRegularExpression(extensions);
    return List(fs::path(folder), out, StringView(expression), Name, kind, recursive, AsFullPath);
}

std::wstring MaskToRegularExpression(const std::wstring& mask) {
    std::wstring expression;
    // Each character gives at most two, so the text does not have to grow: "a[1]*.log" becomes
    // "a\[1].*\.log".
    expression.reserve(mask.size() * 2);
    for (const wchar_t c : mask) {
        switch (c) {
            case L'$':
            case L'.':
            case L'[':
            case L'\\':
            case L'^':
                expression += L'\\';
                expression += c;
                break;
            case L'*':
                expression += L".*";
                break;
            default:
                expression += c;
        }
    }
    return expression;
}

int FileDeleteByMask(const fs::path& folder, const std::wstring& extensions, bool recursive) {
    const std::wstring expression = detail::ExtensionsToRegularExpression(extensions);
    // Collecting first keeps the walk apart from the removal: a matching folder removed from
    // within the callback would be gone when a recursive walk tried to enter it. A missing folder
    // leaves the list empty and gives 0.
    std::vector<fs::path> matching;
    // Links are never descended into: a link inside the folder may lead anywhere, and only
    // what lies in the folder itself is to be removed.
    detail::IterateFilesImpl(folder, StringView(expression), Name, fs::type_unknown, recursive,
                             false, [&](const fs::path& entry) {
                                 matching.push_back(entry);
                                 return true;
                             });
    int removed = 0;
    for (const fs::path& entry : matching) {
        try {
            boost::system::error_code code;
            // Folders precede their contents in the list, so an entry may already be gone with its
            // folder; remove_all does not treat a missing path as an error.
            fs::remove_all(Translate2UNC(entry, true), code);
            if (code) {
                const std::string reason = code.message();
                ovra::detail::ThrowInternalErrorFormat(
                    L"Ошибка при удалении файла: %1%",
                    DecodeString<Encoding::UTF8>(reason.data(), reason.size(),
                                                 ExceptionThrowPolicy()));
            }
            ++removed;
        } catch (const fs::filesystem_error&) {
            ovra::detail::ThrowInternalError(L"Ошибка при удалении файла");
        }
    }
    return removed;
}

}  // namespace ovra::filesystem
