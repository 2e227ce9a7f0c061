/*
 * Builds the two texts that describe a method call in the log. Parameter values go one after
 * another through a size-limited writer into a string, and a final pass over that string replaces
 * the characters outside the accepted set. The label joins the method names with a call number.
 * Neither function keeps state between calls.
 */
#include "base/funclist/invoke_log.h"

#include <algorithm>

#include "base/funclist/param.h"
#include "base/log/log_writer.h"
#include "base/text/allocator.h"
#include "base/text/text_scanning.h"

namespace ovra::detail {
namespace {

constexpr wchar_t kSafeExtras[] = {0x0401, 0x0404, 0x0405, 0x0451, 0x0454, 0x0455, 0x0458,
                                   0x00A9, 0x00AB, 0x00AD, 0x00B0, 0x00B1, 0x00B7, 0x00BB,
                                   0x2013, 0x2014, 0x201A, 0x201C, 0x201D, 0x201E, 0x2026,
                                   0x2030, 0x20AC, 0x2116, 0x2122, 0x0000};

// Whether the character may appear in a rendered parameter text.
bool IsLogSafeChar(wchar_t c) {
    if (c >= 0x20 && c <= 0x7E) return true;
    // The letters А to я form one unbroken range; Ё (0x0401) and ё (0x0451) lie outside it and are
    // found through kSafeExtras.
    if (c >= 0x0410 && c <= 0x044F) return true;
    if (std::find(std::begin(kSafeExtras), std::end(kSafeExtras), c) != std::end(kSafeExtras))
        return true;
    return str_utils::IsWhiteSpace(c);
}

}  // namespace

std::wstring RenderInvokeParameters(const ArrayView<IParam*>& params) {
    std::wstring text;
    if (params.empty()) return text;
    {
        StlContainerAllocator<std::wstring> out(text);
        LogWriter writer(out, 4096);
        const wchar_t* separator = L"";
        for (IParam* param : params) {
            writer.WriteText(separator);
            if (!param) {
                writer.WriteText(L"...");
            } else {
                try {
                    param->WriteValue(writer, nullptr);
                    // Set only after a value was written whole: 1, null, 2 gives "1;", "...;" and
                    // "2;" on three lines, while null, 1 gives "...;1;" on one.
                    separator = L"\n";
                } catch (const LogWriter::Eof&) {
                    writer.WriteText(L"...");
                } catch (...) {
                    writer.WriteText(L"Invalid param value");
                }
            }
            writer.WriteText(L";");
        }
    }
    for (wchar_t& c : text)
        if (!IsLogSafeChar(c)) c = L'_';
    return text;
}

std::wstring InvokeLabel(const StringView& requested, const std::wstring& resolved,
                         uint64_t count) {
    const std::wstring number = std::to_wstring(count);
    std::wstring label = requested.to_string() + L"/" + number;
    // With count 2, A.B resolved to itself gives "A.B/2"; resolved to C.D it gives "A.B/2->C.D/2".
    if (!(requested == StringView(resolved.data(), resolved.size())))
        label += L"->" + resolved + L"/" + number;
    return label;
}

}  // namespace ovra::detail
