// Range and Content-Range values ("SIZE\0VALUE"): reading fails only with the library's
// errors; accepted ranges lie within the resource, their lengths add up to Size(), and the
// ranges written back as a value read again to the same list; the range stream of a small
// resource holds Size() bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "base/text/exception.h"
#include "fuzz/fuzz_support.h"
#include "rpc/ranges.h"

namespace {

using ovra::rpc::Ranges;

// Feeds one text to both header parsers and checks each accepted result by its own invariants and
// by a round trip. CheckRange rebuilds its value through RangeValue, and CheckContentRange
// composes its own. Size() means different things on the two paths: the sum of the range lengths
// for Range, the complete resource length for Content-Range.
std::wstring RangeValue(const Ranges& ranges) {
    std::wstring text = L"bytes=";
    for (const auto& [first, last] : ranges.List()) {
        // The prefix "bytes=" is 6 characters, so a longer text already holds a range: 0-4 and
        // 10-19 give "bytes=0-4,10-19".
        if (text.size() > 6) text += L",";
        text += std::to_wstring(first) + L"-" + std::to_wstring(last);
    }
    return text;
}

void CheckRange(const std::wstring& value, unsigned long size) {
    Ranges ranges;
    try {
        if (!ranges.Calc(value, size)) return;
    } catch (const ovra::Exception&) {
        return;
    }
    OVRA_FUZZ_CHECK(!ranges.List().empty());
    unsigned long total = 0;
    for (const auto& [first, last] : ranges.List()) {
        OVRA_FUZZ_CHECK(first <= last && last < size);
        // ~total is the largest unsigned long minus total, so this proves that the addition below
        // cannot wrap.
        OVRA_FUZZ_CHECK(last - first < ~total);
        total += last - first + 1;
    }
    OVRA_FUZZ_CHECK(total == ranges.Size());

    Ranges again;
    OVRA_FUZZ_CHECK(again.Calc(RangeValue(ranges), size));
    OVRA_FUZZ_CHECK(again.List() == ranges.List() && again.Size() == ranges.Size());

    // Bounds the memory and copying that huge but valid sizes would cost.
    if (size <= 4096 && total <= 65536) {
        std::istringstream resource(std::string(size, 'x'));
        const auto stream = ranges.CreateRangeStream(resource);
        std::ostringstream copied;
        copied << stream->rdbuf();
        OVRA_FUZZ_CHECK(copied.str().size() == total);
    }
}

void CheckContentRange(const std::wstring& value) {
    Ranges ranges;
    try {
        if (!ranges.Calc(value)) return;
    } catch (const ovra::Exception&) {
        return;
    }
    const unsigned long complete = ranges.Size();
    OVRA_FUZZ_CHECK(ranges.List().size() <= 1);
    // An empty list stands for the whole resource. A complete length of 0 would wrap here, and the
    // check after the block rejects it.
    unsigned long first = 0, last = complete - 1;
    if (!ranges.List().empty()) {
        first = ranges.List()[0].first;
        last = ranges.List()[0].second;
        OVRA_FUZZ_CHECK(first <= last && last < complete);
        // A full range must be kept as an empty list: "bytes 0-9/10" gives no entry and Size() 10.
        OVRA_FUZZ_CHECK(!(first == 0 && last == complete - 1));
    }
    OVRA_FUZZ_CHECK(complete > 0);
    Ranges again;
    OVRA_FUZZ_CHECK(again.Calc(L"bytes " + std::to_wstring(first) + L"-" + std::to_wstring(last) +
                               L"/" + std::to_wstring(complete)));
    OVRA_FUZZ_CHECK(again.List() == ranges.List() && again.Size() == complete);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const auto parts = ovra::fuzz::Split(data, size, 2);
    // Text without a leading number gives 0, and a number too large gives the maximum unsigned
    // long.
    const unsigned long resource = std::strtoul(parts[0].c_str(), nullptr, 10);
    const std::wstring value = ovra::fuzz::Wide(parts[1]);
    CheckRange(value, resource);
    CheckContentRange(value);
    return 0;
}
