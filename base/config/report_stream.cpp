/*
 * Encodes the whole text before touching the stream, so a character that cannot be encoded leaves
 * the earlier output unchanged.
 */
#include "base/config/report_stream.h"

#include "base/text/encoding.h"

namespace ovra::detail {

void WriteCp1251(std::stringstream& out, StringView text) {
    const std::string bytes =
        EncodeString(text.data(), text.size(), Encoding::Windows1251, ExceptionThrowPolicy());
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace ovra::detail
