/*
 * Writes a time point as Boost's to_simple_string gives it; that text is plain ASCII, so the wide
 * form widens it char by char without decoding.
 */
#include "base/text/stringify_ptime.h"

#include <boost/date_time/posix_time/posix_time.hpp>

namespace ovra {

void Stringify<boost::posix_time::ptime>::ToString(const Allocator<wchar_t>& out,
                                                   const boost::posix_time::ptime& value) {
    const std::string text = boost::posix_time::to_simple_string(value);
    // The loop below must fill exactly the text.size() characters reserved here.
    wchar_t* dst = detail::WriteUninitialized(out, text.size());
    for (char c : text) *dst++ = static_cast<wchar_t>(static_cast<unsigned char>(c));
}

void Stringify<boost::posix_time::ptime>::ToString(const Allocator<char>& out,
                                                   const boost::posix_time::ptime& value) {
    const std::string text = boost::posix_time::to_simple_string(value);
    detail::WriteText(out, text.data(), text.size());
}

}  // namespace ovra
