// Helpers shared by the RPC library's tests: JSON written by the allocator writer, and
// readers parsed from text with ownership.
#pragma once

#include <memory>
#include <string>

#include "base/files/test_temp_folder.h"
#include "base/text/allocator.h"
#include "rpc/json_object_reader.h"
#include "rpc/json_object_writer.h"

namespace ovra::rpc::test {

using ovra::test::ThrownMessage;

// The text the function writes through an AllocatorJsonObjectWriter of that protocol.
template <class F>
std::wstring WriteJson(F&& write, int protocol = 1) {
    std::wstring text;
    StlContainerAllocator<std::wstring> out(text);
    {
        AllocatorJsonObjectWriter writer(out);
        writer.SetProtocolVersion(protocol);
        write(writer);
    }
    return text;
}

inline std::unique_ptr<IObjectReader> Parse(const std::wstring& text, int protocol = 0) {
    return std::unique_ptr<IObjectReader>(JsonParse(std::wstring(text), protocol));
}

}  // namespace ovra::rpc::test
