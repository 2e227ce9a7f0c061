// The system clipboard, text only, UTF-8.
#pragma once

#include <optional>
#include <string>

namespace ovra::zenkard {

class ITextClipboard {
public:
    virtual ~ITextClipboard() = default;
    // True when the text was stored.
    virtual bool SetText(const char* text) = 0;
    // Empty when the clipboard holds no text or cannot be read.
    virtual std::optional<std::string> GetText() = 0;
};

}  // namespace ovra::zenkard
