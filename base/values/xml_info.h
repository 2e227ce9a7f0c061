// ovra::XmlInfo, the value of an XML field: the text of an XML document that always carries
// an XML declaration with an encoding once text is stored in it.
//
//   ovra::XmlInfo x(L"<a/>");
//   static_cast<const std::wstring&>(x);   // <?xml version="1.0" encoding="windows-1251"?><a/>
//
// The declaration rule: empty text stays empty; text without "<?xml" at its start (after a
// UTF-8 byte-order mark read as three characters) gets the windows-1251 declaration in front
// (after the mark, naming utf-8, when there is one); a declaration without "encoding=" gains
// the encoding before its " standalone=" or its "?>". Text changed through the reference is
// not checked.
#pragma once

#include <iosfwd>
#include <string>

#include "base/process/program_exit_step.h"

namespace ovra {

class XmlInfo {
public:
    XmlInfo() = default;
    XmlInfo(std::wstring text) : text_(std::move(text)) { AppendHeader(); }
    // `text` must not be null.
    XmlInfo(const wchar_t* text) : text_(text) { AppendHeader(); }
    XmlInfo& operator=(const std::wstring& text) {
        text_ = text;
        AppendHeader();
        return *this;
    }
    XmlInfo& operator=(const wchar_t* text) {
        text_ = text;
        AppendHeader();
        return *this;
    }

    operator const std::wstring&() const { return text_; }
    operator std::wstring&() { return text_; }
    bool operator==(const XmlInfo& other) const { return text_ == other.text_; }

    void AppendHeader();

private:
    std::wstring text_;
};

std::wostream& operator<<(std::wostream& out, const XmlInfo& value);
// The whole rest of the stream, then the declaration rule.
std::wistream& operator>>(std::wistream& in, XmlInfo& value);
// The text in Windows-1251 (a character it cannot carry throws).
std::ostream& operator<<(std::ostream& out, const XmlInfo& value);
// The rest of the stream decoded from Windows-1251, then the declaration rule.
std::istream& operator>>(std::istream& in, XmlInfo& value);

}  // namespace ovra
