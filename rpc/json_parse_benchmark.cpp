// JsonParse of a 10 MB document of mixed objects and arrays into an object reader, then a
// walk over every member and item reading each scalar, against RapidJSON's own DOM parse
// (in place, wide characters) and walk of the same text. Prints Google Benchmark's table,
// then the ratio of our time to RapidJSON's (goal: at most 1.5).
//
//   build/bin/json_parse_benchmark
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "base/serialization/object_reader.h"
#include "rpc/json_object_reader.h"
#include "tests/benchmark_display_reporter.h"

namespace {

using WideEncoding = rapidjson::UTF32<wchar_t>;
using WideDocument = rapidjson::GenericDocument<WideEncoding>;
using WideValue = rapidjson::GenericValue<WideEncoding>;

// Records of every kind of value, until the text reaches 10 MB (of characters).
std::wstring MakeText() {
    std::wstring text = L"[";
    for (long i = 0; text.size() < 10000000; ++i) {
        if (i > 0) text += L',';
        text += L"{\"id\":" + std::to_wstring(i) + L",\"name\":\"user_" + std::to_wstring(i) +
                L" Пользователь \\\"q\\\"\",\"score\":" + std::to_wstring(i * 1.25 + 0.001) +
                L",\"active\":" + (i % 3 == 0 ? L"true" : L"false") +
                L",\"tags\":[\"alpha\",\"beta\"," + std::to_wstring(i % 10) +
                L",false,null],\"nested\":{\"x\":" + std::to_wstring(i % 97) +
                L",\"y\":[1,2.5,\"три\",null],\"z\":null}}";
    }
    text += L"]";
    return text;
}

const std::wstring& Text() {
    static const std::wstring text = MakeText();
    return text;
}

// Totals that keep the walks from being optimised away.
struct Sums {
    long integers = 0;
    double doubles = 0;
    std::size_t characters = 0;
    long others = 0;
};

void Walk(const ovra::IObjectReader& reader, Sums& sums) {
    switch (reader.Type()) {
        case ovra::IObjectReader::Object:
        case ovra::IObjectReader::Array:
            reader.IterateAll(
                [&](boost::optional<ovra::StringView> name, const ovra::IObjectReader& child) {
                    if (name) sums.characters += name->size();
                    Walk(child, sums);
                });
            return;
        case ovra::IObjectReader::Null:
            ++sums.others;
            return;
        default:
            break;
    }
    switch (reader.ScalarType()) {
        case ovra::IObjectReader::Integer: {
            long value = 0;
            reader.Read(value);
            sums.integers += value;
            return;
        }
        case ovra::IObjectReader::Double: {
            double value = 0;
            reader.Read(value);
            sums.doubles += value;
            return;
        }
        case ovra::IObjectReader::String: {
            std::wstring value;
            reader.Read(value);
            sums.characters += value.size();
            return;
        }
        default: {
            bool value = false;
            reader.Read(value);
            sums.others += value;
        }
    }
}

void Walk(const WideValue& value, Sums& sums) {
    if (value.IsObject()) {
        for (auto it = value.MemberBegin(); it != value.MemberEnd(); ++it) {
            sums.characters += it->name.GetStringLength();
            Walk(it->value, sums);
        }
    } else if (value.IsArray()) {
        for (const WideValue& item : value.GetArray()) Walk(item, sums);
    } else if (value.IsNull()) {
        ++sums.others;
    } else if (value.IsInt64()) {
        sums.integers += value.GetInt64();
    } else if (value.IsNumber()) {
        sums.doubles += value.GetDouble();
    } else if (value.IsString()) {
        const std::wstring copy(value.GetString(), value.GetStringLength());
        sums.characters += copy.size();
    } else {
        sums.others += value.GetBool();
    }
}

void SetBytes(benchmark::State& state) {
    state.SetBytesProcessed(
        static_cast<int64_t>(state.iterations() * Text().size() * sizeof(wchar_t)));
}

void OvraParseAndWalk(benchmark::State& state) {
    for (auto _ : state) {
        std::unique_ptr<ovra::IObjectReader> reader(ovra::rpc::JsonParse(std::wstring(Text()), 0));
        Sums sums;
        Walk(*reader, sums);
        benchmark::DoNotOptimize(sums);
    }
    SetBytes(state);
}

void RapidParseAndWalk(benchmark::State& state) {
    for (auto _ : state) {
        std::wstring text(Text());
        WideDocument dom;
        dom.ParseInsitu(text.data());
        Sums sums;
        Walk(dom, sums);
        benchmark::DoNotOptimize(sums);
    }
    SetBytes(state);
}

// Several runs each, so that the first touch of fresh heap pages does not weigh on one side.
BENCHMARK(OvraParseAndWalk)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(RapidParseAndWalk)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps the real time of each run by name, for the ratio.
class RatioReporter : public ovra::benchmarking::DisplayReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        DisplayReporter::ReportRuns(runs);
        for (const Run& run : runs) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::printf("document: %zu characters\n", Text().size());
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.times["OvraParseAndWalk"];
    const double theirs = reporter.times["RapidParseAndWalk"];
    if (theirs > 0)
        std::printf("\nTime ratio (ours / RapidJSON; goal at most 1.5): %.2f\n", ours / theirs);
    benchmark::Shutdown();
    return 0;
}
