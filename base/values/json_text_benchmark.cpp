// JSON text of dynamic values against nlohmann::json and RapidJSON: writing and reading a
// document of about 1 MB of mixed objects and arrays, as wide text and as UTF-8 bytes.
// nlohmann::json does the same work as ours (a sorted std::map per object, owned strings);
// it reads wide text through its UTF-32 input and writes it as UTF-8 turned into wide text.
// RapidJSON (UTF-32 for the wide form) keeps its DOM in a pool, unsorted: the lower bound.
// Each library writes the tree that its own reader built from the text.
// Prints Google Benchmark's table, then the ratio of our CPU time to each peer's for each
// pair, of the medians over the repetitions (interleaved, so that the machine's other work
// weighs on both sides alike):
//
//   build/bin/json_text_benchmark --benchmark_repetitions=10
//       --benchmark_enable_random_interleaving=true      (one command line)
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/text/encoding.h"
#include "base/values/any_value.h"
#include "tests/benchmark_display_reporter.h"

namespace {

using WideEncoding = rapidjson::UTF32<wchar_t>;
using WideDocument = rapidjson::GenericDocument<WideEncoding>;
using WideBuffer = rapidjson::GenericStringBuffer<WideEncoding>;

// Records of every kind of value, until the compact text reaches about 1 MB.
ovra::AnyValue MakeDocument() {
    ovra::MixedArray records;
    ovra::AnyValue document;
    for (long i = 0; document.ToString().size() < 1000000; ++i) {
        for (long k = 0; k < 500; ++k, ++i) {
            ovra::HashTable nested;
            nested.Emplace(L"x", i % 97);
            nested.Emplace(L"y", ovra::MixedArray(1L, 2.5, L"три", nullptr));
            nested.Emplace(L"z", nullptr);
            ovra::HashTable record;
            record.Emplace(L"id", i);
            record.Emplace(L"name", L"user_" + std::to_wstring(i) + L" Пользователь \"q\"");
            record.Emplace(L"score", static_cast<double>(i) * 1.25 + 0.001);
            record.Emplace(L"active", i % 3 == 0);
            record.Emplace(L"tags", ovra::MixedArray(L"alpha", L"beta", i % 10, false));
            record.Emplace(L"nested", std::move(nested));
            records.EmplaceBack(std::move(record));
        }
        document = records;
    }
    return document;
}

const ovra::AnyValue& Document() {
    static const ovra::AnyValue document = MakeDocument();
    return document;
}
const std::wstring& WideText() {
    static const std::wstring text = Document().ToString();
    return text;
}
// The document as read back from its text: the writers of every library write a tree that
// their own reader built from the same text, laid out in memory as reading lays it out.
const ovra::AnyValue& ReadDocument() {
    static const ovra::AnyValue document = [] {
        ovra::AnyValue value;
        value.FromString(WideText());
        return value;
    }();
    return document;
}
const std::string& Utf8Text() {
    static const std::string text = ovra::EncodeString<ovra::Encoding::UTF8>(
        WideText().data(), WideText().size(), ovra::ExceptionThrowPolicy());
    return text;
}

// UTF-8 to wide text, for the peer that only writes UTF-8 (the text is valid UTF-8).
std::wstring WideFromUtf8(const std::string& bytes) {
    std::wstring text;
    text.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        char32_t c = n == 1 ? b : b & (0x7F >> n);
        for (int k = 1; k < n; ++k)
            c = (c << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
        text.push_back(static_cast<wchar_t>(c));
        i += n;
    }
    return text;
}

void SetBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Utf8Text().size()));
}

void OvraWriteWide(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ReadDocument().ToString());
    SetBytes(state);
}

void RapidWriteWide(benchmark::State& state) {
    WideDocument dom;
    dom.Parse(WideText().c_str());
    for (auto _ : state) {
        WideBuffer buffer;
        rapidjson::Writer<WideBuffer, WideEncoding, WideEncoding> writer(buffer);
        dom.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
    SetBytes(state);
}

void NlohmannWriteWide(benchmark::State& state) {
    const nlohmann::json dom = nlohmann::json::parse(Utf8Text());
    for (auto _ : state) benchmark::DoNotOptimize(WideFromUtf8(dom.dump()));
    SetBytes(state);
}

void OvraReadWide(benchmark::State& state) {
    for (auto _ : state) {
        ovra::AnyValue value;
        value.FromString(WideText());
        benchmark::DoNotOptimize(value);
    }
    SetBytes(state);
}

void NlohmannReadWide(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(WideText()));
    SetBytes(state);
}

void RapidReadWideDom(benchmark::State& state) {
    for (auto _ : state) {
        WideDocument dom;
        dom.Parse(WideText().c_str());
        benchmark::DoNotOptimize(dom.IsArray());
    }
    SetBytes(state);
}

void RapidReadWideSax(benchmark::State& state) {
    for (auto _ : state) {
        rapidjson::GenericReader<WideEncoding, WideEncoding> reader;
        rapidjson::BaseReaderHandler<WideEncoding> handler;
        rapidjson::GenericStringStream<WideEncoding> stream(WideText().c_str());
        benchmark::DoNotOptimize(reader.Parse(stream, handler).IsError());
    }
    SetBytes(state);
}

void OvraWriteUtf8(benchmark::State& state) {
    for (auto _ : state) {
        std::string bytes;
        ReadDocument().ToString(ovra::StlContainerAllocator<std::string>(bytes),
                                ovra::Encoding::UTF8);
        benchmark::DoNotOptimize(bytes.data());
    }
    SetBytes(state);
}

void NlohmannWriteUtf8(benchmark::State& state) {
    const nlohmann::json dom = nlohmann::json::parse(Utf8Text());
    for (auto _ : state) benchmark::DoNotOptimize(dom.dump());
    SetBytes(state);
}

void RapidWriteUtf8(benchmark::State& state) {
    rapidjson::Document dom;
    dom.Parse(Utf8Text().c_str());
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        dom.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
    SetBytes(state);
}

void OvraReadUtf8(benchmark::State& state) {
    for (auto _ : state) {
        ovra::AnyValue value;
        value.FromString(Utf8Text(), ovra::Encoding::UTF8);
        benchmark::DoNotOptimize(value);
    }
    SetBytes(state);
}

void NlohmannReadUtf8(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(Utf8Text()));
    SetBytes(state);
}

void RapidReadUtf8Dom(benchmark::State& state) {
    for (auto _ : state) {
        rapidjson::Document dom;
        dom.Parse(Utf8Text().c_str());
        benchmark::DoNotOptimize(dom.IsArray());
    }
    SetBytes(state);
}

BENCHMARK(OvraWriteWide)->Unit(benchmark::kMillisecond);
BENCHMARK(NlohmannWriteWide)->Unit(benchmark::kMillisecond);
BENCHMARK(RapidWriteWide)->Unit(benchmark::kMillisecond);
BENCHMARK(OvraReadWide)->Unit(benchmark::kMillisecond);
BENCHMARK(NlohmannReadWide)->Unit(benchmark::kMillisecond);
BENCHMARK(RapidReadWideDom)->Unit(benchmark::kMillisecond);
BENCHMARK(RapidReadWideSax)->Unit(benchmark::kMillisecond);
BENCHMARK(OvraWriteUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(NlohmannWriteUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(RapidWriteUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(OvraReadUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(NlohmannReadUtf8)->Unit(benchmark::kMillisecond);
BENCHMARK(RapidReadUtf8Dom)->Unit(benchmark::kMillisecond);

// Keeps the CPU time of each run (each repetition) by benchmark, for the ratios.
class RatioReporter : public ovra::benchmarking::DisplayReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        DisplayReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.run_name.function_name].push_back(run.GetAdjustedCPUTime());
        }
    }
    // The median CPU time of the benchmark's runs, or 0 when it did not run.
    double Median(const std::string& name) const {
        const auto found = times.find(name);
        if (found == times.end() || found->second.empty()) return 0;
        std::vector<double> sorted = found->second;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t n = sorted.size();
        return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
    }
    std::map<std::string, std::vector<double>> times;
};

void PrintRatio(const RatioReporter& reporter, const char* ours, const char* theirs) {
    const double a = reporter.Median(ours);
    const double b = reporter.Median(theirs);
    if (a == 0 || b == 0) return;
    std::printf("%-14s / %-18s = %6.2f\n", ours, theirs, a / b);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::printf("document: %zu characters, %zu UTF-8 bytes\n", WideText().size(),
                Utf8Text().size());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nCPU time ratios of the medians (ours / peer's; below 1 is faster):\n");
    PrintRatio(reporter, "OvraWriteWide", "NlohmannWriteWide");
    PrintRatio(reporter, "OvraReadWide", "NlohmannReadWide");
    PrintRatio(reporter, "OvraWriteUtf8", "NlohmannWriteUtf8");
    PrintRatio(reporter, "OvraReadUtf8", "NlohmannReadUtf8");
    PrintRatio(reporter, "OvraWriteWide", "RapidWriteWide");
    PrintRatio(reporter, "OvraReadWide", "RapidReadWideDom");
    PrintRatio(reporter, "OvraReadWide", "RapidReadWideSax");
    PrintRatio(reporter, "OvraWriteUtf8", "RapidWriteUtf8");
    PrintRatio(reporter, "OvraReadUtf8", "RapidReadUtf8Dom");
    benchmark::Shutdown();
    return 0;
}
