/*
 * Writes a filesystem path as text: the wide form decodes the native bytes as UTF-8, while the
 * byte form copies them unchanged, valid UTF-8 or not.
 */
#include <boost/filesystem/path.hpp>

#include "base/text/encoding.h"
#include "base/text/stringify.h"

namespace ovra {

void Stringify<boost::filesystem::path>::ToString(const Allocator<wchar_t>& out,
                                                  const boost::filesystem::path& value) {
    const std::string& bytes = value.native();
    // Malformed bytes become U+FFFD, so different paths can give the same wide text.
    const std::wstring text = DecodeString<Encoding::UTF8>(
        bytes.data(), bytes.size(), detail::BaseReplacePolicy<wchar_t>(L'\uFFFD'));
    detail::WriteText(out, text.data(), text.size());
}

void Stringify<boost::filesystem::path>::ToString(const Allocator<char>& out,
                                                  const boost::filesystem::path& value) {
    const std::string& bytes = value.native();
    detail::WriteText(out, bytes.data(), bytes.size());
}

}  // namespace ovra
