#include "rpc/xml_prescan.h"

#include <cwctype>
#include <optional>
#include <string>
#include <utility>

namespace ovra::rpc::detail {

namespace {

using Text = std::wstring_view;

// The position after `end` found from `from`, or npos.
std::size_t After(Text text, std::size_t from, Text end) {
    const std::size_t found = text.find(end, from);
    return found == Text::npos ? Text::npos : found + end.size();
}

// The position after the '>' that ends a tag, quoted attribute values stepped over.
std::size_t AfterTag(Text text, std::size_t from) {
    for (std::size_t i = from; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'"' || c == L'\'') {
            i = text.find(c, i + 1);
            if (i == Text::npos) return Text::npos;
        } else if (c == L'>') {
            return i + 1;
        }
    }
    return Text::npos;
}

// The position after the '>' that ends a DOCTYPE, bracketed internal subsets stepped over
// as a whole (quotes play no part, as for the reader).
std::size_t AfterDoctype(Text text, std::size_t from) {
    int open = 0;
    for (std::size_t i = from; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c == L'[') {
            ++open;
        } else if (c == L']' && open > 0) {
            --open;
        } else if (c == L'>' && open == 0) {
            return i + 1;
        }
    }
    return Text::npos;
}

bool IsDoctype(Text rest) {
    return rest.size() > 9 && rest.starts_with(L"<!DOCTYPE") && std::iswspace(rest[9]);
}

// What starts at a '<': a start or end tag, or markup the reader steps over whole (a
// comment, CDATA section, processing instruction or declaration).
enum class MarkupKind { StartTag, EndTag, Other };

struct Markup {
    MarkupKind kind;
    // The position after the markup, or npos when the text stops inside it.
    std::size_t end;
};

Markup MarkupAt(Text text, std::size_t open) {
    const Text rest = text.substr(open);
    if (rest.starts_with(L"<!--")) return {MarkupKind::Other, After(text, open + 4, L"-->")};
    if (rest.starts_with(L"<![CDATA[")) return {MarkupKind::Other, After(text, open + 9, L"]]>")};
    if (rest.starts_with(L"<?")) return {MarkupKind::Other, After(text, open + 2, L"?>")};
    if (IsDoctype(rest)) return {MarkupKind::Other, AfterDoctype(text, open + 9)};
    if (rest.starts_with(L"<!")) return {MarkupKind::Other, After(text, open + 2, L">")};
    const MarkupKind kind = rest.starts_with(L"</") ? MarkupKind::EndTag : MarkupKind::StartTag;
    return {kind, AfterTag(text, open + 1)};
}

// A reference at the start of `text` ("&#...;") above U+007F and within Unicode: its
// character and its length.
std::optional<std::pair<wchar_t, std::size_t>> WideReference(Text text) {
    if (!text.starts_with(L"&#")) return std::nullopt;
    std::size_t i = 2;
    const bool hex = i < text.size() && text[i] == L'x';
    if (hex) ++i;
    const std::size_t digits = i;
    unsigned long code = 0;
    for (; i < text.size() && code <= 0x10FFFF; ++i) {
        const wchar_t c = text[i];
        unsigned value;
        if (c >= L'0' && c <= L'9') {
            value = c - L'0';
        } else if (hex && c >= L'a' && c <= L'f') {
            value = c - L'a' + 10;
        } else if (hex && c >= L'A' && c <= L'F') {
            value = c - L'A' + 10;
        } else {
            break;
        }
        code = code * (hex ? 16 : 10) + value;
    }
    if (i == digits || i >= text.size() || text[i] != L';') return std::nullopt;
    if (code < 0x80 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    return std::make_pair(static_cast<wchar_t>(code), i + 1);
}

// Appends the stretch with its wide references resolved.
void AppendResolved(Text stretch, std::wstring& out) {
    for (std::size_t i = 0; i < stretch.size();) {
        if (const auto reference = WideReference(stretch.substr(i))) {
            out += reference->first;
            i += reference->second;
        } else {
            out += stretch[i++];
        }
    }
}

// Appends a start or end tag, resolving references inside quoted values only.
void AppendTag(Text tag, std::wstring& out) {
    for (std::size_t i = 0; i < tag.size(); ++i) {
        const wchar_t c = tag[i];
        out += c;
        if (c != L'"' && c != L'\'') continue;
        const std::size_t close = tag.find(c, i + 1);
        AppendResolved(tag.substr(i + 1, close - i - 1), out);
        if (close == Text::npos) return;
        out += c;
        i = close;
    }
}

}  // namespace

std::wstring ResolveWideCharacterReferences(Text text) {
    std::wstring out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find(L'<', i);
        AppendResolved(text.substr(i, open - i), out);
        if (open == Text::npos) break;
        const Markup markup = MarkupAt(text, open);
        const Text whole =
            text.substr(open, markup.end == Text::npos ? Text::npos : markup.end - open);
        if (markup.kind == MarkupKind::Other) {
            out += whole;
        } else {
            AppendTag(whole, out);
        }
        i = markup.end;
    }
    return out;
}

bool XmlNestingExceeds(Text text, unsigned limit) {
    // The reader stops at the first NUL character.
    text = text.substr(0, text.find(L'\0'));
    unsigned depth = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        i = text.find(L'<', i);
        if (i == Text::npos) break;
        const Markup markup = MarkupAt(text, i);
        if (markup.kind == MarkupKind::EndTag) {
            if (depth > 0) --depth;
        } else if (markup.kind == MarkupKind::StartTag && markup.end != Text::npos) {
            if (text[markup.end - 2] != L'/' && ++depth > limit) return true;
        }
        i = markup.end;
    }
    return false;
}

}  // namespace ovra::rpc::detail
