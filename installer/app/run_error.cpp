/*
 * Holds the run's first non-empty error text in one process-wide slot behind a mutex, and prints a
 * flattened copy of it.
 */
#include "installer/app/run_error.h"

#include <mutex>

#include "installer/app/log_lines.h"

namespace ovra::zenkard {
namespace {

// Made on first use, so an error logged during static initialisation finds it ready.
std::mutex& Guard() {
    static std::mutex guard;
    return guard;
}

std::optional<std::wstring>& First() {
    static std::optional<std::wstring> first;
    return first;
}

}  // namespace

void NoteRunError(const std::wstring& message) noexcept {
    try {
        const std::lock_guard<std::mutex> lock(Guard());
        // An empty message does not take the slot, so a later one with text still can.
        if (!First() && !message.empty()) First() = message;
    } catch (...) {
        // Only the console's copy of the message is lost; the log has it.
    }
}

std::optional<std::wstring> FirstRunError() {
    const std::lock_guard<std::mutex> lock(Guard());
    return First();
}

void ReportRunError(std::ostream& out) {
    std::wstring text = FirstRunError().value_or(L"Unknown error, see the installer's logs");
    for (wchar_t& c : text) {
        if (c == L'\n' || c == L'\r' || c == L'\t') c = L' ';
    }
    out << EncodeToString(StringView(text), Encoding::UTF8) << std::endl;
}

}  // namespace ovra::zenkard
