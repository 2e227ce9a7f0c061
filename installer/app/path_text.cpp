/*
 * Both directions go through the path's native byte string and name the same encoding, so valid
 * text survives a round trip.
 */
#include "installer/app/path_text.h"

#include "installer/app/log_lines.h"

namespace ovra::zenkard {

std::wstring PathToWide(const boost::filesystem::path& path) {
    return DecodeToWString(BinaryStringView(path.native()), Encoding::FileSystem);
}

boost::filesystem::path WideToPath(const std::wstring& text) {
    return boost::filesystem::path(EncodeToString(StringView(text), Encoding::FileSystem));
}

}  // namespace ovra::zenkard
