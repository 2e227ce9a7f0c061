// The positional formatter's pattern: any pattern gives either the text a plain reading of
// the pattern gives ("%%" a percent sign, "%N%" the N-th argument for an unsigned decimal N
// from 1 to the number of arguments) or the formatter's own error where that reading finds
// none.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "base/text/exception.h"
#include "base/text/format.h"
#include "fuzz/fuzz_support.h"

namespace {

// The expected text, or nothing where the pattern is malformed.
std::optional<std::wstring> Expected(const std::wstring& pattern, const std::wstring (&args)[3]) {
    std::wstring out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != L'%') {
            out += pattern[i];
            continue;
        }
        const std::size_t close = pattern.find(L'%', i + 1);
        if (close == std::wstring::npos) return std::nullopt;
        const std::wstring index = pattern.substr(i + 1, close - i - 1);
        i = close;
        if (index.empty()) {
            out += L'%';
            continue;
        }
        uint64_t n = 0;
        for (const wchar_t c : index) {
            if (c < L'0' || c > L'9') return std::nullopt;
            n = n * 10 + static_cast<uint64_t>(c - L'0');
            if (n > UINT32_MAX) return std::nullopt;
        }
        if (n == 0 || n > 3) return std::nullopt;
        out += args[n - 1];
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::wstring pattern =
        ovra::fuzz::Wide(std::string(reinterpret_cast<const char*>(data), size));
    const std::wstring word = L"текст";
    // Each argument's own text, as a lone placeholder gives it.
    static const std::wstring args[3] = {ovra::Format(L"%1%", 42), ovra::Format(L"%1%", word),
                                         ovra::Format(L"%1%", 2.5)};
    std::optional<std::wstring> actual;
    try {
        actual = ovra::Format(pattern, 42, word, 2.5);
    } catch (const ovra::Exception&) {
    }
    OVRA_FUZZ_CHECK(actual == Expected(pattern, args));
    return 0;
}
