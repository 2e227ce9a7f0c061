// JSON-multipart bodies ("CONTENT-TYPE\0BODY"): construction fails only with ParseError;
// every value of a body that reads is read as text, as bytes and as a file, which fails
// only with the library's errors.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "base/text/exception.h"
#include "base/values/rpc_file.h"
#include "fuzz/fuzz_support.h"
#include "rpc/json_multipart_reader.h"
#include "rpc/rpc_errors.h"

namespace {

using namespace ovra;

void Visit(const IObjectReader& reader, int depth) {
    if (depth > 64) return;
    const int type = reader.Type();
    if (type == IObjectReader::Object || type == IObjectReader::Array) {
        try {
            reader.IterateAll([depth](boost::optional<StringView>, const IObjectReader& child) {
                Visit(child, depth + 1);
            });
        } catch (const Exception&) {
        }
        return;
    }
    try {
        std::wstring text;
        reader.ReadString(text);
    } catch (const Exception&) {
    }
    try {
        std::ostringstream bytes;
        reader.Read(bytes);
    } catch (const Exception&) {
    }
    try {
        RpcFile file;
        reader.Read(file);
    } catch (const Exception&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const auto parts = fuzz::Split(data, size, 2);
    const std::wstring contentType = fuzz::Wide(parts[0]);
    try {
        rpc::RootJsonMultipartObjectReader reader(StringView(contentType), parts[1]);
        Visit(reader, 0);
    } catch (const rpc::ParseError&) {
    }
    return 0;
}
