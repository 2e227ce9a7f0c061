// Log lines per second written to a file: through the synchronous text file sink and through
// the asynchronous sink in front of it, against spdlog's basic and asynchronous file sinks
// writing the same lines. Prints each rate and our rate divided by spdlog's.
//
//   build/bin/log_benchmark [lines per run, default 200000] [folder for the files, default /tmp]
//
// Our synchronous sink writes every line to the file as it comes (one write per line); it is
// set against spdlog's basic file sink both as it is (lines gathered in its stdio buffer) and
// with flush_on(trace), which does the same one write per line.
//
// Each row is measured in rounds: one run of each side per round, the side going first
// alternating, so that both sides see the same changes of the machine's load. A row prints
// the median rate of each side and the median of the rounds' own ratios.
//
// First of all it measures records that the level filters out (level 4 above the default
// configured level 2, and level 0, which never passes), before the process's first record that
// passes and right after it, in fork children where none has passed yet: the two must cost the
// same.
//
// Every run writes into a fresh temporary folder inside the given one, removed afterwards.
// The rates count the lines found in the files once the run is over (after the final flush),
// on both sides: our asynchronous sink drops records beyond its queue limits by design, while
// spdlog's asynchronous logger blocks the caller when its queue is full; the lines ours
// dropped are printed.
#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/filesystem/operations.hpp>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/files/path_helpers.h"
#include "base/log/async_sink.h"
#include "base/log/file_sink.h"
#include "base/log/log_record.h"
#include "base/log/logger.h"
#include "base/log/pipeline.h"

namespace {

namespace fs = boost::filesystem;
using Clock = std::chrono::steady_clock;

struct Result {
    double linesPerSecond;
    uint64_t lines;
};

// The lines of every file below `folder`.
uint64_t CountLines(const fs::path& folder) {
    uint64_t lines = 0;
    for (fs::recursive_directory_iterator it(folder), end; it != end; ++it) {
        if (!fs::is_regular_file(it->status())) continue;
        std::ifstream in(it->path().string(), std::ios::binary);
        std::string line;
        while (std::getline(in, line)) ++lines;
    }
    return lines;
}

// A fresh folder inside `parent`, removed with everything in it at the end of the scope.
class TempFolder {
public:
    explicit TempFolder(const std::string& parent) {
        std::string pattern = parent + "/ovra_log_benchmark_XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        path_ = pattern;
    }
    ~TempFolder() {
        boost::system::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// Runs `produce(thread, first, count)` on `threads` threads, each for its share of lines.
template <class Produce>
double TimeProducers(int threads, uint64_t lines, Produce produce) {
    const auto start = Clock::now();
    std::vector<std::thread> workers;
    const uint64_t share = lines / threads;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] { produce(t, t * share, share); });
    for (auto& w : workers) w.join();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void OurLine(uint64_t i) {
    ovra::log::Submit(ovra::log::LogRecord::Format(
        ovra::logging::Minimal, L"benchmark line %1% of the run with a typical message", i));
}

enum class Mode { Sync, Async, AsyncBatched };

const char* ModeName(Mode mode) {
    switch (mode) {
        case Mode::Sync:
            return "sync";
        case Mode::Async:
            return "async";
        case Mode::AsyncBatched:
            return "async+b";
    }
    return "";
}

// Sync: the file sink itself in the global pipeline, writing each line as it comes.
// Async: our asynchronous sink in front of that file sink. Async+b: the same with the file
// sink batched (SetAsync), its buffer written when full and whenever the asynchronous sink
// flushes it. spdlog runs its basic file sink for sync, its asynchronous logger otherwise.
Result RunOurs(Mode mode, int threads, uint64_t lines, const std::string& parent) {
    TempFolder folder(parent);
    double seconds;
    {
        // The rotating form, as the default pipeline writes; no retention clean-up.
        auto sink = std::make_unique<ovra::log::FileSink>(ovra::filesystem::PathStr(folder.Path()),
                                                          L"events", L"log", true, -1);
        if (mode == Mode::AsyncBatched) sink->SetAsync();
        std::unique_ptr<ovra::log::Sink> head;
        if (mode != Mode::Sync) {
            head = std::make_unique<ovra::log::AsyncSink>(boost::posix_time::seconds(1),
                                                          std::move(sink),
                                                          std::make_shared<ovra::log::Pipeline>());
        } else {
            head = std::move(sink);
        }
        auto pipeline = std::make_shared<ovra::log::Pipeline>(std::move(head));
        ovra::log::Logger::Instance().SetGlobalPipeline(pipeline, true);
        seconds = TimeProducers(threads, lines, [](int, uint64_t first, uint64_t count) {
            for (uint64_t i = first; i < first + count; ++i) OurLine(i);
        });
        const auto flushStart = Clock::now();
        pipeline->Flush();
        seconds += std::chrono::duration<double>(Clock::now() - flushStart).count();
        ovra::log::Logger::Instance().SetGlobalPipeline(std::make_shared<ovra::log::Pipeline>(),
                                                        true);
    }
    const uint64_t written = CountLines(folder.Path());
    return {static_cast<double>(written) / seconds, written};
}

enum class Peer { Buffered, FlushEachLine, Async };

Result RunSpdlog(Peer peer, int threads, uint64_t lines, const std::string& parent) {
    TempFolder folder(parent);
    const std::string path = (folder.Path() / "spdlog.log").string();
    double seconds;
    {
        std::shared_ptr<spdlog::logger> logger;
        if (peer == Peer::Async) {
            spdlog::init_thread_pool(8192, 1);
            logger = spdlog::basic_logger_mt<spdlog::async_factory>("async", path, true);
        } else {
            logger = spdlog::basic_logger_mt("sync", path, true);
            if (peer == Peer::FlushEachLine) logger->flush_on(spdlog::level::trace);
        }
        // The same layout as our text line: time, ids, a number, the type, the message.
        logger->set_pattern("%H:%M:%S.%e\t[%P][%t]\t1048576\t%^%l%$\t%v");
        const auto start = Clock::now();
        TimeProducers(threads, lines, [&](int, uint64_t first, uint64_t count) {
            for (uint64_t i = first; i < first + count; ++i)
                logger->info("benchmark line {} of the run with a typical message", i);
        });
        logger.reset();
        // Dropping the loggers drains the asynchronous queue and flushes the files.
        spdlog::shutdown();
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    const uint64_t written = CountLines(folder.Path());
    return {static_cast<double>(written) / seconds, written};
}

constexpr int kRounds = 11;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// One row: rounds of one run of ours and one of the peer, alternating which goes first.
struct Row {
    double ours;       // median lines per second
    double theirs;     // median lines per second
    double ratio;      // median of the rounds' ours / theirs
    uint64_t dropped;  // the most lines one of our runs dropped
};

template <class RunOurs, class RunTheirs>
Row MeasureRow(uint64_t sent, RunOurs runOurs, RunTheirs runTheirs) {
    std::vector<double> ours, theirs, ratios;
    uint64_t dropped = 0;
    for (int round = 0; round < kRounds; ++round) {
        Result mine, peer;
        if (round % 2 == 0) {
            mine = runOurs();
            peer = runTheirs();
        } else {
            peer = runTheirs();
            mine = runOurs();
        }
        ours.push_back(mine.linesPerSecond);
        theirs.push_back(peer.linesPerSecond);
        ratios.push_back(mine.linesPerSecond / peer.linesPerSecond);
        if (sent > mine.lines) dropped = std::max(dropped, sent - mine.lines);
    }
    return {Median(ours), Median(theirs), Median(ratios), dropped};
}

// Filtered records per second on this thread: `count` records of `level`, each built as
// callers build them.
double FilteredRate(ovra::logging::LogLevel level, uint64_t count) {
    const auto start = Clock::now();
    for (uint64_t i = 0; i < count; ++i)
        ovra::log::Submit(
            ovra::log::LogRecord::Format(level, L"filtered record %1% of the run", i));
    return static_cast<double>(count) / std::chrono::duration<double>(Clock::now() - start).count();
}

// Filtered records of each level before the process's first passing record (which goes
// nowhere) and after it. Each round runs in a fork child of this process, where no record has
// passed yet, and measures the two one right after the other; a row prints the median rates
// and the median of the rounds' ratios before / after.
void MeasureFilteredRecords(uint64_t count) {
    ovra::log::Logger::Instance().SetGlobalPipeline(std::make_shared<ovra::log::Pipeline>(), true);
    const ovra::logging::LogLevel levels[] = {ovra::logging::Debug, ovra::logging::Off};
    const char* names[] = {"level 4 (above 2)", "level 0"};
    std::fprintf(stderr, "%-22s %14s %14s %8s\n", "filtered records", "before first/s",
                 "after first/s", "ratio");
    for (int l = 0; l < 2; ++l) {
        std::vector<double> before, after, ratios;
        for (int round = 0; round < kRounds; ++round) {
            int out[2];
            if (::pipe(out) != 0) std::exit(1);
            const pid_t pid = ::fork();
            if (pid == 0) {
                double rates[2];
                rates[0] = FilteredRate(levels[l], count);
                ovra::log::Submit(
                    ovra::log::LogRecord::Create(ovra::logging::Minimal, L"the first to pass"));
                rates[1] = FilteredRate(levels[l], count);
                const bool sent = ::write(out[1], rates, sizeof rates) == sizeof rates;
                ::_exit(sent ? 0 : 1);
            }
            ::close(out[1]);
            double rates[2];
            const bool got = pid > 0 && ::read(out[0], rates, sizeof rates) == sizeof rates;
            ::close(out[0]);
            if (pid > 0) ::waitpid(pid, nullptr, 0);
            if (!got) std::exit(1);
            before.push_back(rates[0]);
            after.push_back(rates[1]);
            ratios.push_back(rates[0] / rates[1]);
        }
        std::fprintf(stderr, "%-22s %14.0f %14.0f %8.2f\n", names[l], Median(before), Median(after),
                     Median(ratios));
    }
}

}  // namespace

int main(int argc, char** argv) {
    const uint64_t lines = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200000;
    const std::string parent = argc > 2 ? argv[2] : "/tmp";

    MeasureFilteredRecords(lines * 5);

    std::fprintf(stderr,
                 "%llu lines per run, %d rounds per row; rates count the lines that reached the "
                 "file, on both sides; medians of the rounds\n",
                 static_cast<unsigned long long>(lines), kRounds);
    std::fprintf(stderr, "%-8s %-7s %-9s %14s %14s %8s %10s\n", "sink", "threads", "spdlog",
                 "ours lines/s", "spdlog lines/s", "ratio", "dropped");
    const auto print = [](Mode mode, int threads, const char* peer, const Row& row) {
        std::fprintf(stderr, "%-8s %-7d %-9s %14.0f %14.0f %8.2f %10llu\n", ModeName(mode), threads,
                     peer, row.ours, row.theirs, row.ratio,
                     static_cast<unsigned long long>(row.dropped));
    };
    for (const Mode mode : {Mode::Sync, Mode::Async, Mode::AsyncBatched}) {
        for (const int threads : {1, 4}) {
            const uint64_t sent = lines / threads * threads;
            const auto ours = [&] { return RunOurs(mode, threads, lines, parent); };
            const auto peer = [&](Peer which) {
                return [&, which] { return RunSpdlog(which, threads, lines, parent); };
            };
            if (mode == Mode::Sync) {
                print(mode, threads, "buffered", MeasureRow(sent, ours, peer(Peer::Buffered)));
                print(mode, threads, "flush_on", MeasureRow(sent, ours, peer(Peer::FlushEachLine)));
            } else {
                print(mode, threads, "async", MeasureRow(sent, ours, peer(Peer::Async)));
            }
        }
    }
    return 0;
}
