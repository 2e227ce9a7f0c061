// JsonParse of JSON text into an object reader, then a walk over every member and item
// reading each scalar, against RapidJSON's own DOM parse (in place, wide characters) and
// nlohmann::json's parse (of the same text in UTF-8, its own input) and walk. Documents:
// "mixed", 10 MB of objects and arrays of every kind of value; "doubles", 1,000,000 doubles
// as the writers write them (half amounts of two decimals, half with all the 16 or 17 digits
// a double carries); "integers", as many integers; "amounts", as many money amounts of 22
// digits, whose texts the reader keeps. Prints Google Benchmark's table, then for each document the
// CPU time and the peak heap memory of one parse and walk of each library side by side, and the
// ratio of our time to RapidJSON's (goal for the mixed document: at most 1.5). RapidJSON parses at
// its default precision, which reads some doubles of 17 digits as the next double; our reader
// parses at full precision.
//
//   build/bin/json_parse_benchmark
//   build/bin/json_parse_benchmark --benchmark_filter='^doubles/'
//
// Each run lasts at least 2 s unless --benchmark_min_time says otherwise. The peak memory is
// what the parse and walk allocate on top of the text (which each reader keeps); it is not
// measured in sanitizer builds, whose allocator is their own.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <rapidjson/document.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "base/serialization/object_reader.h"
#include "base/text/shortest_floating.h"
#include "rpc/json_object_reader.h"
#include "tests/benchmark_display_reporter.h"

// The sanitizers replace the allocator: the heap is counted only without them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define OVRA_COUNT_HEAP 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define OVRA_COUNT_HEAP 0
#endif
#endif
#ifndef OVRA_COUNT_HEAP
#define OVRA_COUNT_HEAP 1
#endif

namespace {

// Bytes that the C library's allocator holds for the program, counted while `counting` is
// set; every allocation (operator new, RapidJSON's pool, the containers) ends in malloc.
std::atomic<bool> counting{false};
std::atomic<long long> heapNow{0};
std::atomic<long long> heapPeak{0};

}  // namespace

#if OVRA_COUNT_HEAP
namespace {

void Added(void* p) {
    if (!p || !counting.load(std::memory_order_relaxed)) return;
    const auto size = static_cast<long long>(malloc_usable_size(p));
    const long long now = heapNow.fetch_add(size) + size;
    long long peak = heapPeak.load();
    while (now > peak && !heapPeak.compare_exchange_weak(peak, now)) {
    }
}

void Removed(void* p) {
    if (p && counting.load(std::memory_order_relaxed))
        heapNow.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
}

}  // namespace

// The C library's allocator under the names that it exports besides the usual ones; these
// definitions take the usual names for the whole program.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);

void* malloc(std::size_t size) noexcept {
    void* p = __libc_malloc(size);
    Added(p);
    return p;
}
void* calloc(std::size_t count, std::size_t size) noexcept {
    void* p = __libc_calloc(count, size);
    Added(p);
    return p;
}
void* realloc(void* p, std::size_t size) noexcept {
    Removed(p);
    void* moved = __libc_realloc(p, size);
    // A failed reallocation leaves the old block as it was.
    Added(moved ? moved : (size == 0 ? nullptr : p));
    return moved;
}
void free(void* p) noexcept {
    Removed(p);
    __libc_free(p);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
    void* p = __libc_memalign(alignment, size);
    Added(p);
    return p;
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    return memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* p = memalign(alignment, size);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}
void* valloc(std::size_t size) noexcept { return memalign(sysconf(_SC_PAGESIZE), size); }
void* pvalloc(std::size_t size) noexcept {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return memalign(page, (size + page - 1) / page * page);
}
}
#endif

namespace {

using WideEncoding = rapidjson::UTF32<wchar_t>;
using WideDocument = rapidjson::GenericDocument<WideEncoding>;
using WideValue = rapidjson::GenericValue<WideEncoding>;

constexpr int kNumbers = 1000000;

// Records of every kind of value, until the text reaches 10 MB (of characters).
std::wstring MakeMixed() {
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

// An array of kNumbers numbers, each the text that `number` gives for its index.
template <class Number>
std::wstring MakeNumbers(Number number) {
    std::wstring text = L"[";
    for (int i = 0; i < kNumbers; ++i) {
        if (i > 0) text += L',';
        number(i, text);
    }
    text += L"]";
    return text;
}

std::wstring MakeDoubles() {
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> spread(-1000.0, 1000.0);
    return MakeNumbers([&](int i, std::wstring& text) {
        // An amount of two decimals, or a measurement with every digit a double carries;
        // never a whole number, which the writers below protocol 6 write as an integer.
        const double value =
            i % 2 ? static_cast<double>(static_cast<long>(random() % 100000000) * 2 + 1) / 100
                  : spread(random);
        wchar_t digits[ovra::detail::kShortestFloatingMax];
        text.append(digits, ovra::detail::WriteShortestFloating(digits, value, 15));
    });
}

std::wstring MakeIntegers() {
    std::mt19937_64 random(7);
    return MakeNumbers([&](int, std::wstring& text) {
        text += std::to_wstring(static_cast<long>(random() % 2000000000) - 1000000000);
    });
}

std::wstring MakeAmounts() {
    std::mt19937_64 random(7);
    return MakeNumbers([&](int, std::wstring& text) {
        // 20 digits before the point and two after: more than a double carries.
        text += std::to_wstring(10000000000000000000ull + random() % 8000000000000000000ull);
        text += L'.';
        const auto cents = static_cast<int>(random() % 100);
        text += static_cast<wchar_t>(L'0' + cents / 10);
        text += static_cast<wchar_t>(L'0' + cents % 10);
    });
}

// nlohmann::json's own input: the text in UTF-8.
std::string Utf8(const std::wstring& text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (const wchar_t wide : text) {
        const auto c = static_cast<std::uint32_t>(wide);
        if (c < 0x80) {
            bytes += static_cast<char>(c);
        } else if (c < 0x800) {
            bytes += static_cast<char>(0xC0 | (c >> 6));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            bytes += static_cast<char>(0xE0 | (c >> 12));
            bytes += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return bytes;
}

struct Document {
    const char* name;
    std::wstring (*make)();
    // Made on first use: only the documents of the runs the filter chose.
    const std::wstring& Text() const {
        if (!text) text = std::make_unique<std::wstring>(make());
        return *text;
    }
    const std::string& Bytes() const {
        if (!bytes) bytes = std::make_unique<std::string>(Utf8(Text()));
        return *bytes;
    }
    mutable std::unique_ptr<std::wstring> text;
    mutable std::unique_ptr<std::string> bytes;
};

Document documents[] = {
    {"mixed", MakeMixed, nullptr, nullptr},
    {"doubles", MakeDoubles, nullptr, nullptr},
    {"integers", MakeIntegers, nullptr, nullptr},
    {"amounts", MakeAmounts, nullptr, nullptr},
};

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

void Walk(const nlohmann::json& value, Sums& sums) {
    if (value.is_object()) {
        for (const auto& [name, member] : value.items()) {
            sums.characters += name.size();
            Walk(member, sums);
        }
    } else if (value.is_array()) {
        for (const nlohmann::json& item : value) Walk(item, sums);
    } else if (value.is_null()) {
        ++sums.others;
    } else if (value.is_number_integer()) {
        sums.integers += value.get<long>();
    } else if (value.is_number()) {
        sums.doubles += value.get<double>();
    } else if (value.is_string()) {
        sums.characters += value.get_ref<const std::string&>().size();
    } else {
        sums.others += value.get<bool>();
    }
}

// One parse and walk of the document's text by a library. The text is copied before `held`
// is called (each parser keeps its own), then parsed; `held` is called again while the
// parsed document is alive, so that what it holds can be measured.
using Library = void (*)(const Document& document, const std::function<void()>& held);

void Ovra(const Document& document, const std::function<void()>& held) {
    std::wstring text(document.Text());
    held();
    std::unique_ptr<ovra::IObjectReader> reader(ovra::rpc::JsonParse(std::move(text), 0));
    Sums sums;
    Walk(*reader, sums);
    benchmark::DoNotOptimize(sums);
    held();
}

void Rapid(const Document& document, const std::function<void()>& held) {
    std::wstring text(document.Text());
    held();
    WideDocument dom;
    dom.ParseInsitu(text.data());
    Sums sums;
    Walk(dom, sums);
    benchmark::DoNotOptimize(sums);
    held();
}

void Nlohmann(const Document& document, const std::function<void()>& held) {
    const std::string& bytes = document.Bytes();
    held();
    const nlohmann::json dom = nlohmann::json::parse(bytes);
    Sums sums;
    Walk(dom, sums);
    benchmark::DoNotOptimize(sums);
    held();
}

struct LibraryEntry {
    const char* name;
    Library run;
};

const LibraryEntry libraries[] = {{"Ovra", Ovra}, {"RapidJSON", Rapid}, {"nlohmann", Nlohmann}};

// Keeps the CPU time of each run by its name (without the run's options), for the table: on
// a machine busy with other work it moves less than the real time.
class FiguresReporter : public ovra::benchmarking::DisplayReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        DisplayReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.run_name.function_name] = run.GetAdjustedCPUTime();
        }
    }
    std::map<std::string, double> times;
};

struct Memory {
    double peak = 0;  // MB
    double held = 0;  // MB, while the parsed document is alive
};

// The heap that one parse and walk takes on top of the copied text, at most and at its end.
Memory MeasureMemory(const Document& document, Library run) {
    Memory memory;
    int calls = 0;
    run(document, [&] {
        if (calls++ == 0) {
            heapNow = 0;
            heapPeak = 0;
            counting = true;
        } else {
            memory.held = static_cast<double>(heapNow.load()) / 1e6;
        }
    });
    counting = false;
    memory.peak = static_cast<double>(heapPeak.load()) / 1e6;
    return memory;
}

bool GivesMinTime(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_min_time", 20) == 0) return true;
    return false;
}

void PrintFigures(const FiguresReporter& reporter) {
    bool heading = false;
    for (const Document& document : documents) {
        std::map<std::string, double> time;
        for (const LibraryEntry& library : libraries) {
            const auto found = reporter.times.find(std::string(document.name) + "/" + library.name);
            if (found != reporter.times.end()) time[library.name] = found->second;
        }
        if (time.empty()) continue;
        if (!heading) {
            std::printf(
                "\nOne parse and walk: CPU time, peak heap on top of the text, heap held "
                "by the parsed document%s\n",
                OVRA_COUNT_HEAP ? "" : " (heap not measured in a sanitizer build)");
            heading = true;
        }
        std::printf("%s (%zu characters):\n", document.name, document.Text().size());
        for (const LibraryEntry& library : libraries) {
            if (!time.count(library.name)) continue;
            std::printf("  %-10s %9.2f ms", library.name, time[library.name]);
            if (OVRA_COUNT_HEAP) {
                const Memory memory = MeasureMemory(document, library.run);
                std::printf("  peak %7.1f MB  held %7.1f MB", memory.peak, memory.held);
            }
            std::printf("\n");
        }
        if (time.count("Ovra") && time.count("RapidJSON"))
            std::printf("  Time ratio (ours / RapidJSON%s): %.2f\n",
                        std::strcmp(document.name, "mixed") == 0 ? "; goal at most 1.5" : "",
                        time["Ovra"] / time["RapidJSON"]);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Several runs each, so that the first touch of fresh heap pages does not weigh on one
    // side; a time on the command line holds for every run.
    const bool minTimeGiven = GivesMinTime(argc, argv);
    for (const Document& document : documents) {
        for (const LibraryEntry& library : libraries) {
            const Document* doc = &document;
            const Library run = library.run;
            auto* benchmark = benchmark::RegisterBenchmark(
                (std::string(document.name) + "/" + library.name).c_str(),
                [doc, run](benchmark::State& state) {
                    // The text is made before the runs are timed.
                    doc->Text();
                    if (run == Nlohmann) doc->Bytes();
                    for (auto _ : state) run(*doc, [] {});
                    state.SetBytesProcessed(static_cast<int64_t>(
                        state.iterations() * doc->Text().size() * sizeof(wchar_t)));
                });
            benchmark->Unit(benchmark::kMillisecond);
            if (!minTimeGiven) benchmark->MinTime(2.0);
        }
    }
    benchmark::Initialize(&argc, argv);
    FiguresReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintFigures(reporter);
    benchmark::Shutdown();
    return 0;
}
