// ovra::ContentDisposition, the parsed value of a "Content-Disposition" header: the
// disposition type, the form field name and the file name, plain or in the extended,
// percent-encoded UTF-8 form ("filename*").
//
//   auto d = ovra::ParseContentDispositionChecked(L"attachment; filename=\"a b.txt\"");
//   d.filename = L"c.txt";
//   std::wstring text = ovra::ToWString(d);  // L"attachment; filename=\"c.txt\""
#pragma once

#include <boost/optional/optional.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "base/text/allocator.h"
#include "base/text/destringify.h"
#include "base/text/string_view.h"
#include "base/text/stringify.h"

namespace ovra {

struct ContentDisposition {
    enum Type : int32_t { Inline = 0, Attachment = 1, FormData = 2 };

    Type type = Inline;
    boost::optional<std::wstring> name;
    // Already decoded when it came from "filename*".
    boost::optional<std::wstring> filename;
    // 1 when the file name came from "filename*" and is written back in that form.
    int32_t extendedFilename = 0;

    bool operator==(const ContentDisposition& other) const;
    bool operator!=(const ContentDisposition& other) const { return !(*this == other); }
    // By (type, extendedFilename, name, filename); an absent text before any present one.
    bool operator<(const ContentDisposition& other) const;
};

// Parses a header value ("inline", "attachment" or "form-data" and the parameters "name",
// "filename" and "filename*"). Every failure is logged and thrown as ovra::Exception with
// code -1 and the translated internal-error user message; invalid UTF-8 in "filename*"
// raises ovra::EncodeException.
template <>
struct DeStringify<ContentDisposition> {
    static ContentDisposition FromString(const StringView& text);
};

// The header text: the type, then the name and file-name parameters that are present.
template <>
struct Stringify<ContentDisposition> {
    static void ToString(const Allocator<wchar_t>& out, const ContentDisposition& value);
    // The same text as UTF-8 bytes.
    static void ToString(const Allocator<char>& out, const ContentDisposition& value);
};

// DeStringify<ContentDisposition>::FromString with every failure as ovra::DeStringifyError.
ContentDisposition ParseContentDispositionChecked(const StringView& text);

}  // namespace ovra

// Equal values hash equally; an absent text hashes as the empty one.
template <>
struct std::hash<ovra::ContentDisposition> {
    std::size_t operator()(const ovra::ContentDisposition& value) const;
};
