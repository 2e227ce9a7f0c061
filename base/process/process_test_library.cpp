// A library of one's own whose source includes the base library's headers, linked into a
// program or loaded by it: the start-up step that the headers bring is copied into it, and
// must register nothing there.
#include "base/text/string_view.h"

[[gnu::visibility("default")]] size_t ProcessTestLibraryTextSize(const wchar_t* text) {
    return ovra::StringView(text).size();
}
