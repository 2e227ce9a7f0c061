// The double nearest to a number's text (NearestDouble of json_rapidjson.h).
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

#include "rpc/json_rapidjson.h"

namespace ovra::rpc::detail {

namespace {

double NearestOfNarrow(const char* text, std::size_t length, double parsed) {
    double value = 0;
    const std::from_chars_result result = std::from_chars(text, text + length, value);
    if (result.ec == std::errc() && result.ptr == text + length) return value;
    // Out of range: below the least double it is the zero of its sign; beyond the largest
    // one (which the parser only lets pass where it rounds down) its own reading stays.
    if (result.ec == std::errc::result_out_of_range && std::fabs(parsed) < 1)
        return length > 0 && text[0] == '-' ? -0.0 : 0.0;
    return parsed;
}

}  // namespace

double NearestDouble(const char* text, std::size_t length, double parsed) {
    return NearestOfNarrow(text, length, parsed);
}

double NearestDouble(const wchar_t* text, std::size_t length, double parsed) {
    // A number's characters are all ASCII.
    char narrow[64];
    std::string large;
    char* out = narrow;
    if (length > sizeof narrow) {
        large.resize(length);
        out = large.data();
    }
    for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<char>(text[i]);
    return NearestOfNarrow(out, length, parsed);
}

}  // namespace ovra::rpc::detail
