/*
 * Turns an application version into UTF-8 page text, with "..." standing in while all four numbers
 * are zero.
 */
#include "installer/ui/pages/version_display_text.h"

#include "base/text/encoding.h"

namespace ovra::zenkard {

std::string VersionToDisplayText(const ApplicationVersion& version) {
    if (version.major == 0 && version.minor == 0 && version.build == 0 && version.revision == 0) {
        return "...";
    }
    const std::wstring text = version.ToString();
    return ovra::EncodeString<ovra::Encoding::UTF8>(text.data(), text.size(),
                                                    ovra::detail::BaseReplacePolicy<char>(' '));
}

}  // namespace ovra::zenkard
