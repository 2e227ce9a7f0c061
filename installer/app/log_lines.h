// The installer's log lines: "%1% <%2%> %3%" with the installer's own level name, the
// calling site cut from its function signature (Class::Function) and the message. DEBUG,
// TRACE and INFO lines go to the base library's logger; WARNING and ERROR lines through
// ovra::WarningMsg and ovra::ErrorMsg.
//
//   ZK_LOG_INFO(L"Forcing --unprivileged");
//   ZK_LOG_ERROR(L"Unknown mode %1%!!!", static_cast<int>(mode));
//
// Nothing here throws to the caller: a line that cannot be built is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/log/log_level.h"
#include "base/text/encoding.h"
#include "base/text/format.h"
#include "base/text/string_view.h"

namespace ovra::devices::generic::logging {

// The installer's log level.
enum class GenericLogLevel : int32_t { DEBUG = 0, TRACE = 1, INFO = 2, WARNING = 3, ERROR = 4 };

// The seven-character name of a level ("DEBUG  ", ..., "WARNING", "ERROR  "); empty for a
// value outside 0 to 4.
StringView LevelText(GenericLogLevel level) noexcept;

}  // namespace ovra::devices::generic::logging

namespace ovra::zenkard {

using devices::generic::logging::GenericLogLevel;

// Where a log line comes from: the function's pretty signature text (not owned, static) and
// the positions of the class name and the function name in it. All four numbers 0: no name
// was found.
struct LogSite {
    const char* text = nullptr;
    std::size_t classStart = 0;
    std::size_t classLength = 0;
    std::size_t functionStart = 0;
    std::size_t functionLength = 0;
};

// Fills the record from a signature text such as
// "void ovra::zenkard::AppController::Init()" (class AppController, function Init). A
// namespace stands in for the class of a free function; template arguments of the class
// and a trailing "[T = ...]" group are skipped.
void TrimPrettyFunction(LogSite& site, const char* pretty) noexcept;

// "Class::Function", "Function" without a class, the whole signature trimmed of blanks
// when no function name was found, "UNKNOWN METHOD" for a null text.
std::string LogSiteToString(const LogSite& site);

// Formats and writes one line from the site (UTF-8). Drops the line when it cannot be
// formatted; a level outside 0 to 4 writes nothing.
void WriteLogLine(GenericLogLevel level, const std::wstring& message,
                  const std::string& site) noexcept;

// Hands one finished line to the base library's logger as a record of that level.
void SubmitLogRecord(ovra::logging::LogLevel level, const std::wstring& line) noexcept;

// The readable form of a std::type_info name; the name itself when it cannot be demangled.
std::string DemangleTypeName(const char* mangledName);

// UTF-8 (or another code page) to wide text and back; invalid input is replaced ('.' when
// decoding, a blank when encoding), never reported.
std::wstring DecodeToWString(const BinaryStringView& text, Encoding::Type encoding);
std::string EncodeToString(const StringView& text, Encoding::Type encoding);

// A copy that never throws: empty when the copy cannot be made.
std::wstring CopyWString(const std::wstring& text) noexcept;

namespace detail {

// The body of the ZK_LOG_* macros: a fixed message is copied as it is; a message with
// arguments is a "%1%" pattern for the positional formatter, and a malformed one logs an
// empty message.
template <class... Args>
void LogAt(GenericLogLevel level, const char* pretty, const StringView& message,
           const Args&... args) noexcept {
    try {
        LogSite site;
        TrimPrettyFunction(site, pretty);
        const std::string siteText = LogSiteToString(site);
        std::wstring text;
        if constexpr (sizeof...(Args) == 0) {
            text = CopyWString(std::wstring(message.data(), message.size()));
        } else {
            try {
                text = ovra::Format(message, args...);
            } catch (...) {
                text.clear();
            }
        }
        WriteLogLine(level, text, siteText);
    } catch (...) {
        // A log line never fails its site.
    }
}

}  // namespace detail
}  // namespace ovra::zenkard

#define ZK_LOG_AT(level, ...) \
    ::ovra::zenkard::detail::LogAt(level, __PRETTY_FUNCTION__, __VA_ARGS__)
// For helpers that write on behalf of a caller: `site` is the caller's __PRETTY_FUNCTION__.
#define ZK_LOG_FOR(site, level, ...) \
    ::ovra::zenkard::detail::LogAt(::ovra::zenkard::GenericLogLevel::level, site, __VA_ARGS__)
#define ZK_LOG_DEBUG(...) ZK_LOG_AT(::ovra::zenkard::GenericLogLevel::DEBUG, __VA_ARGS__)
#define ZK_LOG_TRACE(...) ZK_LOG_AT(::ovra::zenkard::GenericLogLevel::TRACE, __VA_ARGS__)
#define ZK_LOG_INFO(...) ZK_LOG_AT(::ovra::zenkard::GenericLogLevel::INFO, __VA_ARGS__)
#define ZK_LOG_WARNING(...) ZK_LOG_AT(::ovra::zenkard::GenericLogLevel::WARNING, __VA_ARGS__)
#define ZK_LOG_ERROR(...) ZK_LOG_AT(::ovra::zenkard::GenericLogLevel::ERROR, __VA_ARGS__)
