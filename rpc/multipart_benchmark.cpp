// Reading a JSON-multipart body whose file part holds 4 MiB of text that keeps repeating the
// start of the delimiter, with boundaries of 8 and of 70 characters (the longest allowed).
// Prints Google Benchmark's table; the two rows should take about the same time, the search
// being linear in the body's length whatever the boundary.
//
//   build/bin/multipart_benchmark
#include <benchmark/benchmark.h>

#include <string>

#include "rpc/json_multipart_reader.h"

namespace {

// "Запрос" in UTF-8.
const char kRequestName[] = "\xd0\x97\xd0\xb0\xd0\xbf\xd1\x80\xd0\xbe\xd1\x81";

// A file part whose data is the delimiter less its last character, again and again.
std::string MakeBody(const std::string& boundary) {
    const std::string near = "--" + boundary.substr(0, boundary.size() - 1);
    std::string data;
    while (data.size() < 4 * 1024 * 1024) data += near;
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + kRequestName +
           "\"\r\n\r\n[1]\r\n--" + boundary +
           "\r\nContent-Disposition: form-data; name=\"f\"; filename=\"f.bin\"\r\n\r\n" + data +
           "\r\n--" + boundary + "--";
}

void BM_Multipart(benchmark::State& state) {
    const std::string boundary(static_cast<std::size_t>(state.range(0)), 'q');
    const std::string body = MakeBody(boundary);
    const std::wstring type =
        L"multipart/form-data; boundary=" + std::wstring(boundary.begin(), boundary.end());
    for (auto _ : state) {
        ovra::rpc::RootJsonMultipartObjectReader reader(ovra::StringView(type), body);
        benchmark::DoNotOptimize(reader.Type());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
}
BENCHMARK(BM_Multipart)->Arg(8)->Arg(70)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
