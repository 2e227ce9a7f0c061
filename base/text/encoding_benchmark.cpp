// Throughput of the code-page conversions: the own UTF-8 codec against the C library's
// iconv for the same text, and a short Windows-1251 conversion per call, which shows that
// the per-thread iconv descriptor is reused rather than opened for each call.
//
//   build/bin/encoding_benchmark
#include <benchmark/benchmark.h>

#include <string>

#include "base/text/encoding.h"

namespace {

// Thirty-three characters repeated 2000 times: 66000 characters, 104000 bytes in UTF-8. ASCII,
// two-byte Cyrillic, a three-byte dash and a four-byte emoji alternate, so sequences of one to
// four bytes are all exercised.
std::wstring MixedText() {
    std::wstring text;
    for (int i = 0; i < 2000; ++i) text += L"Установщик zenkard 22.7 — ёжик 🙂 ";
    return text;
}

// Must stay above kUtf8, whose initializer reads it: namespace-scope objects in one file are
// initialised in the order of their definitions.
const std::wstring kText = MixedText();
const std::string kUtf8 = ovra::EncodeString<ovra::Encoding::UTF8>(kText.data(), kText.size(),
                                                                   ovra::ExceptionThrowPolicy());

void EncodeUtf8Own(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(ovra::EncodeString<ovra::Encoding::UTF8>(
            kText.data(), kText.size(), ovra::ExceptionThrowPolicy()));
    }
    // Output bytes are counted here and input bytes in the decoding runs, in both cases
    // kUtf8.size() per iteration, so the four UTF-8 rates compare directly.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kUtf8.size()));
}
BENCHMARK(EncodeUtf8Own);

// FileSystem is UTF-8 through iconv, so the work equals that of EncodeUtf8Own with only the
// converter changed.
void EncodeUtf8Iconv(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(ovra::EncodeString<ovra::Encoding::FileSystem>(
            kText.data(), kText.size(), ovra::ExceptionThrowPolicy()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kUtf8.size()));
}
BENCHMARK(EncodeUtf8Iconv);

void DecodeUtf8Own(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(ovra::DecodeString<ovra::Encoding::UTF8>(
            kUtf8.data(), kUtf8.size(), ovra::ExceptionThrowPolicy()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kUtf8.size()));
}
BENCHMARK(DecodeUtf8Own);

void DecodeUtf8Iconv(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(ovra::DecodeString<ovra::Encoding::FileSystem>(
            kUtf8.data(), kUtf8.size(), ovra::ExceptionThrowPolicy()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kUtf8.size()));
}
BENCHMARK(DecodeUtf8Iconv);

// With six characters per call the fixed cost of a call dominates, so opening a descriptor each
// time would show. The figure to read is the time per iteration; no byte rate is set.
void ShortWindows1251(benchmark::State& state) {
    const std::wstring word = L"Привет";
    for (auto _ : state) {
        benchmark::DoNotOptimize(ovra::EncodeString<ovra::Encoding::Windows1251>(
            word.data(), word.size(), ovra::ExceptionThrowPolicy()));
    }
}
BENCHMARK(ShortWindows1251);

}  // namespace

BENCHMARK_MAIN();
