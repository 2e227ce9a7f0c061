/*
 * Turns a compiler's function signature into a short site name and writes log lines that carry it.
 * TrimPrettyFunction works from the right end of the text: first the parameter list, then the
 * separator before the function name, then the class name. It records only positions, so the
 * signature must outlive the record. LogSiteToString cuts the names out at those positions, and
 * WriteLogLine joins level, site and message and picks the channel by level.
 */
#include "installer/app/log_lines.h"

#include <cxxabi.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/log/log_record.h"
#include "base/text/error_log.h"
#include "installer/app/run_error.h"

namespace ovra::devices::generic::logging {

// The trailing blanks pad the names to one width, so the sites line up in the log.
StringView LevelText(GenericLogLevel level) noexcept {
    switch (level) {
        case GenericLogLevel::DEBUG:
            return StringView(L"DEBUG  ");
        case GenericLogLevel::TRACE:
            return StringView(L"TRACE  ");
        case GenericLogLevel::INFO:
            return StringView(L"INFO   ");
        case GenericLogLevel::WARNING:
            return StringView(L"WARNING");
        case GenericLogLevel::ERROR:
            return StringView(L"ERROR  ");
    }
    return StringView();
}

}  // namespace ovra::devices::generic::logging

namespace ovra::zenkard {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Bracket depth of one character, seen from the right: closing brackets go below zero.
void CountBracket(char c, int& depth) {
    if (c == '<' || c == '[') ++depth;
    if (c == '>' || c == ']') --depth;
}

// The position of the "(" that opens the parameter list, or 0 when there is none.
std::size_t FindParameterList(const char* text, std::size_t length) {
    int depth = 0;
    // Index 0 is left out, so 0 can mean "not found" and the unsigned counter cannot wrap. In
    // "void f() [T = int (*)()]" the "]" takes the depth to -1 and the "[" back to 0, so the
    // parentheses inside the group are passed over.
    for (std::size_t i = length - 1; i >= 1; --i) {
        const char c = text[i];
        if (c == '(' && depth == 0) return i;
        CountBracket(c, depth);
    }
    return 0;
}

// The blank or ":" before the function name, or 0 when there is none.
std::size_t FindFunctionSeparator(const char* text, std::size_t paren) {
    int depth = 0;
    for (std::size_t i = paren - 1; i >= 1; --i) {
        const char c = text[i];
        // The depth test keeps blanks and colons inside template arguments from ending the name:
        // in "void f<a::b>(" the separator is the blank after "void".
        if (depth == 0 && (IsBlank(c) || c == ':')) return i;
        CountBracket(c, depth);
    }
    return 0;
}

// Fills the class name that ends before the separator of the function name.
void FindClassName(LogSite& site, const char* text, std::size_t separator) {
    // With a blank as separator, the nearest colon lies in the return type and is the second of
    // its pair. "std::string Name()" gives colon 4, the scan for the start stops at once on the
    // colon at 3, and start and nameEnd are both 4: the class stays empty.
    std::size_t colon = 0;
    for (std::size_t i = separator - 1; i >= 1; --i) {
        if (text[i] == ':') {
            colon = i;
            break;
        }
    }
    if (colon <= 1) return;

    std::size_t nameEnd = colon;
    std::size_t pos = colon - 1;
    if (text[pos] == '>') {
        // Walks left to the "<" that matches the last ">", so "ConnectionList<a::Done>::Emit"
        // yields "ConnectionList". The test for position 0 comes before the decrement because pos
        // is unsigned.
        int depth = 0;
        for (;; --pos) {
            if (text[pos] == '>') ++depth;
            if (text[pos] == '<' && --depth == 0) break;
            if (pos == 0) return;  // unbalanced: no class name
        }
        nameEnd = pos;
        if (pos == 0) return;
        --pos;
    }

    std::size_t start = 0;
    int parens = 0;
    // Blanks and colons count only outside parentheses, which keeps "(anonymous class)" in one
    // piece. If no separator turns up, start remains 0 and the name begins with the text itself.
    for (std::size_t i = pos; i >= 1; --i) {
        const char c = text[i];
        if (parens == 0 && (IsBlank(c) || c == ':')) {
            start = i + 1;
            break;
        }
        if (c == ')') --parens;
        if (c == '(') ++parens;
    }
    if (start > nameEnd) return;
    site.classStart = start;
    site.classLength = nameEnd - start;
}

}  // namespace

void TrimPrettyFunction(LogSite& site, const char* pretty) noexcept {
    // Zero positions come first, so each early return below leaves a record that LogSiteToString
    // prints as the whole signature; "f()" ends that way, with its parenthesis at index 1.
    site = LogSite{pretty, 0, 0, 0, 0};
    if (!pretty || !*pretty) return;
    const std::size_t length = std::strlen(pretty);
    if (length < 2) return;

    const std::size_t paren = FindParameterList(pretty, length);
    if (paren <= 1) return;
    const std::size_t separator = FindFunctionSeparator(pretty, paren);
    if (separator < 1) return;

    site.functionStart = separator + 1;
    site.functionLength = paren - separator - 1;
    if (separator != 1) FindClassName(site, pretty, separator);
}

std::string LogSiteToString(const LogSite& site) {
    if (!site.text) return "UNKNOWN METHOD";
    if (site.functionStart != 0 || site.functionLength != 0) {
        std::string result;
        if (site.classLength != 0) {
            result.append(site.text + site.classStart, site.classLength);
            result.append("::");
        }
        result.append(site.text + site.functionStart, site.functionLength);
        return result;
    }
    const char* begin = site.text;
    const char* end = site.text + std::strlen(site.text);
    while (begin != end && IsBlank(*begin)) ++begin;
    while (end != begin && IsBlank(end[-1])) --end;
    return std::string(begin, end);
}

void WriteLogLine(GenericLogLevel level, const std::wstring& message,
                  const std::string& site) noexcept {
    std::wstring line;
    try {
        const std::wstring siteText = DecodeToWString(BinaryStringView(site), Encoding::UTF8);
        line = ovra::Format(L"%1% <%2%> %3%", devices::generic::logging::LevelText(level), siteText,
                            message);
    } catch (...) {
        return;
    }
    switch (level) {
        case GenericLogLevel::DEBUG:
        case GenericLogLevel::TRACE:
        case GenericLogLevel::INFO:
            // The installer's own levels are finer than the logger's: every line below
            // WARNING is written whenever the logger writes at all.
            if (log::LogRecord::CheckLevel(ovra::logging::Minimal)) {
                SubmitLogRecord(ovra::logging::Minimal, line);
            }
            break;
        case GenericLogLevel::WARNING:
            ovra::WarningMsg(line);
            break;
        case GenericLogLevel::ERROR:
            // The run-error note takes the bare message, without the level name and site that the
            // logged line has.
            NoteRunError(message);
            ovra::ErrorMsg(line);
            break;
    }
}

void SubmitLogRecord(ovra::logging::LogLevel level, const std::wstring& line) noexcept {
    log::Submit(log::LogRecord::Create(level, StringView(line)));
}

std::string DemangleTypeName(const char* mangledName) {
    if (!mangledName) return std::string();
    int status = 0;
    // __cxa_demangle allocates its result with malloc, so it has to be released with free, not
    // delete.
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(mangledName, nullptr, nullptr, &status), &std::free);
    if (status != 0 || !demangled) return mangledName;
    return demangled.get();
}

std::wstring DecodeToWString(const BinaryStringView& text, Encoding::Type encoding) {
    return DecodeString(text.data(), text.size(), encoding,
                        ovra::detail::BaseReplacePolicy<wchar_t>(L'.'));
}

std::string EncodeToString(const StringView& text, Encoding::Type encoding) {
    return EncodeString(text.data(), text.size(), encoding,
                        ovra::detail::BaseReplacePolicy<char>(' '));
}

std::wstring CopyWString(const std::wstring& text) noexcept {
    try {
        return text;
    } catch (...) {
        return std::wstring();
    }
}

}  // namespace ovra::zenkard
