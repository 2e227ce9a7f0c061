/*
 * Two functions build the user's message from the DISPLAY value, and a third sends the finished
 * text to both the log and the console.
 */
#include "installer/app/window_unavailable.h"

#include "installer/app/log_lines.h"

namespace ovra::zenkard {
namespace {

const wchar_t kWhatToDo[] =
    L"Run the installer in a desktop session, or choose a mode without a window.";

std::wstring Quoted(const char* display) {
    return L"\"" + DecodeToWString(BinaryStringView(display), Encoding::UTF8) + L"\"";
}

}  // namespace

std::wstring NoWindowText(const char* display) {
    // Null is tested first, because reading through a null pointer is undefined; an empty value
    // counts as unset too.
    if (display == nullptr || *display == '\0') {
        return std::wstring(
                   L"No window can be opened: no graphical display is set (the DISPLAY "
                   L"variable is empty). ") +
               kWhatToDo;
    }
    return L"No window can be opened on the display " + Quoted(display) +
           L": its X server cannot be reached or offers no OpenGL. " + kWhatToDo;
}

std::wstring DisplayLostText(const char* display) {
    // For ":0" the name becomes ":0" in quotes plus a space; without a display it is empty and the
    // sentence still reads well.
    const std::wstring name = display == nullptr || *display == '\0' ? L"" : Quoted(display) + L" ";
    return L"The display " + name +
           L"was lost while the window was open: the run is cancelled, and an installation "
           L"already under way is finished first. " +
           kWhatToDo;
}

void ReportWindowUnavailable(std::ostream& console, const std::wstring& text) {
    // Passed as an argument, so a percent sign in the display's name is not taken for a
    // placeholder.
    ZK_LOG_ERROR(L"%1%", text);
    console << EncodeToString(StringView(text), Encoding::UTF8) << std::endl;
}

}  // namespace ovra::zenkard
