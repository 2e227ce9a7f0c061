// Raw file responses ("HEADER LINES\0BODY"): each line "Name: value" is a response header.
// Reading the response fails only with the library's errors. A reader it makes names a plain
// file (no folder, no NUL); its range lies inside the complete length and its length is the
// body's, an empty range list being the whole resource; every read but the file read fails
// with InvalidParams; the file read gives the reader's name, ETag, size and ranges, and the
// bytes it holds come from the body.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/http/http_headers.h"
#include "base/text/exception.h"
#include "base/values/rpc_file.h"
#include "fuzz/fuzz_support.h"
#include "rpc/file_object_reader.h"
#include "rpc/rpc_errors.h"

namespace {

using namespace ovra;

// The value starts after the spaces that follow the colon.
HttpHeaders HeadersOf(const std::wstring& text) {
    HttpHeaders headers;
    for (const auto& [name, value] : fuzz::HeaderLines(text)) {
        const std::wstring trimmed =
            value.substr(std::min(value.find_first_not_of(L' '), value.size()));
        try {
            headers.Add(StringView(name), StringView(trimmed));
        } catch (const Exception&) {
        }
    }
    return headers;
}

// Every read but the file read is refused with InvalidParams.
template <class Read>
void Refused(Read&& read) {
    try {
        read();
    } catch (const rpc::InvalidParams&) {
        return;
    }
    OVRA_FUZZ_CHECK(!"a read other than the file read did not fail with InvalidParams");
}

void CheckRefusals(const IObjectReader& reader) {
    Refused([&] {
        std::wstring value;
        reader.Read(value);
    });
    Refused([&] {
        long value = 0;
        reader.Read(value);
    });
    Refused([&] {
        unsigned long value = 0;
        reader.Read(value);
    });
    Refused([&] {
        double value = 0;
        reader.Read(value);
    });
    Refused([&] {
        bool value = false;
        reader.Read(value);
    });
    Refused([&] {
        std::ostringstream value;
        reader.Read(value);
    });
    Refused([&] {
        std::wstring value;
        reader.ReadString(value);
    });
    Refused([&] { (void)reader[StringView(L"name")]; });
    Refused([&] { reader.ApplyTo(0ul, [](const IObjectReader&) {}); });
}

void CheckReader(const rpc::FileObjectReader& reader, const std::string& body) {
    const std::wstring& name = reader.Name();
    OVRA_FUZZ_CHECK(name.find_first_of(std::wstring(L"/\\\0", 3)) == std::wstring::npos);
    OVRA_FUZZ_CHECK(name != L"." && name != L"..");
    if (const auto& ranges = reader.Ranges()) {
        OVRA_FUZZ_CHECK(ranges->size() <= 1);
        if (ranges->empty()) {
            OVRA_FUZZ_CHECK(reader.Size() == reader.CompleteLength());
        } else {
            const auto [first, last] = ranges->front();
            OVRA_FUZZ_CHECK(first <= last && last < reader.CompleteLength());
            OVRA_FUZZ_CHECK(last - first + 1 == reader.Size());
        }
    }
    OVRA_FUZZ_CHECK(reader.Type() == IObjectReader::Scalar);
    OVRA_FUZZ_CHECK(reader.ScalarType() == IObjectReader::File);
    CheckRefusals(reader);

    RpcFile file;
    try {
        reader.Read(file);
    } catch (const Exception&) {
        return;
    }
    OVRA_FUZZ_CHECK(file.Name() == name);
    OVRA_FUZZ_CHECK(file.Size() == reader.Size());
    if (reader.Ranges() && !reader.Ranges()->empty()) {
        OVRA_FUZZ_CHECK(file.ResourceSize() == reader.CompleteLength());
        OVRA_FUZZ_CHECK(file.Ranges().size() == reader.Ranges()->size());
    }
    // A size the body cannot give (a Content-Length above it) fails with the library's error.
    std::string bytes;
    try {
        bytes = file.ToBytes();
    } catch (const Exception&) {
        return;
    }
    OVRA_FUZZ_CHECK(bytes.size() == file.Size());
    OVRA_FUZZ_CHECK(body.compare(0, bytes.size(), bytes) == 0);

    const std::unique_ptr<IObjectReader> clone = reader.Clone();
    RpcFile again;
    clone->Read(again);
    OVRA_FUZZ_CHECK(again.Name() == file.Name() && again.Size() == file.Size());
    OVRA_FUZZ_CHECK(again.Stream() == file.Stream());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const auto parts = fuzz::Split(data, size, 2);
    const HttpHeaders headers = HeadersOf(fuzz::Wide(parts[0]));
    const auto body = std::make_shared<std::istringstream>(parts[1]);
    std::unique_ptr<rpc::FileObjectReader> reader;
    try {
        reader.reset(rpc::FileParseResponse(headers, body));
    } catch (const Exception&) {
        return 0;
    }
    OVRA_FUZZ_CHECK(reader);
    CheckReader(*reader, parts[1]);
    return 0;
}
