// Reading binary log packages: an intact package of 200 records, and damaged packages of
// 64 KiB to 1 MiB whose first frame length is wrong. In the first kind the rest repeats 8
// bytes that claim a frame of 65536 bytes at every eighth offset; in the second, half of the
// package is frames whose records would all run on into one long run of items in the other
// half, which ends one byte short of each. The search past the damage reads each byte once
// and walks each run of items once, so its time grows with the package's size alone.
//
//   build/bin/binary_package_benchmark [--benchmark_filter=Damaged]
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <boost/filesystem/operations.hpp>
#include <fstream>
#include <string>

#include "base/log/binary_file_source.h"
#include "base/log/log_record_binary_form.h"
#include "base/serialization/memory_stream.h"

namespace {

namespace fs = boost::filesystem;
using ovra::log::BinaryFileSource;
using ovra::log::LogRecord;

std::string Frame(const std::string& payload, uint64_t length) {
    std::string frame;
    for (int i = 0; i < 8; ++i) frame += static_cast<char>((length >> (8 * i)) & 0xFF);
    return frame + payload;
}

std::string RecordFrame(int i) {
    LogRecord record = LogRecord::CreateEmpty();
    record.SetMessage(L"record " + std::to_wstring(i) + L" of an intact package");
    ovra::bs::MemoryStream out(128);
    ovra::log::detail::WriteLogRecord(out, record, true);
    const std::string payload = out.Release();
    return Frame(payload, payload.size());
}

class PackageFolder {
public:
    PackageFolder() {
        std::string pattern = "/tmp/ovra_package_benchmark_XXXXXX";
        if (::mkdtemp(pattern.data())) folder_ = pattern;
    }
    ~PackageFolder() {
        boost::system::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    fs::path Write(const std::string& bytes) const {
        const fs::path file = folder_ / "2024-05-01T101530-0.logpack2";
        std::ofstream(file.string(), std::ios::binary) << bytes;
        return file;
    }

private:
    fs::path folder_;
};

void Read(benchmark::State& state, const std::string& bytes) {
    const PackageFolder folder;
    std::size_t records = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path file = folder.Write(bytes);
        state.ResumeTiming();
        BinaryFileSource source(file);
        records = source.ReadAll().size();
    }
    state.counters["records"] = static_cast<double>(records);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void Intact(benchmark::State& state) {
    std::string bytes;
    for (int i = 0; i < 200; ++i) bytes += RecordFrame(i);
    Read(state, bytes);
}

void Damaged(benchmark::State& state) {
    std::string bytes = Frame("", 10485760);
    while (bytes.size() < static_cast<std::size_t>(state.range(0))) {
        bytes += std::string("\0\0\x01\0\0\0\0\0", 8);
    }
    Read(state, bytes);
}

// Blocks of 12 bytes, each a frame length, then a message text count that leads its record
// to the run of one-byte items; the run's end tag lies one byte before every frame's end.
std::string ChainPackage(std::size_t size) {
    const std::size_t blocks = size / 2 / 12;
    const uint64_t run = size / 2;
    const uint64_t runStart = 8 + 12 * blocks;
    const uint64_t frameEnd = runStart + run + 2;
    std::string bytes = Frame("", 10485760);
    const auto put = [&bytes](uint64_t value, int count) {
        for (int i = 0; i < count; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    for (std::size_t i = 0; i < blocks; ++i) {
        const uint64_t at = bytes.size();
        put(frameEnd - at - 8, 8);
        put(runStart - (at + 8) - 4, 4);
    }
    bytes += std::string(run, '\x02') + std::string(2, '\0');
    return bytes;
}

void DamagedChain(benchmark::State& state) {
    Read(state, ChainPackage(static_cast<std::size_t>(state.range(0))));
}

BENCHMARK(Intact)->Unit(benchmark::kMillisecond);
BENCHMARK(Damaged)->Arg(64 << 10)->Arg(128 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(DamagedChain)->Arg(64 << 10)->Arg(128 << 10)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
