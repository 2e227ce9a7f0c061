// Helpers shared by the RPC library's tests: JSON written by the allocator writer, and
// readers parsed from text with ownership.
#pragma once

#include <memory>
#include <string>

#include "base/files/test_temp_folder.h"
#include "base/text/allocator.h"
#include "rpc/json_object_reader.h"
#include "rpc/json_object_writer.h"
#include "rpc/json_sax.h"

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

// A streaming-parse handler that takes every event; a test overrides those it looks at.
struct AcceptingJsonSaxHandler : AbstractJsonSAXContentHandler {
    bool Null() override { return true; }
    bool Bool(bool) override { return true; }
    bool Int64(int64_t) override { return true; }
    bool Double(double) override { return true; }
    bool String(StringView) override { return true; }
    bool StartObject() override { return true; }
    bool Key(StringView) override { return true; }
    bool EndObject(uint32_t) override { return true; }
    bool StartArray() override { return true; }
    bool EndArray(uint32_t) override { return true; }
};

inline std::unique_ptr<IObjectReader> Parse(const std::wstring& text, int protocol = 0) {
    return std::unique_ptr<IObjectReader>(JsonParse(std::wstring(text), protocol));
}

}  // namespace ovra::rpc::test
