// Shared pieces of the asynchronous client's tests: one plain and one TLS test server for the
// whole test program, URLs on them, settings that trust the servers' self-signed
// certificate, a bounded wait for a response so that a broken engine fails a test instead
// of hanging it, and the process's resident memory.
#pragma once

#include <gtest/gtest.h>

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/iostreams/copy.hpp>
#include <boost/iostreams/filter/gzip.hpp>
#include <boost/iostreams/filtering_stream.hpp>
#include <cctype>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "base/datetime/date_time.h"
#include "base/process/future.h"
#include "base/text/encoding.h"
#include "base/text/sanitizers.h"
#include "communication/async_http/client.h"
#include "communication/async_http/test_http_server.h"

#if defined(OVRA_ADDRESS_SANITIZER)
// Declared by Clang's <sanitizer/allocator_interface.h>, which GCC does not ship.
extern "C" void __sanitizer_purge_allocator();
#endif

namespace ovra::communication::async_http::test {

// Resident memory of the process in bytes. AddressSanitizer keeps freed blocks in its
// quarantine (256 MiB by default) before reusing them: those are returned first, so only
// what the process still holds counts.
inline uint64_t ResidentBytes() {
#if defined(OVRA_ADDRESS_SANITIZER)
    __sanitizer_purge_allocator();
#endif
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
    }
    return 0;
}

struct Servers {
    ovra::test::TestHttpServer http{false};
    ovra::test::TestHttpServer https{true};
};

// Started on first use, stopped at exit.
inline Servers& TestServers() {
    static Servers servers;
    return servers;
}

inline std::wstring HttpUrl(const std::wstring& path, const wchar_t* host = L"127.0.0.1") {
    return std::wstring(L"http://") + host + L":" + std::to_wstring(TestServers().http.Port()) +
           path;
}

inline std::wstring HttpsUrl(const std::wstring& path, const wchar_t* host = L"127.0.0.1") {
    return std::wstring(L"https://") + host + L":" + std::to_wstring(TestServers().https.Port()) +
           path;
}

// Settings that accept the test servers' certificate.
inline Settings TrustingSettings() {
    Settings settings;
    ServerAuthOptions options;
    options.ignoreSslErrors = true;
    settings.serverOptions = options;
    return settings;
}

inline std::unique_ptr<Request> MakeRequest(const std::wstring& url) {
    auto request = std::make_unique<Request>(url);
    request->SetSettings(TrustingSettings());
    return request;
}

// The response, or a test failure after a minute (an engine that never answers).
inline Response Await(Future<Response> future) {
    if (!future.WaitFor(DateTimeDelta(boost::posix_time::seconds(60)))) {
        ADD_FAILURE() << "no response within a minute";
        throw std::runtime_error("no response");
    }
    return future.Get();
}

inline std::string Body(Response& response) {
    std::ostringstream text;
    response.Data().seekg(0);
    text << response.Data().rdbuf();
    return text.str();
}

// For messages of failed checks.
inline std::string Narrow(const std::wstring& text) {
    return EncodeString<Encoding::UTF8>(text.data(), text.size(),
                                        ovra::detail::BaseReplacePolicy<char>('?'));
}

// Whether the echoed text holds the line, ignoring case (header names go out upper-cased).
inline bool Holds(std::string text, std::string line) {
    for (std::string* s : {&text, &line}) {
        for (char& c : *s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text.find(line) != std::string::npos;
}

// The bytes a gzip stream holds; "(not gzip)" when it is damaged or cut.
inline std::string Gunzip(const std::string& packed) {
    std::istringstream in(packed);
    boost::iostreams::filtering_istream filter;
    filter.push(boost::iostreams::gzip_decompressor());
    filter.push(in);
    std::ostringstream out;
    try {
        boost::iostreams::copy(filter, out);
    } catch (const std::exception&) {
        return "(not gzip)";
    }
    return out.str();
}

inline std::string Pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = ovra::test::PatternByte(i);
    return bytes;
}

}  // namespace ovra::communication::async_http::test
