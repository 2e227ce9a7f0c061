/*
 * Cleans up names, escapes HTML, expands environment variables and finds the running program's
 * path. Expansion takes the longest way: the wide text is encoded for the file system, its glob
 * characters are escaped, wordexp splits and expands it, and the words are decoded and joined by
 * blanks. A failed expansion throws an exception.
 */
#include "base/text/file_names.h"

#include <unistd.h>
#include <wordexp.h>

#include <cerrno>
#include <cstring>
#include <locale>
#include <unordered_set>

#include "base/text/encoding.h"
#include "base/text/error_log.h"
#include "base/text/exception.h"
#include "base/text/scope_guard.h"
#include "base/text/stack_string.h"
#include "base/text/utf8.h"

namespace ovra {

namespace {

constexpr wchar_t kReservedCharacters[] = L"<>:\"/\\|?*\t\n\r";

// Entries must be in upper case, because IsReservedWord uppercases the name before the lookup.
const std::unordered_set<std::wstring>& ReservedNames() {
    static const std::unordered_set<std::wstring> names = {
        // devices
        L"CON", L"PRN", L"AUX", L"CLOCK$", L"NUL", L"COM1", L"COM2", L"COM3", L"COM4", L"LPT1",
        L"LPT2", L"LPT3", L"LPT4", L"LST", L"KEYBD$", L"SCREEN$", L"$IDLE$", L"CONFIG$",
        // NTFS metadata files
        L"$MFT", L"$MFTMIRR", L"$LOGFILE", L"$VOLUME", L"$ATTRDEF", L"$BITMAP", L"$BOOT",
        L"$BITMAP", L"$BADCLUS", L"$SECURE", L"$UPCASE", L"$EXTEND", L"$QUOTA", L"$OBJID",
        L"$REPARSE"};
    return names;
}

// Backslash-escapes the glob characters that stand outside quotes, arithmetic and ${...},
// so that word expansion never turns them into lists of file names.
std::string EscapeGlobs(const std::string& text) {
    enum class Quote { None, Single, Double };
    Quote quote = Quote::None;
    int nesting = 0;  // depth of ${...}, $((...)) and (...) inside them
    std::string out;
    out.reserve(text.size() + 8);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote == Quote::Single) {
            if (c == '\'') quote = Quote::None;
            out.push_back(c);
            continue;
        }
        // Inside double quotes this also keeps an escaped quote from ending them. A backslash at
        // the very end of the text falls through and is copied alone.
        if (c == '\\' && i + 1 < text.size()) {  // an escaped character stays as it is
            out.push_back(c);
            out.push_back(text[++i]);
            continue;
        }
        if (quote == Quote::Double) {
            if (c == '"') quote = Quote::None;
        } else if (c == '\'' && nesting == 0) {
            quote = Quote::Single;
        } else if (c == '"') {
            quote = Quote::Double;
        } else if (nesting == 0 && (c == '*' || c == '?' || c == '[')) {
            // The character itself is added at the end of the loop, so *.txt becomes \*.txt;
            // wordexp removes the backslash again.
            out.push_back('\\');
        }
        // Both characters are consumed so that the bracket counts once: in $((1+2)) nesting goes
        // to 1 here, to 2 at the second opening bracket, and back to 0 at the two closing ones.
        if (c == '$' && i + 1 < text.size() && (text[i + 1] == '{' || text[i + 1] == '(')) {
            out.push_back(c);
            out.push_back(text[++i]);
            ++nesting;
            continue;
        }
        if (nesting > 0 && (c == '{' || c == '(')) ++nesting;
        if (nesting > 0 && (c == '}' || c == ')')) --nesting;
        out.push_back(c);
    }
    return out;
}

[[noreturn]] void ThrowExpansionError(const StringView& text) {
    throw Exception(-1, L"Unable to perform env vars substitution in string " + text.to_string());
}

}  // namespace

std::wstring ReplaceReservedCharacters(const std::wstring& name, const std::wstring& replacement) {
    std::wstring result;
    result.reserve(name.size());
    for (wchar_t c : name) {
        // wcschr also finds the terminating NUL, so without the first test an embedded NUL would
        // be replaced. With "_" as replacement, a/b:c becomes a_b_c; an empty replacement deletes
        // the characters.
        if (c != L'\0' && std::wcschr(kReservedCharacters, c)) {
            result.append(replacement);
        } else {
            result.push_back(c);
        }
    }
    return result;
}

bool IsReservedWord(const std::wstring& name) {
    const auto& ctype = std::use_facet<std::ctype<wchar_t>>(std::locale());
    std::wstring upper = name;
    for (wchar_t& c : upper) c = ctype.toupper(c);
    return ReservedNames().count(upper) != 0;
}

std::wstring ExpandEnvVars(const StringView& input) {
    StringView text = input;
    // A size of npos marks a text of unknown length, which is read up to its NUL instead.
    if (text.size() == StringView::npos) text = StringView(input.data());
    if (text.empty()) return std::wstring();

    BinaryStackString<512> bytes;
    EncodeString<Encoding::FileSystem>(StlContainerAllocator<BinaryStackString<512>>(bytes),
                                       text.data(), text.size(), ExceptionThrowPolicy());
    const std::string words_text = EscapeGlobs(std::string(bytes.data(), bytes.size()));

    wordexp_t words{};
    // WRDE_NOCMD makes command substitution fail instead of running a command, and that failure
    // ends in the exception below.
    const int status = wordexp(words_text.c_str(), &words, WRDE_NOCMD);
    // On WRDE_NOSPACE part of the list may have been allocated.
    auto release = CreateScopeExitAction([&] {
        if (status == 0 || status == WRDE_NOSPACE) wordfree(&words);
    });
    // Blanks alone yield no words and throw as well. The guard is already in place, so the list is
    // freed here and also when decoding throws.
    if (status != 0 || words.we_wordc == 0) ThrowExpansionError(text);

    std::wstring result;
    for (size_t i = 0; i < words.we_wordc; ++i) {
        // Unquoted runs of blanks shrink to one: "a   b" comes back as "a b".
        if (i) result.push_back(L' ');
        const char* word = words.we_wordv[i];
        DecodeString<Encoding::FileSystem>(StlContainerAllocator<std::wstring>(result), word,
                                           std::strlen(word), ExceptionThrowPolicy());
    }
    return result;
}

std::wstring EscapeHtml(const std::wstring& text) {
    std::wstring result;
    // Only a starting size, since replacements are longer than one character: a<b grows from 3 to
    // 6.
    result.reserve(text.size());
    for (wchar_t c : text) {
        switch (c) {
            case L'"':
                result.append(L"&quot;");
                break;
            case L'<':
                result.append(L"&lt;");
                break;
            case L'>':
                result.append(L"&gt;");
                break;
            default:
                result.push_back(c);
        }
    }
    return result;
}

std::wstring GetCurrentExecutablePath() {
    char path[4096 + 1];
    const ssize_t length = ::readlink("/proc/self/exe", path, 4096);
    if (length < 0) {
        // Saved at once, because later calls may change errno.
        const int error = errno;
        const char* reason = std::strerror(error);
        detail::ThrowInternalErrorFormat(L"Cannot determine the executable path: %1% (%2%)",
                                         detail::DecodeUtf8Replacing(reason, std::strlen(reason)),
                                         error);
    }
    // readlink writes no terminating NUL, so the returned length marks the end of the path.
    return DecodeString<Encoding::FileSystem>(path, static_cast<size_t>(length),
                                              ExceptionThrowPolicy());
}

}  // namespace ovra
