// The positional formatter against {fmt} and boost::format on the same patterns and
// arguments, each producing a new std::wstring. After the Google Benchmark table it prints
// how many times faster ovra::Format is than each of the others (higher is better).
//
//   build/bin/format_benchmark
//
// Goals: at least 3x faster than boost::format, and no slower than 1/1.5 of {fmt}'s speed
// (a ratio of at least 0.67 against {fmt}).
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <fmt/xchar.h>

#include <boost/format.hpp>
#include <cstdio>
#include <map>
#include <string>

#include "base/text/format.h"
#include "tests/benchmark_display_reporter.h"

namespace {

// A short message with three arguments.
const std::wstring kUser = L"operator";
const std::wstring kHost = L"workstation-17.local";
const int kPort = 5938;

// Ten arguments of mixed types, several referenced twice.
const int kA1 = 42;
const std::wstring kA2 = L"alpha";
const long kA3 = -1234567890123;
const double kA4 = 3.14159265358979;
const std::wstring kA5 = L"beta-gamma";
const unsigned long kA6 = 18446744073709551615ul;
const int kA7 = -7;
const std::wstring kA8 = L"delta";
const long kA9 = 99999;
const std::wstring kA10 = L"epsilon";

void Short_Ovra(benchmark::State& state) {
    for (auto _ : state) {
        std::wstring s =
            ovra::Format(L"User %1% connected from %2% on port %3%", kUser, kHost, kPort);
        benchmark::DoNotOptimize(s);
    }
}

void Short_Fmt(benchmark::State& state) {
    for (auto _ : state) {
        std::wstring s =
            fmt::format(L"User {0} connected from {1} on port {2}", kUser, kHost, kPort);
        benchmark::DoNotOptimize(s);
    }
}

void Short_Boost(benchmark::State& state) {
    for (auto _ : state) {
        std::wstring s =
            (boost::wformat(L"User %1% connected from %2% on port %3%") % kUser % kHost % kPort)
                .str();
        benchmark::DoNotOptimize(s);
    }
}

void Ten_Ovra(benchmark::State& state) {
    for (auto _ : state) {
        std::wstring s =
            ovra::Format(L"%1%;%2%;%3%;%4%;%5%;%6%;%7%;%8%;%9%;%10% | %2%/%5%/%8%/%10%", kA1, kA2,
                         kA3, kA4, kA5, kA6, kA7, kA8, kA9, kA10);
        benchmark::DoNotOptimize(s);
    }
}

void Ten_Fmt(benchmark::State& state) {
    for (auto _ : state) {
        std::wstring s =
            fmt::format(L"{0};{1};{2};{3:.15g};{4};{5};{6};{7};{8};{9} | {1}/{4}/{7}/{9}", kA1, kA2,
                        kA3, kA4, kA5, kA6, kA7, kA8, kA9, kA10);
        benchmark::DoNotOptimize(s);
    }
}

void Ten_Boost(benchmark::State& state) {
    for (auto _ : state) {
        std::wstring s =
            (boost::wformat(L"%1%;%2%;%3%;%4%;%5%;%6%;%7%;%8%;%9%;%10% | %2%/%5%/%8%/%10%") % kA1 %
             kA2 % kA3 % kA4 % kA5 % kA6 % kA7 % kA8 % kA9 % kA10)
                .str();
        benchmark::DoNotOptimize(s);
    }
}

BENCHMARK(Short_Ovra);
BENCHMARK(Short_Fmt);
BENCHMARK(Short_Boost);
BENCHMARK(Ten_Ovra);
BENCHMARK(Ten_Fmt);
BENCHMARK(Ten_Boost);

// Keeps the CPU time per iteration of every run, to print the ratios at the end.
class RatioReporter : public ovra::benchmarking::DisplayReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times_[run.benchmark_name()] = run.GetAdjustedCPUTime();
        }
        DisplayReporter::ReportRuns(runs);
    }

    void PrintRatios() const {
        std::printf(
            "\novra::Format speed relative to the others (times faster; higher is better):\n");
        for (const char* pattern : {"Short", "Ten"}) {
            const double ovra = Time(pattern, "Ovra");
            const double fmt = Time(pattern, "Fmt");
            const double boost = Time(pattern, "Boost");
            if (ovra <= 0) continue;
            std::printf(
                "  %-5s vs boost::format: %5.2fx (goal >= 3.00)   vs {fmt}: %5.2fx (goal >= "
                "0.67)\n",
                pattern, boost / ovra, fmt / ovra);
        }
    }

private:
    double Time(const std::string& pattern, const std::string& library) const {
        const auto it = times_.find(pattern + "_" + library);
        return it == times_.end() ? 0.0 : it->second;
    }

    std::map<std::string, double> times_;
};

// The three libraries must produce the same text (the double aside, which boost::format
// writes with six digits); a difference here would make the comparison meaningless.
bool SameOutput() {
    const std::wstring ovra =
        ovra::Format(L"User %1% connected from %2% on port %3%", kUser, kHost, kPort);
    const std::wstring fmt =
        fmt::format(L"User {0} connected from {1} on port {2}", kUser, kHost, kPort);
    const std::wstring boost =
        (boost::wformat(L"User %1% connected from %2% on port %3%") % kUser % kHost % kPort).str();
    const std::wstring ovra10 =
        ovra::Format(L"%1%;%2%;%3%;%4%;%5%;%6%;%7%;%8%;%9%;%10% | %2%/%5%/%8%/%10%", kA1, kA2, kA3,
                     kA4, kA5, kA6, kA7, kA8, kA9, kA10);
    const std::wstring fmt10 =
        fmt::format(L"{0};{1};{2};{3:.15g};{4};{5};{6};{7};{8};{9} | {1}/{4}/{7}/{9}", kA1, kA2,
                    kA3, kA4, kA5, kA6, kA7, kA8, kA9, kA10);
    return ovra == fmt && ovra == boost && ovra10 == fmt10;
}

}  // namespace

int main(int argc, char** argv) {
    if (!SameOutput()) {
        std::fprintf(stderr, "format_benchmark: the libraries disagree on the formatted text\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
