// ovra::IDataConsumer: a sink that receives a response body piece by piece: the headers and
// status first, then data blocks or byte ranges of files in content order, then the end or
// a failure.
//
//   void Answer(ovra::IDataConsumer& consumer, const ovra::HttpHeaders& headers) {
//       consumer.OnBegin(headers, nullptr, L"200");
//       std::string body = "{}";
//       consumer.OnData(body.data(), body.size());
//       consumer.OnEnd();
//   }
#pragma once

#include <cstdint>

#include "base/text/string_view.h"

namespace ovra {

class FileChunk;
class HttpHeaders;

class IDataConsumer {
public:
    virtual ~IDataConsumer();
    // Progress notes of the transfer (total bytes expected, bytes so far); may be ignored.
    virtual void OnProgress(uint64_t total, uint64_t done) = 0;
    // The transfer was restarted from the beginning; may be ignored.
    virtual void OnRestart() = 0;
    // The response's headers and status code text; `context` is the transport's own.
    virtual void OnBegin(const HttpHeaders& headers, const void* context,
                         const StringView& status) = 0;
    virtual void OnEnd() = 0;
    virtual void OnData(const char* data, uint64_t size) = 0;
    virtual void OnFileChunk(const FileChunk& chunk) = 0;
    virtual void OnFail() = 0;
};

}  // namespace ovra
