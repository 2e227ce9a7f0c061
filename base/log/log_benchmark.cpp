// Log lines per second written to a file: through the synchronous text sink and through the
// asynchronous sink, against spdlog's basic and asynchronous file sinks writing the same
// lines. Prints each rate and our rate divided by spdlog's.
//
//   build/bin/log_benchmark [lines per run, default 200000] [folder for the files, default /tmp]
//
// Our sinks write to the standard output stream, which is pointed at a file for the run.
#include <fcntl.h>
#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/log/async_sink.h"
#include "base/log/log_record.h"
#include "base/log/logger.h"
#include "base/log/pipeline.h"
#include "base/log/std_stream_sink.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Result {
    double linesPerSecond;
    uint64_t lines;
};

uint64_t CountLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    uint64_t lines = 0;
    std::string line;
    while (std::getline(in, line)) ++lines;
    return lines;
}

// Points the standard output stream at a fresh file for the duration of a run.
class StdoutToFile {
public:
    explicit StdoutToFile(const std::string& path) {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(fd, STDOUT_FILENO);
        close(fd);
    }
    ~StdoutToFile() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }

private:
    int saved_;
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

Result RunOurs(bool async, int threads, uint64_t lines, const std::string& path) {
    double seconds;
    {
        StdoutToFile redirect(path);
        auto sink = std::make_unique<ovra::log::StdStreamSink>(ovra::log::StdStreamSink::StdOut);
        std::unique_ptr<ovra::log::Sink> head;
        if (async) {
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
    const uint64_t written = CountLines(path);
    return {static_cast<double>(written) / seconds, written};
}

Result RunSpdlog(bool async, int threads, uint64_t lines, const std::string& path) {
    std::remove(path.c_str());
    double seconds;
    {
        std::shared_ptr<spdlog::logger> logger;
        if (async) {
            spdlog::init_thread_pool(8192, 1);
            logger = spdlog::basic_logger_mt<spdlog::async_factory>("async", path, true);
        } else {
            logger = spdlog::basic_logger_mt("sync", path, true);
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
    const uint64_t written = CountLines(path);
    return {static_cast<double>(written) / seconds, written};
}

}  // namespace

int main(int argc, char** argv) {
    const uint64_t lines = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 200000;
    const std::string folder = argc > 2 ? argv[2] : "/tmp";
    const std::string ours = folder + "/ovra_log_benchmark.log";
    const std::string theirs = folder + "/ovra_log_benchmark_spdlog.log";

    std::fprintf(stderr, "%-8s %-7s %14s %14s %10s %10s %8s\n", "sink", "threads", "ours lines/s",
                 "spdlog lines/s", "ours lines", "spdlog", "ratio");
    for (const bool async : {false, true}) {
        for (const int threads : {1, 4}) {
            const Result a = RunOurs(async, threads, lines, ours);
            const Result b = RunSpdlog(async, threads, lines, theirs);
            std::fprintf(stderr, "%-8s %-7d %14.0f %14.0f %10llu %10llu %8.2f\n",
                         async ? "async" : "sync", threads, a.linesPerSecond, b.linesPerSecond,
                         static_cast<unsigned long long>(a.lines),
                         static_cast<unsigned long long>(b.lines),
                         a.linesPerSecond / b.linesPerSecond);
        }
    }
    std::remove(ours.c_str());
    std::remove(theirs.c_str());
    return 0;
}
