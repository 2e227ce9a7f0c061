// Figures for the hot paths of logging: reading the clock, writing the default text into a
// caller's buffer, pattern formatting, and reading the default text back.
#include <benchmark/benchmark.h>

#include "base/datetime/date_time.h"
#include "base/datetime/date_time_format.h"
#include "base/datetime/date_time_parse.h"

namespace {

// Built once during static initialisation, so its cost stays out of the timed loops. The fraction
// of 120000 microseconds gives the default text three extra digits, 23 characters in all.
const ovra::DateTime kValue(2024, 3, 5, 7, 8, 9, ovra::FractionalSeconds(120000));

void BM_Now(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ovra::DateTime::Now());
}
BENCHMARK(BM_Now);

// The longest ordinary text, with six fraction digits, has 26 characters, so 36 leave room. The
// buffer is reused by every iteration.
void BM_DefaultTextIntoBuffer(benchmark::State& state) {
    wchar_t buffer[36];
    for (auto _ : state) benchmark::DoNotOptimize(kValue.ToString(buffer, 36));
}
BENCHMARK(BM_DefaultTextIntoBuffer);

// This overload returns a std::wstring, so the figure includes building the result, unlike the
// caller's-buffer benchmark.
void BM_PatternFormat(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(kValue.ToString(L"%Y-%m-%d %H-%M-%S"));
}
BENCHMARK(BM_PatternFormat);

void BM_ParseDefaultDateTime(benchmark::State& state) {
    const ovra::StringView text(L"2024-03-05 07:08:09.120");
    for (auto _ : state) {
        benchmark::DoNotOptimize(ovra::TryParseDateTime(text, ovra::StringView(), {}, nullptr, {}));
    }
}
BENCHMARK(BM_ParseDefaultDateTime);

// Both views are made before the loop, which leaves just the parse in the figure.
void BM_ParseByFormat(benchmark::State& state) {
    const ovra::StringView text(L"05.03.2024 07:08:09");
    const ovra::StringView format(L"%d.%m.%Y %H:%M:%S");
    for (auto _ : state) {
        benchmark::DoNotOptimize(ovra::TryParseDateTime(text, format, {}, nullptr, {}));
    }
}
BENCHMARK(BM_ParseByFormat);

}  // namespace

BENCHMARK_MAIN();
